// bench_find --large DIR [--large-without DIR] [--small N] [--runs R] [--listing-runs L]
// bench_find --server SMALL_URI LARGE_URI [--runs R] [--listing-runs L] (bench/find/run_server.sh): finding a taxpayer at
// the counter, in a large location (DIR: a data location with the name index, only read for
// the finds; one store each run goes into it with a free, odd NPWP) against a small one made
// here (N taxpayers, 1,000 by default), each figure a ratio of medians from the same run:
//   npwp      the first match of an NPWP prefix                          goal: <= 2x
//   name      the first match of a name part (few matches; many matches) goal: <= 2x
//   next      the next match after it (Enter), and after a rare name's only match  <= 2x
//   listing   what `pajak-data find` lists: 50 matches and the count of the rest  <= 2x
//   store     one store with the name index against one without          goal: <= 1.3x
//   growth    the table file's growth for the index (--large-without: the same location
//             without the index, as `pajak-data upgrade` found it), reported
//   memory    resident memory after the finds, over the list alone      goal: <= +20 MB
// On a server (two databases that the script fills alike) the finds and the memory only.

#include "Generate.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Field.h"
#include "data/Find.h"
#include "data/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

void open(TTable& t, const QString& alias)
{
    new TStringField(&t, QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 16);
    new TStringField(&t, QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15);
    new TStringField(&t, QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7);
    t.setDatabaseName(alias);
    t.setTableName(QStringLiteral("tWajibPajak.db"));
    t.Open();
}

qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void exec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString m = QString::fromUtf8(msg);
        sqlite3_free(msg);
        sqlite3_close_v2(db);
        throw EDBEngineError(QStringLiteral("%1: %2").arg(path, m));
    }
    sqlite3_close_v2(db);
}

struct Place {
    QString alias;
    std::unique_ptr<TTable> view;
    std::unique_ptr<TFinder> finder;
};

// The medians of what `run` measured (milliseconds) on the small and the large place, interleaved.
std::pair<double, double> measureBoth(Place& small, Place& large, int runs, const std::function<double(Place&)>& run)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i)
        for (Place* p : {&small, &large}) (p == &small ? a : b).push_back(run(*p));
    return {median(a), median(b)};
}

// The same for the time of the whole of `run`.
std::pair<double, double> timeBoth(Place& small, Place& large, int runs, const std::function<void(Place&)>& run)
{
    return measureBoth(small, large, runs, [&](Place& p) {
        QElapsedTimer t;
        t.start();
        run(p);
        return double(t.nsecsElapsed()) / 1e6;
    });
}

