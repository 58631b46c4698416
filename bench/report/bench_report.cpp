// bench_report [N] [RUNS] [--keep DIR]: the taxpayer report of N taxpayers (default 100,000)
// to PDF through the report engine, beside a floor measured in the same run: the same texts
// at the same places drawn straight onto a QPdfWriter from a raw sqlite3 key-order scan,
// without the engine. Each rendering runs in a child process of its own, engine and floor
// interleaved RUNS times (default 3), so that peak memory (VmHWM) is per rendering.
//   time    whole rendering: view open and walk, paging, drawing, file closed   goal: <= 1.1x floor
//   memory  peak resident set of the rendering process                          goal: < 100 MB
//   cpu     processor time of the rendering process, steadier on a busy machine
//   totals  the report as built (count and total in the summary, amounts with thousands dots)
//           against the same report without them (the total boxes taken out, amounts bare)
//                                                                              goal: <= 1.05x
// bench_report [N] [RUNS] --wide: the report of a wide location (names 60, amounts 15 digits),
// N taxpayers with amounts of 15 digits, a tenth of them with names of 41 to 60 characters
// (stretching to two lines), against the same with short names only.
//   wide    long names against short                                           goal: <= 1.2x

#include "Generate.h"

#include "data/Alias.h"
#include "report/Unit11.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

// Peak resident memory of this process in kB, from the kernel's high-water mark. The mark never
// falls back by itself, so one reading at the end of child covers the whole rendering. "VmHWM:
// 51200 kB" loses its six-character label, is trimmed and cut at the space, and gives 51200.
// Without the file or the line the result is 0.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The vector is taken by value, so sorting leaves the caller's run order alone. An even count
// averages the two middle values: 3, 1, 2, 10 sorts to 1, 2, 3, 10 and gives 2.5. An empty vector
// gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

int engine(const QString& pdf, int& pages, bool totals)
{
    TForm11 form; // opens the view and loads the definition: part of the report's cost
    if (!totals) {
        // This has to happen before renderToPdf. findChildren returns a list of its own, so
        // deleting the boxes, which detaches them from their parents, does not disturb the loop.
        for (pajak::TQRTotal* box : form.QuickRep1->findChildren<pajak::TQRTotal*>()) delete box;
        for (pajak::TQRDBText* box : form.QuickRep1->findChildren<pajak::TQRDBText*>()) box->setAmount(false);
    }
    pages = form.QuickRep1->renderToPdf(pdf).pages;
    return 0;
}

