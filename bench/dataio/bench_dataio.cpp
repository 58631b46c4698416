// bench_dataio [N] [RUNS] [--keep DIR] [--against PAJAK_DATA]: importing N taxpayers (default
// 1,000,000) from an old table file, exporting them to CSV and XLSX and copying them to another
// location through `pajak-data`, each beside a floor measured in the same run. Every action is a process of its own, measured from fork to exit,
// its peak memory from the kernel (ru_maxrss); runs interleave, medians are printed.
//   import      pajak-data import of the old file into an empty location
//               floor: a raw sqlite3 prepared insert of the same texts, one transaction, as the store
//   export      pajak-data export tWajibPajak FILE.csv and FILE.xlsx of a location with N taxpayers
//               floor: a raw sqlite3 key-order scan written as comma-joined lines with fwrite
//   copy        pajak-data copy of the location with N taxpayers into an empty one
//               floor: the import's
//   sheets      pajak-data import of the same N taxpayers as a CSV file (";", as an Indonesian
//               spreadsheet saves it) and as an XLSX workbook (libxlsxwriter, inline strings
//               as the export writes them): the CSV against the old table's import, the XLSX
//               against the CSV
//   memory      the same commands on N/10 records: flat means the same peak for both
//   --against   each command also run by another pajak-data (an earlier build), interleaved,
//               and the ratio of the two printed: a change's effect on speed in one run
//
// The old file is written with pxlib's own writer, NPWPs in key order as a keyed old table keeps
// them; the location to export is made by pajak-gen's generator. Both are kept in DIR.

#include "Generate.h"

#include "data/Exception.h"
#include "data/Schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

extern "C" {
#include <paradox.h>
}

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace pajak;

QString g_self;

struct Sample {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs `argv` with XDG_CONFIG_HOME set to `config` (when not empty); time and peak memory.
Sample measure(const QStringList& args, const QString& config = {})
{
    std::vector<QByteArray> bytes;
    for (const QString& a : args) bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray cfg = QFile::encodeName(config);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cfg.isEmpty()) setenv("XDG_CONFIG_HOME", cfg.constData(), 1);
        // The tools' result lines are not the benchmark's.
        if (FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
        execv(argv[0], argv.data());
        _exit(127);
    }
    Sample s;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    s.seconds = double(timer.nsecsElapsed()) / 1e9;
    s.peakKb = usage.ru_maxrss;
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (s.status != 0) {
        std::fprintf(stderr, "bench_dataio: %s failed (status %d)\n", bytes[0].constData(), s.status);
        std::exit(1);
    }
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

QByteArray nameOf(qint64 i) { return QStringLiteral("Wajib Pajak %1").arg(i).left(15).toUtf8(); }
QByteArray amountOf(qint64 i) { return QByteArray::number(1000 + i % 9000000).left(7); }

// The old taxpayers' table with pxlib's writer: N records, NPWPs 2, 4, ... in key order.
void writeOldTable(const QString& path, qint64 n)
{
    pxdoc_t* px = PX_new();
    auto* fields = static_cast<pxfield_t*>(px->malloc(px, 3 * sizeof(pxfield_t), "bench"));
    const char* names[] = {"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"};
    const int widths[] = {15, 15, 7};
    for (int i = 0; i < 3; ++i) {
        fields[i].px_fname = static_cast<char*>(px->malloc(px, std::strlen(names[i]) + 1, "bench"));
        std::strcpy(fields[i].px_fname, names[i]);
        fields[i].px_ftype = pxfAlpha;
        fields[i].px_flen = widths[i];
        fields[i].px_fdc = 0;
    }
    if (PX_create_file(px, fields, 3, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) != 0)
        throw EDBEngineError(QStringLiteral("cannot create %1").arg(path));
    PX_set_value(px, "codepage", 1252);
    char rec[37];
    for (qint64 i = 0; i < n; ++i) {
        std::memset(rec, 0, sizeof rec);
        QByteArray k = QByteArray::number(2 * (i + 1)).rightJustified(15, '0');
        QByteArray name = nameOf(i), amount = amountOf(i);
        PX_put_data_alpha(px, rec, 15, k.data());
        PX_put_data_alpha(px, rec + 15, 15, name.data());
        PX_put_data_alpha(px, rec + 30, 7, amount.data());
        if (PX_put_record(px, rec) < 0) throw EDBEngineError(QStringLiteral("cannot write %1").arg(path));
    }
    PX_close(px);
    PX_delete(px);
}

// The same N taxpayers as a CSV file, ";" between fields and the header naming them.
void writeCsv(const QString& path, qint64 n)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f) throw EDBEngineError(QStringLiteral("cannot create %1").arg(path));
    std::fputs("NPWP;Nama Wajib Pajak;Jumlah Pajak\r\n", f);
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray k = QByteArray::number(2 * (i + 1)).rightJustified(15, '0');
        std::fprintf(f, "%s;%s;%s\r\n", k.constData(), nameOf(i).constData(), amountOf(i).constData());
    }
    if (std::fclose(f) != 0) throw EDBEngineError(QStringLiteral("cannot write %1").arg(path));
}