void print(const char* what, const std::pair<double, double>& t, const char* goal)
{
    std::printf("%-44s %9.3f ms  %9.3f ms  ratio %6.2f  (goal %s)\n", what, t.first, t.second, t.second / std::max(t.first, 1e-6), goal);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString large, without, smallUri, largeUri;
    qint64 smallCount = 1000;
    int runs = 21;
    int listingRuns = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--server") && i + 2 < args.size()) {
            smallUri = args[i + 1];
            largeUri = args[i + 2];
            ++i;
        } else if (args[i] == QLatin1String("--large"))
            large = args[i + 1];
        else if (args[i] == QLatin1String("--large-without"))
            without = args[i + 1];
        else if (args[i] == QLatin1String("--small"))
            smallCount = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--listing-runs"))
            listingRuns = args[i + 1].toInt();
    }
    const bool server = !largeUri.isEmpty();
    if (large.isEmpty() && !server) {
        std::fprintf(stderr, "usage: bench_find --large DIR [--large-without DIR] [--small N] [--runs R] [--listing-runs L]\n"
                             "       bench_find --server SMALL_URI LARGE_URI [--runs R]\n");
        return 2;
    }
    try {
        QTemporaryDir tmp(QDir::current().filePath(QStringLiteral("pajak-bench-XXXXXX")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        const QString small = tmp.filePath(QStringLiteral("small"));
        const QString plain = tmp.filePath(QStringLiteral("plain"));
        if (server) {
            aliases::set(Alias{QStringLiteral("SMALL"), QStringLiteral("postgresql"), smallUri});
            aliases::set(Alias{QStringLiteral("LARGE"), QStringLiteral("postgresql"), largeUri});
        } else {
            bench::generate(small, 10, smallCount);
            bench::generate(plain, 10, smallCount);
            // The same records without the name index, as a location made before it.
            exec(QDir(plain).filePath(QStringLiteral("tWajibPajak.db")),
                 "DROP TRIGGER pajak_find_insert; DROP TRIGGER pajak_find_delete; DROP TRIGGER pajak_find_update; DROP TABLE pajak_find");
            aliases::set(Alias{QStringLiteral("SMALL"), QStringLiteral("sqlite"), small});
            aliases::set(Alias{QStringLiteral("PLAIN"), QStringLiteral("sqlite"), plain});
            aliases::set(Alias{QStringLiteral("LARGE"), QStringLiteral("sqlite"), large});
        }
        if (!without.isEmpty()) aliases::set(Alias{QStringLiteral("WITHOUT"), QStringLiteral("sqlite"), without});

        Place s{QStringLiteral("SMALL"), std::make_unique<TTable>(), nullptr};
        Place l{QStringLiteral("LARGE"), std::make_unique<TTable>(), nullptr};
        open(*s.view, s.alias);
        open(*l.view, l.alias);
        // The list alone: a view open on its first rows, as a window shows them.
        l.view->RecordsFrom({}, true, 20);
        const qint64 listKb = residentKb();
        for (Place* p : {&s, &l}) p->finder = std::make_unique<TFinder>(*p->view);

        // One rare name in each, as a taxpayer who walks in: a free, odd NPWP.
        for (Place* p : {&s, &l}) {
            p->view->Append();
            p->view->Fields(0)->setAsString(bench::npwp(1999)); // odd: free in every generated location
            p->view->Fields(1)->setAsString(QStringLiteral("Siti Nurhaliza"));
            p->view->Fields(2)->setAsString(QStringLiteral("1"));
            try {
                p->view->Post();
            } catch (const Exception&) {
                p->view->Cancel(); // there from an earlier run
            }
        }

        std::printf("bench_find%s: %lld taxpayers against %lld, medians of %d runs\n", server ? " (server)" : "",
                    static_cast<long long>(l.view->RecordCount()), static_cast<long long>(s.view->RecordCount()), runs);
        std::printf("%-44s %12s  %12s\n", "", "small", "large");
        const auto first = [&](const QString& typed) {
            return [typed](Place& p) {
                const find::Result r = p.finder->next(p.finder->request(typed), {}, store::Direction::Forward);
                if (r.outcome != find::Outcome::Found) throw EDBEngineError(QStringLiteral("'%1' not found").arg(typed));
            };
        };
        print("first match, NPWP prefix 0000.0000.0000.10", timeBoth(s, l, runs, first(QStringLiteral("0000.0000.0000.10"))), "<= 2x");
        print("first match, name part 'Nurhal' (one)", timeBoth(s, l, runs, first(QStringLiteral("Nurhal"))), "<= 2x");
        print("first match, name part 'Pajak 12' (many)", timeBoth(s, l, runs, first(QStringLiteral("Pajak 12"))), "<= 2x");
        // The next match (Enter) after the first, timed alone.
        const auto next = [&](const QString& typed) {
            return [typed](Place& p) {
                const find::Request r = p.finder->request(typed);
                const find::Result a = p.finder->next(r, {}, store::Direction::Forward);
                QElapsedTimer t;
                t.start();
                const find::Result b = p.finder->next(r, a.row.key, store::Direction::Forward);
                const double elapsed = double(t.nsecsElapsed()) / 1e6;
                if (b.outcome == find::Outcome::NotFound) throw EDBEngineError(QStringLiteral("no next '%1'").arg(typed));
                return elapsed;
            };
        };
        print("next match, NPWP prefix", measureBoth(s, l, runs, next(QStringLiteral("0000.0000.0000.10"))), "<= 2x");
        print("next match, name part 'Pajak 12'", measureBoth(s, l, runs, next(QStringLiteral("Pajak 12"))), "<= 2x");
        // Enter after a rare name's only match: nothing lies after it, and the find says so.
        print("next match after the only one, 'Nurhal'", measureBoth(s, l, runs, [](Place& p) {
                  const find::Request r = p.finder->request(QStringLiteral("Nurhal"));
                  const find::Result a = p.finder->next(r, {}, store::Direction::Forward);
                  QElapsedTimer t;
                  t.start();
                  try {
                      const find::Result b = p.finder->next(r, a.row.key, store::Direction::Forward);
                      if (b.outcome == find::Outcome::Found) throw EDBEngineError(QStringLiteral("a second 'Nurhal'"));
                  } catch (const Exception& e) {
                      // Timed as it failed: the figure says how long the clerk waited for the error.
                      std::printf("  (%s: %s)\n", qPrintable(p.alias), qPrintable(e.message()));
                  }
                  return double(t.nsecsElapsed()) / 1e6;
              }),
              "<= 2x");
        // What `pajak-data find` lists: the first 50 matches and a count of the rest.
        print("the tool's listing, 'Pajak 12' (many)",
              timeBoth(s, l, listingRuns,
                       [](Place& p) {
                           const find::Listing found = find::list(p.finder->store(), p.finder->request(QStringLiteral("Pajak 12")),
                                                                  find::kListedLines, find::kCountedMore);
                           if (found.rows.isEmpty()) throw EDBEngineError(QStringLiteral("no 'Pajak 12'"));
                       }),
              "<= 2x");
        const qint64 afterKb = residentKb();
        if (server) {
            std::printf("resident memory, list alone / after finds    %9.1f MB  %9.1f MB  %+.1f MB  (goal <= +20 MB)\n", listKb / 1024.0,
                        afterKb / 1024.0, (afterKb - listKb) / 1024.0);
            return 0;
        }

        // One store each, alternating, with the index and without it.
        Place p{QStringLiteral("PLAIN"), std::make_unique<TTable>(), nullptr};
        open(*p.view, p.alias);
        qint64 odd = 1;
        const auto store = [&](Place& at) {
            at.view->Append();
            at.view->Fields(0)->setAsString(bench::npwp(odd += 2));
            at.view->Fields(1)->setAsString(QStringLiteral("Budi Santoso"));
            at.view->Fields(2)->setAsString(QStringLiteral("1"));
            at.view->Post();
        };
        const auto stores = timeBoth(p, s, runs, store);
        print("one store, without the index / with it", stores, "<= 1.3x");

        const qint64 withBytes = QFileInfo(QDir(large).filePath(QStringLiteral("tWajibPajak.db"))).size();
        if (!without.isEmpty()) {
            const qint64 withoutBytes = QFileInfo(QDir(without).filePath(QStringLiteral("tWajibPajak.db"))).size();
            std::printf("table file, without the index / with it      %9.1f MB  %9.1f MB  growth %+.1f%%\n", withoutBytes / 1e6,
                        withBytes / 1e6, 100.0 * (withBytes - withoutBytes) / std::max<qint64>(1, withoutBytes));
        }
        std::printf("resident memory, list alone / after finds    %9.1f MB  %9.1f MB  %+.1f MB  (goal <= +20 MB)\n", listKb / 1024.0,
                    afterKb / 1024.0, (afterKb - listKb) / 1024.0);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_find: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