// The same page drawn by hand: fixed places in mm, fixed capacity per page, no engine.
int floorRender(const QString& pdf, const QString& tableFile, int& pages)
{
    sqlite3* db = nullptr;
    // Opened read-only and without the create flag, so a missing table file ends the rendering
    // with 1 instead of leaving a new empty file behind.
    if (sqlite3_open_v2(tableFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* st = nullptr;
    // The column order here is what col(0), col(1) and col(2) rely on below.
    sqlite3_prepare_v2(db, "SELECT \"NPWP\", \"Nama Wajib Pajak\", \"Jumlah Pajak\" FROM \"tWajibPajak\" ORDER BY \"NPWP\"", -1, &st,
                       nullptr);

    QPdfWriter writer(pdf);
    // Must be set before the painter begins, or the first page would not have this layout. Letter
    // less 25.4 mm on each side leaves 165.1 by 228.6 mm, and the painter's origin is the corner
    // inside the margins.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(25.4, 25.4, 25.4, 25.4), QPageLayout::Millimeter));
    const double dpi = writer.resolution();
    // Millimetres to the writer's units: at 1200 dpi, 12.70 mm becomes 600.
    auto px = [dpi](double mm) { return mm * dpi / 25.4; };
    auto font = [](double pt, bool bold) {
        QFont f(QStringLiteral("Times New Roman"));
        f.setPointSizeF(pt);
        f.setBold(bold);
        return f;
    };
    const QFont body = font(12, false), bold = font(12, true), big = font(16, true), head = font(14, true);
    QPainter p(&writer);
    // Measured against the writer, not the screen, so that ascents and widths come out in the same
    // units as px.
    const QFontMetricsF fmBody(body, &writer), fmBold(bold, &writer), fmBig(big, &writer), fmHead(head, &writer);
    auto text = [&](const QFont& f, const QFontMetricsF& fm, double xMm, double yMm, const QString& s) {
        p.setFont(f);
        // drawText takes the baseline. Adding the ascent lets callers give the top edge of the
        // text instead.
        p.drawText(QPointF(px(xMm), px(yMm) + fm.ascent()), s);
    };
    double y = 0;
    // Draws what stands at the top of a page and leaves y where the first row goes: 10.58 + 44.71
    // + 12.70 = 67.99 mm on the first page, 10.58 + 12.70 = 23.28 mm on later ones.
    auto headings = [&](bool first) {
        y = 0;
        text(body, fmBody, 6.35, 2.12, QStringLiteral("Laporan Tambah Data Wajib Pajak"));
        y = 10.58;
        if (first) {
            text(big, fmBig, 14.82, y + 2.12, QStringLiteral("KEMENTERIAN KEUANGAN REPUBLIK INDONESIA"));
            text(head, fmHead, 42.33, y + 8.47, QStringLiteral("DIREKTORAT JENDERAL PAJAK"));
            text(head, fmHead, 37.04, y + 14.82, QStringLiteral("KANTOR WILAYAH DIREKTORAT JENDERAL PAJAK"));
            text(head, fmHead, 19.05, y + 21.17, QStringLiteral("KANTOR PELAYANAN PAJAK PRATAMA"));
            y += 44.71;
        }
        // The pen is 2/96 inch wide and centred on the path, so the rectangle is drawn 1/96 inch
        // inside the band on every side. Its outer edge then falls on the band's own edge.
        p.setPen(QPen(Qt::black, 2 * dpi / 96.0));
        p.drawRect(QRectF(px(0) + dpi / 96, px(y) + dpi / 96, px(165.1) - 2 * dpi / 96, px(12.70) - 2 * dpi / 96));
        p.setPen(Qt::black);
        text(bold, fmBold, 29.63, y + 4.23, QStringLiteral("NPWP"));
        text(bold, fmBold, 65.62, y + 4.23, QStringLiteral("Nama Wajib Pajak"));
        text(bold, fmBold, 116.42, y + 4.23, QStringLiteral("Jumlah Pajak"));
        y += 12.70;
    };
    // Height inside the margins: 279.4 - 50.8 = 228.6 mm.
    const double bottom = 279.4 - 2 * 25.4;
    pages = 1;
    headings(true);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // A row is kept whole. From 67.99 mm the first page takes 15 rows, from 23.28 mm a later
        // page takes 19.
        if (y + 10.58 > bottom) {
            writer.newPage();
            ++pages;
            // newPage does not touch y; this call is what moves it back to the top.
            headings(false);
        }
        // fromUtf8 copies the bytes, which is needed because sqlite's pointer is good only until
        // the next step. A NULL column becomes an empty string.
        auto col = [st](int i) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        };
        text(body, fmBody, 29.63, y + 2.12, col(0));
        text(body, fmBody, 65.62, y + 2.12, col(1));
        const QString amount = col(2);
        // Right-aligned: the text starts its own width to the left of 139.43 mm. It is drawn
        // without the text helper and depends on the body font that the calls just above left in
        // the painter.
        p.drawText(QPointF(px(118.00 + 21.43) - fmBody.horizontalAdvance(amount), px(y + 2.12) + fmBody.ascent()), amount);
        y += 10.58;
    }
    // The closing block needs 55.12 mm in one piece, so it stays on the page up to y = 173.48.
    // With 9 rows the report is one page; the tenth brings y to 173.79 and pushes the block to a
    // second page, under headings of its own.
    if (y + 55.12 > bottom) {
        writer.newPage();
        ++pages;
        headings(false);
    }
    text(body, fmBody, 135.47, y + 25.40, QStringLiteral("Kepala Kantor"));
    text(body, fmBody, 137.58, y + 44.45, QStringLiteral("(..............................)"));
    // Ending the painter completes the PDF, so that work falls inside the time child takes.
    p.end();
    // The statement goes first: sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return 0;
}

