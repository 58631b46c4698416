// bench_preview [LARGE] [SMALL] [RUNS] [--keep DIR] [--large-location DIR]: the print preview
// of the taxpayer report, from pressing "Cetak" to the preview's first page painted, on LARGE
// taxpayers (default 1,000,000; or the table of an existing data location) beside SMALL
// (default 1,000) in the same run. Each preview runs in a child
// process of its own, small and large interleaved RUNS times (default 5), so that memory is
// per preview.
//   time    Cetak pressed until the first page has been painted       goal: <= 3x the small
//   memory  resident set growth from before Cetak to the first page   goal: <= +100 MB over the small
//           (and the process's peak, VmHWM)
//   count   Cetak pressed until the page count is known (the row order read in the background)
//   totals  Cetak pressed until the summary's count and total are known (added up in the background)
// With --wide, both locations are wide (names 60, amounts 15 digits) with every tenth name
// long enough to stretch: the first page shows before the heights are read for the count.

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
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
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
    double countedMs = -1; // when the page count was known (the first paint, when it was then)
    double addedMs = -1;   // when the summary's totals were known

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && ms < 0) {
            auto* viewport = static_cast<QWidget*>(watched);
            // After this paint event has been handled.
            QTimer::singleShot(0, this, [this, viewport] {
                if (ms >= 0) return;
                ms = double(timer.nsecsElapsed()) / 1e6;
                rssGrowthKb = statusKb("VmRSS:") - rssBeforeKb;
                auto* preview = qobject_cast<pajak::TPreviewWidget*>(viewport->parentWidget());
                QWidget* dialog = viewport->window();
                auto done = [this, preview, dialog] {
                    const double now = double(timer.nsecsElapsed()) / 1e6;
                    if (countedMs < 0 && !(preview && preview->counting())) {
                        countedMs = now;
                        pages = preview ? preview->pageCount() : 0;
                    }
                    if (addedMs < 0 && !(preview && preview->addingUp())) addedMs = now;
                    if (countedMs >= 0 && addedMs >= 0 && dialog) QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                };
                // The count and the totals may follow the first page: the preview stays open
                // until both are known.
                if (preview) {
                    connect(preview, &pajak::TPreviewWidget::pageCountChanged, this, done);
                    connect(preview, &pajak::TPreviewWidget::addedUp, this, done);
                }
                done();
            });
        }
        return false;
    }
};

int child(char** argv)
{
    const QString dir = QString::fromLocal8Bit(argv[2]);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QApplication app(appArgc, argv);
    pajak::aliases::set({QStringLiteral("ZR"), QStringLiteral("sqlite"), dir});
    TForm11 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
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
    std::printf("%.3f %ld %ld %d %.3f %.3f\n", probe.ms, probe.rssGrowthKb, statusKb("VmHWM:"), probe.pages, probe.countedMs, probe.addedMs);
    return probe.ms < 0 ? 1 : 0;
}

struct Sample {
    double ms = 0, growthMb = 0, peakMb = 0;
    int pages = 0;
    double countedMs = 0;
    double addedMs = 0;
};

bool runChild(const QString& dir, Sample& s)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), dir});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 6) return false;
    s = {f[0].toDouble(), f[1].toDouble() / 1024.0, f[2].toDouble() / 1024.0, f[3].toInt(), f[4].toDouble(), f[5].toDouble()};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return child(argv);

    QCoreApplication app(argc, argv);
    qint64 large = 1000000, small = 1000;
    int runs = 5;
    QString keep, location;
    QStringList positional;
    bool wide = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wide") == 0)
            wide = true;
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--large-location") == 0 && i + 1 < argc)
            location = QString::fromLocal8Bit(argv[++i]);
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
    // An existing location (as made once for ten million) is read, never generated into.
    const QString kind = wide ? QStringLiteral("-wide") : QString();
    const QString largeDir = !location.isEmpty() ? location : base + QStringLiteral("/large-%1").arg(large) + kind;
    if (!location.isEmpty() && !QFile::exists(largeDir + QStringLiteral("/tWajibPajak.db"))) {
        std::fprintf(stderr, "bench_preview: no tWajibPajak.db in %s\n", qPrintable(largeDir));
        return 2;
    }
    const QString smallDir = base + QStringLiteral("/small-%1").arg(small) + kind;
    for (const auto& [dir, n] : {std::pair{largeDir, large}, std::pair{smallDir, small}}) {
        if (!QFile::exists(dir + QStringLiteral("/tWajibPajak.db"))) {
            std::printf("generating %lld taxpayers...\n", static_cast<long long>(n));
            std::fflush(stdout);
            if (wide)
                pajak::bench::generateWide(dir, 0, n, true);
            else
                pajak::bench::generate(dir, 0, n);
        }
    }

    std::vector<double> lAdded, sAdded;
    std::vector<double> lCounted, sCounted, lMs, sMs, lGrowth, sGrowth, lPeak, sPeak;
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
        lCounted.push_back(l.countedMs), sCounted.push_back(s.countedMs);
        lAdded.push_back(l.addedMs), sAdded.push_back(s.addedMs);
        lPages = l.pages, sPages = s.pages;
        std::printf("run %d: large: %.0f ms +%.1f MB (count at %.0f ms, totals at %.0f ms) | %lld: %.0f ms +%.1f MB\n", r + 1, l.ms,
                    l.growthMb, l.countedMs, l.addedMs, static_cast<long long>(small), s.ms, s.growthMb);
    }
    std::printf("\nprint preview, Cetak to first page painted (medians of %d runs)\n", runs);
    std::printf("%-22s %10s %14s %8s %12s %10s\n", "", "time ms", "count at ms", "pages", "growth MB", "peak MB");
    const QByteArray largeName = location.isEmpty() ? QByteArray::number(large) : QFile::encodeName(location);
    std::printf("%-22s %10.0f %14.0f %8d %12.1f %10.1f\n", largeName.constData(), median(lMs), median(lCounted), lPages, median(lGrowth),
                median(lPeak));
    std::printf("%-22lld %10.0f %14.0f %8d %12.1f %10.1f\n", static_cast<long long>(small), median(sMs), median(sCounted), sPages,
                median(sGrowth), median(sPeak));
    std::printf("summary's totals known at %.0f ms (large) and %.0f ms (small) after Cetak\n", median(lAdded), median(sAdded));
    std::printf("time ratio large/small: %.2f (goal <= 3); memory growth over the small: %+.1f MB (goal <= +100 MB)\n",
                median(lMs) / median(sMs), median(lGrowth) - median(sGrowth));
    return 0;
}
