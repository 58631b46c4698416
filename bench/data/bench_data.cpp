// bench_data [N] [--sequential] [--keep DIR]: the data layer's figures, each beside a
// baseline measured in the same run.
//   open      a view on N taxpayers vs on an empty table           goal: ratio <= 1.5
//   order     reading the row order of N taxpayers                  goal: median <= 150 ms
//   rows      reading 50 consecutive rows at a random row           goal: median <= 1 ms
//   store     one Append/set/Post into N vs a raw sqlite3 INSERT    goal: ratio <= 1.3
//             (same settings: WAL, synchronous=FULL, one transaction each)
//   rules     a store whose texts pass the register's rules first (a printed NPWP and an
//             amount with thousands dots, normalised as the dialogs do) vs one without
//                                                                   goal: ratio <= 1.05
// The data locations are made under the current directory (or DIR), which should be on the
// disk the program uses: stores are dominated by the disk's sync.

#include "Generate.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Rules.h"
#include "data/Table.h"
#include "data/sqlite/SqliteStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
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

void addFields(TTable& t)
{
    new TStringField(&t, QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 16);
    new TStringField(&t, QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15);
    new TStringField(&t, QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7);
}

void point(TTable& t, const QString& alias)
{
    t.setDatabaseName(alias);
    t.setTableName(QStringLiteral("tWajibPajak.db"));
}

double timeOpen(const QString& alias)
{
    TTable t;
    addFields(t);
    point(t, alias);
    QElapsedTimer timer;
    timer.start();
    t.Open();
    const double elapsed = ms(timer);
    t.Close();
    return elapsed;
}

void line(const char* what, double value, const char* unit, const char* baselineWhat, double baseline, const char* goal)
{
    std::printf("%-34s %10.3f %-3s | %-30s %10.3f %-3s | %s\n", what, value, unit, baselineWhat, baseline, unit, goal);
}

} // namespace