// One rendering in this process; prints "milliseconds pages peak-kB".
int child(int argc, char** argv)
{
    if (argc < 4) return 2;
    // "plain" is the engine without totals. A mode that is neither "plain" nor "engine" draws the
    // floor.
    const bool plain = std::strcmp(argv[2], "plain") == 0;
    const bool useEngine = plain || std::strcmp(argv[2], "engine") == 0;
    const QString pdf = QString::fromLocal8Bit(argv[3]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown the program name alone, not the child's own arguments. QApplication keeps a
    // reference to this variable, so it must outlive app.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QElapsedTimer timer;
    // Started after QApplication is built, so the milliseconds leave out Qt's start-up. The peak
    // and the processor time below are for the whole process and include it.
    timer.start();
    int pages = 0;
    // The floor finds its table through the alias the parent set, by way of the configuration
    // directory in the inherited environment.
    const int rc = useEngine ? engine(pdf, pages, !plain)
                             : floorRender(pdf, pajak::aliases::resolve(QStringLiteral("ZR")) + QStringLiteral("/tWajibPajak.db"), pages);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    // runChild splits this line at single spaces and insists on four fields, the last being
    // processor milliseconds. Changing the order or printing more to stdout means changing
    // runChild too.
    std::printf("%.3f %d %ld %.3f\n", ms, pages, peakKb(), cpuMs);
    return rc;
}

// One child's figures as the parent keeps them, with the peak turned from kB into MB.
struct Sample {
    double ms = 0;
    int pages = 0;
    double peakMb = 0;
    double cpuMs = 0;
};

// Runs one rendering and fills s; on false, s is left as it was. With a home, the child alone gets
// that configuration and data directory. Without one it inherits what main has put in the
// environment.
bool runChild(const QString& mode, const QString& pdf, Sample& s, const QString& home = QString())
{
    QProcess p;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        p.setProcessEnvironment(env);
    }
    // The child's error messages go straight to the terminal, while stdout stays captured for the
    // figures.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, pdf});
    // -1 waits without limit; the default of 30 seconds could give up on a large table.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 4) return false;
    s = {f[0].toDouble(), f[1].toInt(), f[2].toDouble() / 1024.0, f[3].toDouble()};
    return true;
}

