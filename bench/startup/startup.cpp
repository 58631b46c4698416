// Start-up of a whole process to its main window mapped on the X display, measured by
// watching the root window for the map. Runs the program on a large data location, on an
// empty one, and the minimal Qt program, interleaved, and prints medians and ratios.
//
// startup PAJAK MINIMAL LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [RUNS]

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Forks and execs the program, then blocks on X events until a window titled exactly `title` is
// mapped, and returns the milliseconds from just before the fork. A null `configHome` leaves the
// inherited environment as it is.
double launchUntilMapped(Display* display, const char* program, const char* configHome, const char* title, const char* argument = nullptr)
{
    // Discards events still queued from the previous launch, so that they cannot end this one's
    // wait; done before the clock starts, so the round trip is not counted.
    XSync(display, True);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (configHome) setenv("XDG_CONFIG_HOME", configHome, 1);
        // A null `argument` ends the list itself, so the program then starts with no arguments.
        execl(program, program, argument, static_cast<char*>(nullptr));
        // Not exit(), which would flush stdio buffers copied from the parent and run its exit
        // handlers here.
        _exit(127);
    }
    double ms = -1;
    while (ms < 0) {
        XEvent event;
        XNextEvent(display, &event);
        // The root's mask also delivers creations, moves and destructions of its children.
        if (event.type != MapNotify) continue;
        char* name = nullptr;
        if (XFetchName(display, event.xmap.window, &name) && name) {
            if (std::strcmp(name, title) == 0) ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            XFree(name);
        }
    }
    // Reaped before returning, so that the next launch does not share the machine with this one.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return ms;
}

// Needs at least one sample; an even count gives the upper middle one, e.g. index 2 of 4.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PAJAK MINIMAL LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 5 ? std::atoi(argv[5]) : 15;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display (run under Xvfb without a window manager)\n");
        return 1;
    }
    // Reports only direct children of the root; a window manager would put the main window inside
    // a frame, hiding its map.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    const char* mainTitle = "Aplikasi Laporan Wajib Pajak";
    std::vector<double> large, empty, minimal, minimalText;
    launchUntilMapped(display, argv[1], argv[3], mainTitle); // warm the file cache
    // Taking turns spreads any drift in the machine's load over all four medians alike.
    for (int i = 0; i < runs; ++i) {
        large.push_back(launchUntilMapped(display, argv[1], argv[3], mainTitle));
        empty.push_back(launchUntilMapped(display, argv[1], argv[4], mainTitle));
        minimal.push_back(launchUntilMapped(display, argv[2], nullptr, "minimal"));
        minimalText.push_back(launchUntilMapped(display, argv[2], nullptr, "minimal", "--text"));
    }
    const double l = median(large), e = median(empty), m = median(minimal), mt = median(minimalText);
    std::printf("start-up to main window, median of %d runs\n", runs);
    std::printf("  large data location   %8.1f ms\n", l);
    std::printf("  empty data location   %8.1f ms\n", e);
    std::printf("  minimal Qt window     %8.1f ms\n", m);
    std::printf("  the same with a text  %8.1f ms\n", mt);
    std::printf("  large / empty         %8.2f   (goal <= 1.2)\n", l / e);
    std::printf("  large / minimal       %8.2f   (goal <= 2.0)\n", l / m);
    std::printf("  large / with a text   %8.2f\n", l / mt);
    XCloseDisplay(display);
    return 0;
}