int main(int argc, char** argv)
{
    qint64 n = 1000000;
    bool sequential = false;
    QString base = QDir::currentPath();
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--sequential"))
            sequential = true;
        else if (a == QLatin1String("--keep") && i + 1 < argc)
            base = QString::fromLocal8Bit(argv[++i]);
        else
            n = a.toLongLong();
    }
    QTemporaryDir tmp(QDir(base).filePath(QStringLiteral("pajak-bench-XXXXXX")));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "bench_data: cannot make a directory under %s\n", base.toLocal8Bit().constData());
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
    try {
        const QString big = tmp.filePath(QStringLiteral("big"));
        const QString empty = tmp.filePath(QStringLiteral("empty"));
        const QString raw = tmp.filePath(QStringLiteral("raw"));
        QElapsedTimer gen;
        gen.start();
        bench::generate(big, n, n, sequential ? bench::KeyOrder::Sequential : bench::KeyOrder::Random);
        bench::generate(empty, 0, 0);
        // The raw baseline stores into its own copy: a commit from another connection on the
        // same file is something else for the view to take in, which is not what is measured.
        QDir().mkpath(raw);
        QFile::copy(QDir(big).filePath(QStringLiteral("tWajibPajak.db")), QDir(raw).filePath(QStringLiteral("tWajibPajak.db")));
        {
            // A plain table, as before the program gave its files a change log: the baseline
            // is the INSERT alone.
            const QString log = sqlite::changeLogTable();
            const QByteArray drop = QStringLiteral("DROP TRIGGER IF EXISTS %1_insert; DROP TRIGGER IF EXISTS %1_update; "
                                                   "DROP TRIGGER IF EXISTS %1_delete; DROP TABLE IF EXISTS %1")
                                        .arg(log)
                                        .toUtf8();
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(QDir(raw).filePath(QStringLiteral("tWajibPajak.db"))).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr);
            if (sqlite3_exec(db, drop.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                throw EDBEngineError(QStringLiteral("cannot make the raw copy plain: %1").arg(sqlite3_errmsg(db)));
            sqlite3_close_v2(db);
        }
        aliases::set(Alias{QStringLiteral("BIG"), QStringLiteral("sqlite"), big});
        aliases::set(Alias{QStringLiteral("EMPTY"), QStringLiteral("sqlite"), empty});
        std::printf("data: %lld taxpayers, NPWPs inserted in %s order, generated in %.1f s, under %s\n", n, sequential ? "key" : "random",
                    double(gen.elapsed()) / 1000.0, base.toLocal8Bit().constData());
        std::printf("%-34s %14s | %-30s %14s | goal\n", "measured (median)", "", "baseline (median)", "");

        // Open: interleaved so that both see the same machine.
        std::vector<double> openBig, openEmpty;
        timeOpen(QStringLiteral("BIG"));
        timeOpen(QStringLiteral("EMPTY"));
        for (int i = 0; i < 31; ++i) {
            openBig.push_back(timeOpen(QStringLiteral("BIG")));
            openEmpty.push_back(timeOpen(QStringLiteral("EMPTY")));
        }
        const double ob = median(openBig), oe = median(openEmpty);
        line("open view, N taxpayers", ob, "ms", "open view, empty table", oe, "");
        std::printf("  -> open ratio %.2f (goal <= 1.5)\n", ob / oe);

        // Row order: a fresh view each time (no other view holds the table's order), so that
        // the first RecordCount reads it.
        std::vector<double> build, rawBuild;
        for (int i = 0; i < 7; ++i) {
            TTable t;
            addFields(t);
            point(t, QStringLiteral("BIG"));
            t.Open();
            QElapsedTimer timer;
            timer.start();
            const int count = t.RecordCount();
            build.push_back(ms(timer));
            if (count != n) throw EDBEngineError(QStringLiteral("row order has %1 rows, expected %2").arg(count).arg(n));

            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(QDir(big).filePath(QStringLiteral("tWajibPajak.db"))).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr);
            timer.restart();
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, "SELECT rowid FROM \"tWajibPajak\" ORDER BY \"NPWP\", rowid", -1, &stmt, nullptr);
            std::vector<qint64> ids;
            ids.reserve(std::size_t(n));
            while (sqlite3_step(stmt) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(stmt, 0));
            sqlite3_finalize(stmt);
            rawBuild.push_back(ms(timer));
            sqlite3_close_v2(db);
        }
        line("read row order, N taxpayers", median(build), "ms", "raw key-order scan to vector", median(rawBuild), "<= 150 ms");

        // 50 consecutive rows at random row numbers.
        {
            TTable t;
            addFields(t);
            point(t, QStringLiteral("BIG"));
            t.Open();
            t.RecordCount();
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(QDir(big).filePath(QStringLiteral("tWajibPajak.db"))).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr);
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, "SELECT \"NPWP\", \"Nama Wajib Pajak\", \"Jumlah Pajak\" FROM \"tWajibPajak\" WHERE rowid = ?1", -1,
                               &stmt, nullptr);
            QRandomGenerator rng(7);
            std::vector<double> rows, rawRows;
            for (int i = 0; i < 200; ++i) {
                const int first = int(rng.bounded(quint32(std::max<qint64>(1, n - 50))));
                QElapsedTimer timer;
                timer.start();
                const auto got = t.Rows(first, 50);
                rows.push_back(ms(timer));
                if (got.size() != std::min<qint64>(50, n)) throw EDBEngineError(QStringLiteral("Rows gave %1 rows").arg(got.size()));
                // Baseline: the same 50 lookups by rowid on a plain connection.
                timer.restart();
                for (int r = 0; r < 50; ++r) {
                    sqlite3_bind_int64(stmt, 1, qint64(first) + r + 1);
                    if (sqlite3_step(stmt) == SQLITE_ROW) (void)sqlite3_column_text(stmt, 0);
                    sqlite3_reset(stmt);
                }
                rawRows.push_back(ms(timer));
            }
            sqlite3_finalize(stmt);
            sqlite3_close_v2(db);
            line("50 rows at a random row", median(rows), "ms", "50 raw lookups by rowid", median(rawRows), "<= 1 ms");
        }

        // Stores, interleaved one by one with the raw baseline.
        {
            TTable t;
            addFields(t);
            point(t, QStringLiteral("BIG"));
            t.Open();
            t.RecordCount(); // the order is read: the store must bring it up to date

            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(QDir(raw).filePath(QStringLiteral("tWajibPajak.db"))).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr);
            // The same connection settings as a view (no memory map).
            sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO \"tWajibPajak\" (\"NPWP\", \"Nama Wajib Pajak\", \"Jumlah Pajak\") VALUES (?1, ?2, ?3)", -1,
                               &insert, nullptr);

            QRandomGenerator rng(11);
            std::vector<double> viewStores, rawStores;
            for (int i = 0; i < 55; ++i) {
                // Odd NPWPs are free: each lands at a random place among the even ones.
                const QString key = bench::npwp(2 * qint64(rng.bounded(quint32(std::max<qint64>(n, 1)))) + 1);
                QElapsedTimer timer;
                timer.start();
                t.Append();
                t.Fields(0)->setAsString(key);
                t.Fields(1)->setAsString(QStringLiteral("Baru"));
                t.Fields(2)->setAsString(QStringLiteral("100"));
                t.Post();
                const double v = ms(timer);

                const QByteArray k = key.toUtf8();
                timer.restart();
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                sqlite3_bind_text(insert, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, "Baru", -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 3, "100", -1, SQLITE_STATIC);
                const int rc = sqlite3_step(insert);
                sqlite3_reset(insert);
                sqlite3_exec(db, rc == SQLITE_DONE ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
                const double r = ms(timer);
                if (rc != SQLITE_DONE) throw EDBEngineError(QStringLiteral("raw insert failed: %1").arg(sqlite3_errmsg(db)));
                if (i >= 5) { // the first few warm the caches
                    viewStores.push_back(v);
                    rawStores.push_back(r);
                }
            }
            sqlite3_finalize(insert);
            sqlite3_close_v2(db);
            if (t.RecordCount() != n + 55 || t.Fields(0)->AsString().isEmpty())
                throw EDBEngineError(QStringLiteral("the stores did not all arrive"));
            const double vs = median(viewStores), rs = median(rawStores);
            line("store via view into N", vs, "ms", "raw sqlite3 INSERT into N", rs, "");
            std::printf("  -> store ratio %.2f (goal <= 1.3)\n", vs / rs);
        }

        // Stores with the register's rules against without, in pairs into the same view, the
        // order within each pair drawn at random so that neither side always follows the
        // other: with them, each text is normalised and checked by its field's rule first,
        // from the forms a clerk types (the printed NPWP, "1.250").
        {
            TTable t;
            addFields(t);
            point(t, QStringLiteral("BIG"));
            t.Open();
            t.RecordCount();
            QRandomGenerator rng(13);
            QSet<QString> used;
            std::vector<double> with, without;
            bool rulesFirst = false;
            for (int i = 0; i < 420; ++i) {
                if (i % 2 == 0) rulesFirst = rng.bounded(2) == 1;
                QString key;
                do {
                    // Keys of the form 4k+3 meet none of the earlier stores' odd ones by chance alone.
                    key = bench::npwp(4 * qint64(rng.bounded(quint32(std::max<qint64>(n, 1)))) + 3);
                } while (used.contains(key));
                used.insert(key);
                const bool rules = (i % 2 == 0) == rulesFirst;
                QStringList texts = rules ? QStringList{key.left(2) + '.' + key.mid(2, 3) + '.' + key.mid(5, 3) + '.' + key.mid(8, 1) + '-'
                                                            + key.mid(9, 3) + '.' + key.mid(12),
                                                        QStringLiteral("Baru"), QStringLiteral("1.250")}
                                          : QStringList{key, QStringLiteral("Baru"), QStringLiteral("1250")};
                QElapsedTimer timer;
                timer.start();
                if (rules) {
                    for (int f = 0; f < 3; ++f) {
                        const TField* field = t.Fields(f);
                        const std::optional<QString> text = rules::normalised(rules::ruleOf(field->FieldName()), texts[f], field->Size());
                        if (!text) throw EDBEngineError(QStringLiteral("the rules refused '%1'").arg(texts[f]));
                        texts[f] = *text;
                    }
                }
                t.Append();
                for (int f = 0; f < 3; ++f) t.Fields(f)->setAsString(texts[f]);
                t.Post();
                const double v = ms(timer);
                if (i >= 20) (rules ? with : without).push_back(v);
            }
            const double w = median(with), wo = median(without);
            line("store with the rules into N", w, "ms", "store without them", wo, "");
            std::printf("  -> rules ratio %.3f (goal <= 1.05)\n", w / wo);
            // The rules alone, for scale: the three texts of one record, many times over.
            QElapsedTimer timer;
            timer.start();
            const int rounds = 100000;
            qint64 kept = 0;
            for (int r = 0; r < rounds; ++r) {
                kept += rules::normalised(rules::Rule::Npwp, QStringLiteral("01.234.567.8-901.000"), 16)->size();
                kept += rules::normalised(rules::Rule::Filled, QStringLiteral("Baru"), 15)->size();
                kept += rules::normalised(rules::Rule::Amount, QStringLiteral("1.250"), 7)->size();
            }
            std::printf("  (the rules alone: %.3f us per record, %lld digits kept)\n", double(timer.nsecsElapsed()) / 1e3 / rounds,
                        static_cast<long long>(kept));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_data: %s\n", e.what());
        return 1;
    }
    return 0;
}