// The same N taxpayers as an XLSX workbook: NPWPs and names as text, amounts as numbers.
void writeXlsx(const QString& path, qint64 n)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book) throw EDBEngineError(QStringLiteral("cannot create %1").arg(path));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Wajib Pajak");
    worksheet_write_string(sheet, 0, 0, "NPWP", nullptr);
    worksheet_write_string(sheet, 0, 1, "Nama Wajib Pajak", nullptr);
    worksheet_write_string(sheet, 0, 2, "Jumlah Pajak", nullptr);
    for (qint64 i = 0; i < n; ++i) {
        const auto r = lxw_row_t(i + 1);
        const QByteArray k = QByteArray::number(2 * (i + 1)).rightJustified(15, '0');
        worksheet_write_string(sheet, r, 0, k.constData(), nullptr);
        worksheet_write_string(sheet, r, 1, nameOf(i).constData(), nullptr);
        worksheet_write_number(sheet, r, 2, amountOf(i).toDouble(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) throw EDBEngineError(QStringLiteral("cannot write %1").arg(path));
}

// A config home with alias ZR pointing at `location`.
QString configFor(const QString& root, const QString& location)
{
    const QString config = QDir(root).filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/pajak"));
    QFile ini(config + QStringLiteral("/pajak/aliases.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw EDBEngineError(QStringLiteral("cannot write %1").arg(ini.fileName()));
    ini.write(QStringLiteral("[ZR]\nDriver=sqlite\nDirectory=%1\n").arg(location).toUtf8());
    return config;
}

// A fresh empty location under `root`, its config home returned; with `source`, alias LAMA
// points there too (the copy's).
QString emptyLocation(const QString& root, const QString& source = {})
{
    QDir(root).removeRecursively();
    const QString location = QDir(root).filePath(QStringLiteral("ZR"));
    QDir().mkpath(location);
    for (const schema::TableDef& def : schema::all()) schema::create(location, def);
    const QString config = configFor(root, location);
    if (!source.isEmpty()) {
        QFile ini(config + QStringLiteral("/pajak/aliases.ini"));
        if (!ini.open(QIODevice::Append)) throw EDBEngineError(QStringLiteral("cannot write %1").arg(ini.fileName()));
        ini.write(QStringLiteral("[LAMA]\nDriver=sqlite\nDirectory=%1\n").arg(source).toUtf8());
    }
    return config;
}

void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench_dataio: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The import's floor: the same N texts inserted raw into the plain table (its triggers, which
// keep the change log, the history and the name index, dropped first), one transaction, as the
// store writes.
int floorImport(const QString& table, qint64 n)
{
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(QFile::encodeName(table).constData(), &db, SQLITE_OPEN_READWRITE, nullptr));
    QList<QByteArray> triggers;
    sqlite3_stmt* list = nullptr;
    check(db, sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &list, nullptr));
    while (sqlite3_step(list) == SQLITE_ROW) triggers << reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
    sqlite3_finalize(list);
    for (const QByteArray& t : triggers) check(db, sqlite3_exec(db, ("DROP TRIGGER \"" + t + "\"").constData(), nullptr, nullptr, nullptr));
    check(db, sqlite3_exec(db, "PRAGMA synchronous=FULL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    sqlite3_stmt* stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO \"tWajibPajak\" VALUES (?1, ?2, ?3)", -1, &stmt, nullptr));
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray k = QByteArray::number(2 * (i + 1)).rightJustified(15, '0');
        const QByteArray name = nameOf(i), amount = amountOf(i);
        sqlite3_bind_text(stmt, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, amount.constData(), int(amount.size()), SQLITE_TRANSIENT);
        check(db, sqlite3_step(stmt));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close_v2(db);
    return 0;
}

// The export's floor: a key-order scan written out as plain lines, then synced.
int floorExport(const QString& table, const QString& out)
{
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(QFile::encodeName(table).constData(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, "SELECT \"NPWP\", \"Nama Wajib Pajak\", \"Jumlah Pajak\" FROM \"tWajibPajak\" ORDER BY \"NPWP\"", -1,
                                 &stmt, nullptr));
    FILE* f = std::fopen(QFile::encodeName(out).constData(), "wb");
    if (!f) return 1;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < 3; ++i) {
            if (i) std::fputc(',', f);
            std::fwrite(sqlite3_column_text(stmt, i), 1, size_t(sqlite3_column_bytes(stmt, i)), f);
        }
        std::fputs("\r\n", f);
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
    return 0;
}

