// Opening the taxpayer list: from ShowModal to the grid's first paint, and the memory that
// costs, on a large data location vs an empty one. Each measurement runs in a child process
// of its own on the offscreen platform, so that memory figures do not mix.
//
// bench_form3_open LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [RUNS]

#include "app/Registry.h"
#include "forms/Application.h"
#include "records/Unit3.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

class FirstPaint : public QObject {
public:
    QElapsedTimer clock;
    double ms = -1;
    long rssAfter = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && ms < 0) {
            QTimer::singleShot(0, [this] {
                ms = clock.nsecsElapsed() / 1e6;
                rssAfter = rssKb();
                Form3->Close();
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
    const long rssBefore = rssKb();
    probe.clock.start();
    Form3->ShowModal();
    std::printf("%.3f %ld\n", probe.ms, probe.rssAfter - rssBefore);
    destroyForms();
    return 0;
}

struct Sample {
    double ms;
    long kb;
};

Sample runChild(const char* self, const char* config)
{
    QProcess p;
    p.start(QString::fromLocal8Bit(self), {QStringLiteral("--child"), QString::fromLocal8Bit(config)});
    p.waitForFinished(-1);
    const auto parts = p.readAllStandardOutput().trimmed().split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toLong()};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return child(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LARGE_CONFIG_HOME EMPTY_CONFIG_HOME [RUNS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    std::vector<double> largeMs, emptyMs, largeMb, emptyMb;
    for (int i = 0; i < runs; ++i) {
        const Sample l = runChild(argv[0], argv[1]), e = runChild(argv[0], argv[2]);
        largeMs.push_back(l.ms);
        emptyMs.push_back(e.ms);
        largeMb.push_back(l.kb / 1024.0);
        emptyMb.push_back(e.kb / 1024.0);
    }
    std::printf("opening the taxpayer list (ShowModal to first paint), median of %d runs\n", runs);
    std::printf("  large table   %8.1f ms  %6.1f MB more memory\n", median(largeMs), median(largeMb));
    std::printf("  empty table   %8.1f ms  %6.1f MB more memory\n", median(emptyMs), median(emptyMb));
    std::printf("  large: goal <= 200 ms; memory over empty %.1f MB (goal <= 50 MB)\n",
                median(largeMb) - median(emptyMb));
    return 0;
}
