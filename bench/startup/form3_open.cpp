// Opening the taxpayer list: from ShowModal to the grid's first paint, and the memory that
// costs, on a large data location vs an empty one. Each measurement runs in a child process
// of its own on the offscreen platform, so that memory figures do not mix.
//
// bench_form3_open LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [RUNS]

#include "app/Registry.h"
#include "data/Table.h"
#include "forms/Application.h"
#include "records/Unit3.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Resident memory in kB: all of it (VmRSS), or only what the process allocated itself
// (RssAnon), leaving out pages of files it has mapped, which the system shares and reclaims.
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}
long rssKb() { return statusKb("VmRSS:"); }
long anonKb() { return statusKb("RssAnon:"); }

class FirstPaint : public QObject {
public:
    double scrollMsPerStep = 0;
    long scrollAnonKb = 0;

    // Scrolls from the top to the bottom in 200 even steps, painting each, and notes the
    // time per step and how much allocated memory grew on the way.
    void scrollThrough()
    {
        QScrollBar* bar = Form3->DBGrid1->verticalScrollBar();
        const long before = anonKb();
        QElapsedTimer t;
        t.start();
        const int steps = 200;
        for (int i = 1; i <= steps; ++i) {
            bar->setValue(int(qint64(bar->maximum()) * i / steps));
            Form3->DBGrid1->viewport()->repaint();
        }
        scrollMsPerStep = t.nsecsElapsed() / 1e6 / steps;
        scrollAnonKb = anonKb() - before;
    }

    QElapsedTimer clock;
    double ms = -1;
    long rssAfter = 0;
    long anonAfter = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && ms < 0) {
            QTimer::singleShot(0, [this] {
                ms = clock.nsecsElapsed() / 1e6;
                rssAfter = rssKb();
                anonAfter = anonKb();
                // The scroll bar moves the window once the row numbers are read (in the
                // background, after the first paint). Waited for in a timer's handler, not
                // in this posted call's: a wait inside it would not hear the row order's own
                // posted word when that came first (it is delivered once this returns).
                QTimer::singleShot(1, [this] {
                    QElapsedTimer wait;
                    wait.start();
                    while (!Form3->Table1->RowNumbersKnown() && wait.elapsed() < 600000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    scrollThrough();
                    Form3->Close();
                });
            });
        }
        return false;
    }
};

int child(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", argv[2]);
    pajak::TApplication app(argc, argv);
    createForms();
    FirstPaint probe;
    Form3->DBGrid1->viewport()->installEventFilter(&probe);
    const long rssBefore = rssKb(), anonBefore = anonKb();
    probe.clock.start();
    Form3->ShowModal();
    std::printf("%.3f %ld %ld %.3f %ld\n", probe.ms, probe.rssAfter - rssBefore, probe.anonAfter - anonBefore, probe.scrollMsPerStep,
                probe.scrollAnonKb);
    destroyForms();
    return 0;
}

struct Sample {
    double ms;
    long kb;
    long anonKb;
    double scrollMs;
    long scrollKb;
};

Sample runChild(const char* self, const char* config)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(self), {QStringLiteral("--child"), QString::fromLocal8Bit(config)});
    p.waitForFinished(-1);
    const auto parts = p.readAllStandardOutput().trimmed().split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toLong(), parts.value(2).toLong(), parts.value(3).toDouble(), parts.value(4).toLong()};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child") return child(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [RUNS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    std::vector<double> largeMs, emptyMs, largeMb, emptyMb, largeAnon, emptyAnon, scrollMs, scrollMb;
    for (int i = 0; i < runs; ++i) {
        const Sample l = runChild(argv[0], argv[1]), e = runChild(argv[0], argv[2]);
        largeMs.push_back(l.ms);
        emptyMs.push_back(e.ms);
        largeMb.push_back(l.kb / 1024.0);
        emptyMb.push_back(e.kb / 1024.0);
        largeAnon.push_back(l.anonKb / 1024.0);
        emptyAnon.push_back(e.anonKb / 1024.0);
        scrollMs.push_back(l.scrollMs);
        scrollMb.push_back(l.scrollKb / 1024.0);
    }
    std::printf("opening the taxpayer list (ShowModal to first paint), median of %d runs\n", runs);
    std::printf("  large table   %8.1f ms  %6.1f MB more resident (%.1f MB allocated)\n", median(largeMs), median(largeMb),
                median(largeAnon));
    std::printf("  empty table   %8.1f ms  %6.1f MB more resident (%.1f MB allocated)\n", median(emptyMs), median(emptyMb),
                median(emptyAnon));
    std::printf("  large: goal <= 200 ms; over empty %.1f MB resident, %.1f MB allocated (goal <= 50 MB)\n",
                median(largeMb) - median(emptyMb), median(largeAnon) - median(emptyAnon));
    std::printf("  scrolling top to bottom of the large table in 200 steps: %.2f ms a step, %.1f MB more allocated\n", median(scrollMs),
                median(scrollMb));
    return 0;
}