struct Figures {
    std::vector<double> time;
    long peak = 0;
    void add(const Sample& s)
    {
        time.push_back(s.seconds);
        peak = std::max(peak, s.peakKb);
    }
};

} // namespace

int main(int argc, char** argv)
{
    g_self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.value(0) == QLatin1String("--floor-import")) return floorImport(args.value(1), args.value(2).toLongLong());
    if (args.value(0) == QLatin1String("--floor-export")) return floorExport(args.value(1), args.value(2));

    QString keep, against;
    if (const auto i = args.indexOf(QStringLiteral("--keep")); i >= 0 && i + 1 < args.size()) {
        keep = args[i + 1];
        args.remove(i, 2);
    }
    if (const auto i = args.indexOf(QStringLiteral("--against")); i >= 0 && i + 1 < args.size()) {
        against = QFileInfo(args[i + 1]).absoluteFilePath();
        args.remove(i, 2);
    }
    const qint64 n = args.value(0, QStringLiteral("1000000")).toLongLong();
    const int runs = args.value(1, QStringLiteral("3")).toInt();
    if (n < 10 || runs < 1) {
        std::fprintf(stderr, "usage: bench_dataio [N] [RUNS] [--keep DIR] [--against PAJAK_DATA]\n");
        return 2;
    }
    const QString tool = QFileInfo(g_self).absolutePath() + QStringLiteral("/pajak-data");
    QTemporaryDir tmp(QDir::current().filePath(QStringLiteral("bench_dataio-XXXXXX")));
    const QString work = keep.isEmpty() ? tmp.path() : QDir(keep).absolutePath();
    QDir().mkpath(work);

    try {
        const qint64 sizes[] = {n, n / 10};
        for (const qint64 size : sizes) {
            const QString old = QDir(work).filePath(QStringLiteral("old-%1").arg(size));
            const QString file = old + QStringLiteral("/tWajibPajak.db");
            if (!QFileInfo::exists(file)) {
                QDir().mkpath(old);
                QElapsedTimer t;
                t.start();
                writeOldTable(file + QStringLiteral(".part"), size);
                QFile::rename(file + QStringLiteral(".part"), file);
                std::printf("wrote the old table of %lld taxpayers with pxlib in %.1f s\n", size, double(t.elapsed()) / 1000);
            }
            for (const char* kind : {"csv", "xlsx"}) {
                const QString sheet = QDir(work).filePath(QStringLiteral("sheet-%1.%2").arg(size).arg(QLatin1String(kind)));
                if (QFileInfo::exists(sheet)) continue;
                QElapsedTimer t;
                t.start();
                // Written under a name of another ending and renamed when whole.
                const QString part = sheet + QStringLiteral(".part");
                if (kind == std::string_view("csv"))
                    writeCsv(part, size);
                else
                    writeXlsx(part, size);
                QFile::rename(part, sheet);
                std::printf("wrote %s of %lld taxpayers in %.1f s\n", qPrintable(QFileInfo(sheet).fileName()), size,
                            double(t.elapsed()) / 1000);
            }
            const QString large = QDir(work).filePath(QStringLiteral("location-%1").arg(size));
            if (!QFileInfo::exists(large + QStringLiteral("/tWajibPajak.db"))) {
                QDir(large).removeRecursively();
                bench::generate(large, 1000, size);
                std::printf("generated a location of %lld taxpayers\n", size);
            }
        }
        std::fflush(stdout);

        Figures imp[2], impFloor, csv[2], xlsx[2], copy[2], expFloor, inCsv[2], inXlsx[2];
        Figures other[6]; // import, CSV, XLSX, copy, CSV import, XLSX import of N by the other pajak-data
        for (int run = 0; run < runs; ++run) {
            // Each command by one tool and then the other, the first one alternating by run.
            const auto both = [&](Figures& mine, Figures* theirs, const std::function<Sample(const QString&)>& by) {
                const bool otherFirst = !against.isEmpty() && run % 2 == 1;
                if (otherFirst) theirs->add(by(against));
                mine.add(by(tool));
                if (!against.isEmpty() && !otherFirst) theirs->add(by(against));
            };
            for (int s = 0; s < 2; ++s) {
                const qint64 size = sizes[s];
                const QString old = QDir(work).filePath(QStringLiteral("old-%1").arg(size));
                const QString root = QDir(work).filePath(QStringLiteral("import"));
                const auto importBy = [&](const QString& t) { return measure({t, QStringLiteral("import"), old}, emptyLocation(root)); };
                if (s == 0)
                    both(imp[s], &other[0], importBy);
                else
                    imp[s].add(importBy(tool));
                // The same rows from a sheet, right after the old table's import.
                const auto sheetBy = [&](const QString& t, const char* kind) {
                    return measure({t, QStringLiteral("import"),
                                    QDir(work).filePath(QStringLiteral("sheet-%1.%2").arg(size).arg(QLatin1String(kind)))},
                                   emptyLocation(root));
                };
                if (s == 0) {
                    both(inCsv[s], &other[4], [&](const QString& t) { return sheetBy(t, "csv"); });
                    both(inXlsx[s], &other[5], [&](const QString& t) { return sheetBy(t, "xlsx"); });
                } else {
                    inCsv[s].add(sheetBy(tool, "csv"));
                    inXlsx[s].add(sheetBy(tool, "xlsx"));
                }
                if (s == 0) {
                    emptyLocation(root);
                    impFloor.add(measure(
                        {g_self, QStringLiteral("--floor-import"), root + QStringLiteral("/ZR/tWajibPajak.db"), QString::number(size)}));
                }
                const QString large = QDir(work).filePath(QStringLiteral("location-%1").arg(size));
                const QString config = configFor(QDir(work).filePath(QStringLiteral("config-%1").arg(size)), large);
                const QString out = QDir(work).filePath(QStringLiteral("out"));
                const auto csvBy = [&](const QString& t) {
                    return measure({t, QStringLiteral("export"), QStringLiteral("tWajibPajak"), out + QStringLiteral(".csv")}, config);
                };
                const auto xlsxBy = [&](const QString& t) {
                    return measure({t, QStringLiteral("export"), QStringLiteral("tWajibPajak"), out + QStringLiteral(".xlsx")}, config);
                };
                const auto copyBy = [&](const QString& t) {
                    return measure({t, QStringLiteral("copy"), QStringLiteral("LAMA"), QStringLiteral("ZR")}, emptyLocation(root, large));
                };
                if (s == 0) {
                    both(csv[s], &other[1], csvBy);
                    both(xlsx[s], &other[2], xlsxBy);
                    both(copy[s], &other[3], copyBy);
                } else {
                    csv[s].add(csvBy(tool));
                    xlsx[s].add(xlsxBy(tool));
                    copy[s].add(copyBy(tool));
                }
                if (s == 0)
                    expFloor.add(measure({g_self, QStringLiteral("--floor-export"), large + QStringLiteral("/tWajibPajak.db"),
                                          out + QStringLiteral("-floor.csv")}));
            }
        }
        QDir(QDir(work).filePath(QStringLiteral("import"))).removeRecursively();

        const auto row = [&](const char* what, const Figures& f, const Figures& floor) {
            const double t = median(f.time), b = median(floor.time);
            std::printf("%-28s %8.2f s  %8.1f MB   floor %6.2f s %7.1f MB   ratio %5.2f\n", what, t, double(f.peak) / 1024, b,
                        double(floor.peak) / 1024, t / b);
        };
        std::printf("\n%lld taxpayers, median of %d runs\n", n, runs);
        row("import (old table -> ZR)", imp[0], impFloor);
        row("export CSV", csv[0], expFloor);
        row("export XLSX", xlsx[0], expFloor);
        row("copy (location -> empty)", copy[0], impFloor);
        row("import CSV (sheet -> ZR)", inCsv[0], impFloor);
        row("import XLSX (sheet -> ZR)", inXlsx[0], impFloor);
        std::printf("\nsheets against the old table's import and each other, median of %d runs\n", runs);
        const auto against2 = [&](const char* what, const Figures& a, const Figures& b) {
            std::printf("%-40s %8.2f s against %8.2f s   ratio %5.2f\n", what, median(a.time), median(b.time),
                        median(a.time) / median(b.time));
        };
        against2("import CSV / import old table", inCsv[0], imp[0]);
        against2("import XLSX / import CSV", inXlsx[0], inCsv[0]);
        if (!against.isEmpty()) {
            std::printf("\nagainst %s, median of %d runs each, interleaved\n", qPrintable(against), runs);
            const char* names[] = {"import", "export CSV", "export XLSX", "copy", "import CSV", "import XLSX"};
            const Figures* mine[] = {&imp[0], &csv[0], &xlsx[0], &copy[0], &inCsv[0], &inXlsx[0]};
            for (int i = 0; i < 6; ++i) {
                const double t = median(mine[i]->time), o = median(other[i].time);
                std::printf("%-28s %8.2f s against %8.2f s   ratio %5.2f\n", names[i], t, o, t / o);
            }
        }
        std::printf("\npeak memory at %lld against %lld records (flat: ratio near 1)\n", n, n / 10);
        const auto flat = [&](const char* what, const Figures& big, const Figures& small) {
            std::printf("%-28s %8.1f MB against %8.1f MB   ratio %5.2f\n", what, double(big.peak) / 1024, double(small.peak) / 1024,
                        double(big.peak) / double(small.peak));
        };
        flat("import", imp[0], imp[1]);
        flat("export CSV", csv[0], csv[1]);
        flat("export XLSX", xlsx[0], xlsx[1]);
        flat("copy", copy[0], copy[1]);
        flat("import CSV", inCsv[0], inCsv[1]);
        flat("import XLSX", inXlsx[0], inXlsx[1]);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_dataio: %s\n", e.what());
        return 1;
    }
    return 0;
}
