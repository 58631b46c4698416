// Pajak: the tax service office's users and taxpayers.

#include "app/Registry.h"
#include "app/Setup.h"
#include "data/Process.h"
#include "data/Store.h"
#include "data/Table.h"
#include "data/Text.h"
#include "forms/Application.h"
#include "forms/Help.h"
#include "location/Maintenance.h"

#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <thread>

namespace {

bool haveDesktop()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv)
{
    pajak::process::disableCoreDumps();
    // Without a desktop the toolkit aborts with a screenful of plugin notes; one line says it.
    // An explicit QT_QPA_PLATFORM (offscreen, say) is the caller's own choice of screen.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!haveDesktop() && !(platform && *platform)) {
        std::fprintf(stderr, "Pajak: no graphical desktop (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "start it from a desktop session\n");
        return 1;
    }
    // Fontconfig reads its whole configuration the first time the main window measures a
    // text, about 3 ms that the first paint waited for; read on a thread of its own, it is
    // ready by then, while the toolkit connects to the display. (Qt's own FcInit() finds it
    // loaded; fontconfig keeps one set-up whichever thread made it.) Joined at exit.
    std::jthread fontSetUp([] { FcInit(); });
    // The connections of the views that start-up opens are begun now, side by side and while
    // the toolkit starts, instead of one after the other (Form2 to Form5, Form11).
    pajak::store::openingSoon(QStringLiteral("ZR"),
                              {QStringLiteral("tUser.db"), QStringLiteral("tWajibPajak.db"), QStringLiteral("tUser.db"),
                               QStringLiteral("tWajibPajak.db"), QStringLiteral("tWajibPajak.db")},
                              pajak::TTable::busyTimeout());
    // DISPLAY may still name a display that is gone or refuses this user.
    pajak::DesktopStartGuard guard("Pajak");
    pajak::TApplication app(argc, argv);
    guard.release();
    // The windows speak Indonesian whatever the desktop's language is, the data layer's errors too.
    pajak::installTranslation(app);
    // F1 opens the user guide at the part about the window in front, in every window.
    pajak::help::installKey(app);
    // The desktop matches the windows to the installed desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("id.pajak.Pajak"));
    // What a data tool command that was killed left behind, before any table opens.
    pajak::maintenance::removeLeftovers(QStringLiteral("ZR"));
    int status = 0;
    try {
        status = app.Run(
            [] {
                setUpOnFirstStart();
                refuseNetworkShareAtStart();
                // The windows with a view are made hidden first, so that a location that cannot
                // be opened is reported as it always was; the main window is shown only after
                // sign-in. The dialogs that own no view wait until it has painted.
                QWidget* mainWindow = createStartForms();
                signInWhenAsked();
                createFormsAfterFirstPaint(mainWindow);
                return mainWindow;
            },
            setupAdvice);
    } catch (const LeftAtSignIn&) {
        // Leaving the sign-in is an ordinary end of the program.
        status = 0;
    }
    destroyForms();
    return status;
}
