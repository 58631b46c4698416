// bench_history [N] [--big M] [--keep DIR] [--server URI]: what the record history costs, each figure beside a
// baseline measured in the same run.
//   store     one Append/set/Post through a view into N taxpayers whose file keeps the
//             history, vs the same into a copy without it (as before the history)
//                                                                   goal: ratio <= 1.3
//   server    the same on a PostgreSQL server, a database with the history against one
//             without it (--server URI: a database on a server of the caller's, whose role may
//             create databases, as run.sh starts one with fsync on; else the tests' own
//             server, fsync off)                                    goal: ratio <= 1.3
//   riwayat   opening the Riwayat window of one record (its history read, the rows laid
//             out) on M taxpayers with one history entry each, vs on 1,000
//                                                                   goal: ratio <= 2
// N defaults to 100,000, M to 10,000,000. The locations are made under the current directory
// (or DIR, where a location of the same size made before is used again).

#include "Generate.h"
#include "PgCluster.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Table.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"
#include "records/Riwayat.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

using namespace pajak;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void exec(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench_history: %s: %s\n", qPrintable(file), err ? err : "?");
        std::exit(1);
    }
    sqlite3_close_v2(db);
}

const char kDropHistory[]
    = "DROP TRIGGER pajak_history_insert; DROP TRIGGER pajak_history_update; DROP TRIGGER pajak_history_delete; "
      "DROP TRIGGER pajak_history_keep; DROP TRIGGER pajak_history_kept; DROP TABLE pajak_history; DROP TABLE pajak_who;";

void openView(TTable& t, const QString& alias)
{
    new TStringField(&t, QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 16);
    new TStringField(&t, QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15);
    new TStringField(&t, QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7);
    t.setDatabaseName(alias);
    t.setTableName(QStringLiteral("tWajibPajak.db"));
    t.Open();
}

// Stores alternate one by one between the two views (205 each, the first 5 dropped), so that
// both see the same disk; each a new taxpayer with a free (odd) NPWP.
std::pair<double, double> alternateStores(TTable& with, TTable& without, qint64 firstFree)
{
    std::vector<double> a, b;
    qint64 next = firstFree;
    for (int i = 0; i < 205; ++i) {
        // Which goes first changes each time: the second of a pair meets the disk as the first left it.
        const std::array<TTable*, 2> pair = i % 2 ? std::array<TTable*, 2>{&without, &with} : std::array<TTable*, 2>{&with, &without};
        for (TTable* t : pair) {
            QElapsedTimer timer;
            timer.start();
            t->Append();
            t->FieldByName("NPWP")->setAsString(bench::npwp(next));
            t->FieldByName("Nama Wajib Pajak")->setAsString(QStringLiteral("Baru %1").arg(i));
            t->FieldByName("Jumlah Pajak")->setAsString(QStringLiteral("1250"));
            t->Post();
            if (i >= 5) (t == &with ? a : b).push_back(ms(timer));
        }
        next += 2;
    }
    return {median(a), median(b)};
}

void line(const char* what, double measured, const char* baseline, double base, const char* goal)
{
    std::printf("%-44s %9.3f ms | %-34s %9.3f ms | ratio %5.2f (goal %s)\n", what, measured, baseline, base,
                base > 0 ? measured / base : 0.0, goal);
    std::fflush(stdout);
}