// Compares two locations, index 0 with short names and index 1 with long ones. Each has a home of
// its own under base, so the same alias can lead to a different table in each child.
int wideBench(const QString& base, qint64 n, int runs)
{
    const QStringList kinds{QStringLiteral("short"), QStringLiteral("long")};
    for (const QString& kind : kinds) {
        const QString home = base + QLatin1Char('/') + kind, dataDir = home + QStringLiteral("/ZR");
        // A location kept from an earlier run is skipped together with its alias, which was set
        // under the same home when the table was made.
        if (QFile::exists(dataDir + QStringLiteral("/tWajibPajak.db"))) continue;
        std::printf("generating %lld wide taxpayers (%s names)...\n", static_cast<long long>(n), qPrintable(kind));
        std::fflush(stdout);
        pajak::bench::generateWide(dataDir, 0, n, kind == QLatin1String("long"));
        // Switched before the alias is set, so that the alias belongs to this kind's home and not
        // to the previous one's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
        pajak::aliases::set({QStringLiteral("ZR"), QStringLiteral("sqlite"), dataDir});
    }
    std::vector<double> ms[2], cpu[2];
    int pages[2] = {0, 0};
    for (int r = 0; r < runs; ++r) {
        // Short and long alternate within a run, so a slow spell of the machine weighs on both.
        // They overwrite the same PDF, since just the figures are kept.
        for (int k = 0; k < 2; ++k) {
            Sample s;
            if (!runChild(QStringLiteral("engine"), base + QStringLiteral("/wide.pdf"), s, base + QLatin1Char('/') + kinds[k])) {
                std::fprintf(stderr, "bench_report: a rendering failed\n");
                return 1;
            }
            ms[k].push_back(s.ms);
            cpu[k].push_back(s.cpuMs);
            pages[k] = s.pages;
        }
        std::printf("run %d: short names %.0f ms (cpu %.0f) | long names %.0f ms (cpu %.0f)\n", r + 1, ms[0].back(), cpu[0].back(),
                    ms[1].back(), cpu[1].back());
    }
    std::printf("\nwide report of %lld taxpayers to PDF (medians of %d runs)\n", static_cast<long long>(n), runs);
    std::printf("short names: %.0f ms, %d pages; a tenth long: %.0f ms, %d pages\n", median(ms[0]), pages[0], median(ms[1]), pages[1]);
    std::printf("time ratio long/short: %.2f (goal <= 1.2); processor time %.2f\n", median(ms[1]) / median(ms[0]),
                median(cpu[1]) / median(cpu[0]));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object below: a process can have one, and child makes a
    // QApplication.
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv);

    QCoreApplication app(argc, argv);
    qint64 n = 100000;
    int runs = 3;
    QString keep;
    QStringList positional;
    bool wide = false;
    for (int i = 1; i < argc; ++i) {
        // Options may stand anywhere, as the numbers are gathered apart: "50000 --wide 5" gives N
        // = 50000 and 5 runs.
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--wide") == 0)
            wide = true;
        else
            positional << QString::fromLocal8Bit(argv[i]);
    }
    if (!positional.isEmpty()) n = positional[0].toLongLong();
    // At least one run, so that the medians and the ratios have a sample to work on.
    if (positional.size() > 1) runs = std::max(1, positional[1].toInt());

    // The directory is removed when temp goes out of scope at the end of main, so temp has to
    // outlive the children. With --keep, base lies elsewhere and stays.
    QTemporaryDir temp(QDir::current().filePath(QStringLiteral("bench_report-XXXXXX")));
    const QString base = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(base);
    // Leaves before the environment is set below, because the wide comparison chooses a home per
    // child.
    if (wide) return wideBench(base, n, runs);
    // Set before the alias, and inherited by the children, which look the alias up in the same
    // place.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")));
    const QString dataDir = base + QStringLiteral("/ZR");
    if (!QFile::exists(dataDir + QStringLiteral("/tWajibPajak.db"))) {
        std::printf("generating %lld taxpayers...\n", static_cast<long long>(n));
        std::fflush(stdout);
        pajak::bench::generate(dataDir, 0, n);
    }
    pajak::aliases::set({QStringLiteral("ZR"), QStringLiteral("sqlite"), dataDir});

    std::vector<double> engineMs, floorMs, engineMb, floorMb, engineCpu, floorCpu, plainMs, plainCpu;
    int enginePages = 0, floorPages = 0;
    for (int r = 0; r < runs; ++r) {
        Sample e, f, p;
        // The first failure skips the remaining renderings and ends the benchmark, so the vectors
        // below stay of equal length.
        if (!runChild(QStringLiteral("engine"), base + QStringLiteral("/engine.pdf"), e)
            || !runChild(QStringLiteral("plain"), base + QStringLiteral("/plain.pdf"), p)
            || !runChild(QStringLiteral("floor"), base + QStringLiteral("/floor.pdf"), f)) {
            std::fprintf(stderr, "bench_report: a rendering failed\n");
            return 1;
        }
        engineMs.push_back(e.ms);
        floorMs.push_back(f.ms);
        engineMb.push_back(e.peakMb);
        engineCpu.push_back(e.cpuMs);
        floorCpu.push_back(f.cpuMs);
        floorMb.push_back(f.peakMb);
        plainMs.push_back(p.ms);
        plainCpu.push_back(p.cpuMs);
        enginePages = e.pages;
        floorPages = f.pages;
        std::printf("run %d: engine %.0f ms (cpu %.0f) %.1f MB | without totals %.0f ms (cpu %.0f) | floor %.0f ms (cpu %.0f) %.1f MB\n",
                    r + 1, e.ms, e.cpuMs, e.peakMb, p.ms, p.cpuMs, f.ms, f.cpuMs, f.peakMb);
    }
    const double em = median(engineMs), fm = median(floorMs);
    std::printf("\nreport of %lld taxpayers to PDF (medians of %d runs)\n", static_cast<long long>(n), runs);
    std::printf("%-22s %10s %8s %10s %10s\n", "", "time ms", "pages", "pages/s", "peak MB");
    // Pages per second from the median time: 5000 pages in 20000 ms are 250.
    std::printf("%-22s %10.0f %8d %10.0f %10.1f\n", "engine (Form11)", em, enginePages, enginePages / (em / 1000), median(engineMb));
    std::printf("%-22s %10.0f %8d %10.0f %10.1f\n", "floor (QPdfWriter)", fm, floorPages, floorPages / (fm / 1000), median(floorMb));
    std::printf("time ratio engine/floor: %.2f (goal <= 1.1); engine peak %.1f MB (goal < 100 MB)\n", em / fm, median(engineMb));
    // Processor time (user and system, the whole process) is steadier than the clock on a
    // machine that is busy with other work.
    std::printf("processor time ratio engine/floor: %.2f (%.0f ms against %.0f ms)\n", median(engineCpu) / median(floorCpu),
                median(engineCpu), median(floorCpu));
    std::printf("totals: with against without %.2f (goal <= 1.05; %.0f ms against %.0f ms), processor time %.2f\n", em / median(plainMs),
                em, median(plainMs), median(engineCpu) / median(plainCpu));
    // With different page counts the two sides did not do the same work, so the ratios above need
    // reading with care. The exit code stays 0.
    if (enginePages != floorPages) std::printf("note: page counts differ (%d against %d)\n", enginePages, floorPages);
    return 0;
}
