// bench_preview [LARGE] [SMALL] [RUNS] [--keep DIR]: the print preview of the taxpayer report,
// from pressing "Cetak" to the preview's first page painted, on LARGE taxpayers (default
// 1,000,000) beside SMALL (default 1,000) in the same run. Each preview runs in a child
// process of its own, small and large interleaved RUNS times (default 5), so that memory is
// per preview.
//   time    Cetak pressed until the first page has been painted       goal: <= 3x the small
//   memory  resident set growth from before Cetak to the first page   goal: <= +100 MB over the small
//           (and the process's peak, VmHWM)

#include "Generate.h"

#include "bands/Preview.h"
#include "data/Alias.h"
#include "report/Unit11.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Records the time once the preview's pages have been painted the first time, then closes it.
class FirstPaint : public QObject {
public:
    QElapsedTimer timer;
    double ms = -1;
    long rssGrowthKb = 0;
    long rssBeforeKb = 0;
    int pages = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && ms < 0) {
            auto* viewport = static_cast<QWidget*>(watched);
            // After this paint event has been handled.
            QTimer::singleShot(0, this, [this, viewport] {
                if (ms >= 0)
                    return;
                ms = double(timer.nsecsElapsed()) / 1e6;
                rssGrowthKb = statusKb("VmRSS:") - rssBeforeKb;
                auto* preview = qobject_cast<pajak::TPreviewWidget*>(viewport->parentWidget());
                pages = preview ? preview->pageCount() : 0;
                if (QWidget* dialog = viewport->window())
                    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            });
        }
        return false;
    }
};

int child(char** argv)
{
    const QString dir = QString::fromLocal8Bit(argv[2]);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QApplication app(appArgc, argv);
    pajak::aliases::set({QStringLiteral("ZR"), QStringLiteral("sqlite"), dir});
    TForm11 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    FirstPaint probe;
    // The preview dialog appears inside the click; its pages' viewport is watched from then.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* preview = qApp->activeModalWidget() ? qApp->activeModalWidget()->findChild<pajak::TPreviewWidget*>() : nullptr) {
            preview->viewport()->installEventFilter(&probe);
            watch.stop();
        }
    });
    watch.start();
    probe.rssBeforeKb = statusKb("VmRSS:");
    probe.timer.start();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    std::printf("%.3f %ld %ld %d\n", probe.ms, probe.rssGrowthKb, statusKb("VmHWM:"), probe.pages);
    return probe.ms < 0 ? 1 : 0;
}

struct Sample {
    double ms = 0, growthMb = 0, peakMb = 0;
    int pages = 0;
};

bool runChild(const QString& dir, Sample& s)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), dir});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 4)
        return false;
    s = {f[0].toDouble(), f[1].toDouble() / 1024.0, f[2].toDouble() / 1024.0, f[3].toInt()};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argv);

    QCoreApplication app(argc, argv);
    qint64 large = 1000000, small = 1000;
    int runs = 5;
    QString keep;
    QStringList positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else
            positional << QString::fromLocal8Bit(argv[i]);
    }
    if (positional.size() > 0) large = positional[0].toLongLong();
    if (positional.size() > 1) small = positional[1].toLongLong();
    if (positional.size() > 2) runs = std::max(1, positional[2].toInt());

    QTemporaryDir temp(QDir::current().filePath(QStringLiteral("bench_preview-XXXXXX")));
    const QString base = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(base);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    const QString largeDir = base + QStringLiteral("/large-%1").arg(large);
    const QString smallDir = base + QStringLiteral("/small-%1").arg(small);
    for (const auto& [dir, n] : {std::pair{largeDir, large}, std::pair{smallDir, small}}) {
        if (!QFile::exists(dir + QStringLiteral("/tWajibPajak.db"))) {
            std::printf("generating %lld taxpayers...\n", static_cast<long long>(n));
            std::fflush(stdout);
            pajak::bench::generate(dir, 0, n);
        }
    }

    std::vector<double> lMs, sMs, lGrowth, sGrowth, lPeak, sPeak;
    int lPages = 0, sPages = 0;
    for (int r = 0; r < runs; ++r) {
        Sample l, s;
        if (!runChild(smallDir, s) || !runChild(largeDir, l)) {
            std::fprintf(stderr, "bench_preview: a preview failed\n");
            return 1;
        }
        lMs.push_back(l.ms), sMs.push_back(s.ms);
        lGrowth.push_back(l.growthMb), sGrowth.push_back(s.growthMb);
        lPeak.push_back(l.peakMb), sPeak.push_back(s.peakMb);
        lPages = l.pages, sPages = s.pages;
        std::printf("run %d: %lld: %.0f ms +%.1f MB | %lld: %.0f ms +%.1f MB\n", r + 1, static_cast<long long>(large), l.ms,
                    l.growthMb, static_cast<long long>(small), s.ms, s.growthMb);
    }
    std::printf("\nprint preview, Cetak to first page painted (medians of %d runs)\n", runs);
    std::printf("%-22s %10s %8s %12s %10s\n", "", "time ms", "pages", "growth MB", "peak MB");
    std::printf("%-22lld %10.0f %8d %12.1f %10.1f\n", static_cast<long long>(large), median(lMs), lPages, median(lGrowth), median(lPeak));
    std::printf("%-22lld %10.0f %8d %12.1f %10.1f\n", static_cast<long long>(small), median(sMs), sPages, median(sGrowth), median(sPeak));
    std::printf("time ratio large/small: %.2f (goal <= 3); memory growth over the small: %+.1f MB (goal <= +100 MB)\n",
                median(lMs) / median(sMs), median(lGrowth) - median(sGrowth));
    return 0;
}