// A location of `n` taxpayers with one history entry each (as after a year of work), made
// once in `dir`; the entries' seals are not checked here.
QString riwayatLocation(const QString& dir, qint64 n)
{
    const QString path = QDir(dir).filePath(QStringLiteral("riwayat-%1").arg(n));
    if (QFile::exists(QDir(path).filePath(QStringLiteral("ready")))) return path;
    QDir(path).removeRecursively();
    bench::generate(path, 10, n);
    exec(QDir(path).filePath(QStringLiteral("tWajibPajak.db")),
         QStringLiteral("PRAGMA synchronous=OFF; PRAGMA cache_size=-262144; BEGIN; "
                        "INSERT INTO pajak_history (at, who, table_name, kind, key, changes, hash) "
                        "SELECT '2026-06-01T08:00:00.000Z', 'budi', 'tWajibPajak', 'I', \"NPWP\", "
                        "json_array(json_array('NPWP', NULL, \"NPWP\"), json_array('Jumlah Pajak', NULL, \"Jumlah Pajak\")), "
                        "printf('%064d', rowid) FROM \"tWajibPajak\"; COMMIT; PRAGMA wal_checkpoint(TRUNCATE);"));
    QFile ready(QDir(path).filePath(QStringLiteral("ready")));
    ready.open(QIODevice::WriteOnly);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 n = 100000, big = 10000000;
    QString keep, server; // server: a database URI on a server of the caller's (run.sh: fsync on)
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--big") && i + 1 < args.size())
            big = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QLatin1String("--server") && i + 1 < args.size())
            server = args[++i];
        else
            n = args[i].toLongLong();
    }
    QTemporaryDir tmp(QDir::current().filePath(QStringLiteral("bench-history-XXXXXX")));
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(dir);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(dir).filePath(QStringLiteral("config"))));
    try {
        // --- the table files ---------------------------------------------------------------
        {
            const QString with = QDir(dir).filePath(QStringLiteral("with")), without = QDir(dir).filePath(QStringLiteral("without"));
            QDir(with).removeRecursively();
            QDir(without).removeRecursively();
            bench::generate(with, 10, n);
            bench::generate(without, 10, n);
            // Compacted after, so that the pages the history's objects left free play no part.
            exec(QDir(without).filePath(QStringLiteral("tWajibPajak.db")), QString::fromLatin1(kDropHistory) + QStringLiteral(" VACUUM;"));
            exec(QDir(with).filePath(QStringLiteral("tWajibPajak.db")), QStringLiteral("VACUUM;"));
            aliases::set(Alias{QStringLiteral("WITH"), QStringLiteral("sqlite"), with});
            aliases::set(Alias{QStringLiteral("WITHOUT"), QStringLiteral("sqlite"), without});
            TTable a, b;
            openView(a, QStringLiteral("WITH"));
            openView(b, QStringLiteral("WITHOUT"));
            const auto [m, base] = alternateStores(a, b, 1);
            line("store into N, file with history", m, "the same without history", base, "<= 1.3");
        }

        // --- the server ---------------------------------------------------------------------
        {
            // Without --server the tests' own server: fsync off, so the trigger's share shows
            // larger than on a server that flushes its commits.
            std::unique_ptr<PgCluster> cluster;
            if (server.isEmpty()) cluster = std::make_unique<PgCluster>();
            const auto uriOf = [&](const QString& db) {
                return cluster ? cluster->uri(QStringLiteral("pajak"), db)
                               : QString(server).replace(QStringLiteral("///pajak?"), "///" + db + "?");
            };
            if (cluster && !cluster->ok()) {
                std::printf("server: skipped (%s)\n", qPrintable(cluster->error()));
            } else {
                for (const QString& db : {QStringLiteral("withhistory"), QStringLiteral("withouthistory")}) {
                    {
                        pg::Connection admin(uriOf(QStringLiteral("postgres")), QStringLiteral("the benchmark"));
                        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db));
                        admin.exec(QStringLiteral("CREATE DATABASE %1").arg(db));
                    }
                    pg::Connection c(uriOf(db), QStringLiteral("the benchmark"));
                    pg::schema::createMissing(c, nullptr);
                    c.exec(QStringLiteral("SET session_replication_role = replica"));
                    c.exec(QStringLiteral("INSERT INTO \"tWajibPajak\" SELECT lpad((2 * i)::text, 16, '0'), left('Wajib Pajak ' || i, 15), "
                                          "(1000 + i % 9000000)::text FROM generate_series(1, %1) i")
                               .arg(n));
                    c.exec(QStringLiteral("ANALYZE"));
                    if (db == QLatin1String("withouthistory"))
                        for (const char* t : {"pajak_history", "pajak_history_load", "pajak_history_truncate"})
                            c.exec(QStringLiteral("DROP TRIGGER %1 ON \"tWajibPajak\"").arg(QLatin1String(t)));
                    aliases::set(Alias{db.toUpper(), QStringLiteral("postgresql"), uriOf(db)});
                }
                TTable a, b;
                openView(a, QStringLiteral("WITHHISTORY"));
                openView(b, QStringLiteral("WITHOUTHISTORY"));
                const auto [m, base] = alternateStores(a, b, 1);
                line(cluster ? "store into N on the server (fsync off), history" : "store into N on the server, with history", m,
                     "the same without history", base, "<= 1.3");
            }
        }

        // --- the Riwayat window -------------------------------------------------------------
        {
            const QString small = riwayatLocation(dir, 1000), large = riwayatLocation(dir, big);
            aliases::set(Alias{QStringLiteral("SMALL"), QStringLiteral("sqlite"), small});
            aliases::set(Alias{QStringLiteral("LARGE"), QStringLiteral("sqlite"), large});
            std::vector<double> s, l;
            for (int i = 0; i < 105; ++i) {
                for (const bool isLarge : {true, false}) {
                    // A record in the middle of each table.
                    const QString key = bench::npwp(2 * ((isLarge ? big : 1000) / 2));
                    QElapsedTimer timer;
                    timer.start();
                    TRiwayat window(
                        readRiwayat(isLarge ? QStringLiteral("LARGE") : QStringLiteral("SMALL"), QStringLiteral("tWajibPajak"), key));
                    const int rows = window.Grid->rowCount();
                    if (i >= 5) (isLarge ? l : s).push_back(ms(timer));
                    if (rows != 2) throw EDBEngineError(QStringLiteral("Riwayat showed %1 rows, not 2").arg(rows));
                }
            }
            line(qPrintable(QStringLiteral("Riwayat on %1 taxpayers").arg(big)), median(l), "the same on 1,000", median(s), "<= 2");
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_history: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
