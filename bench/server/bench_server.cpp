// The server store beside the embedded one, from one run on one machine (the server on the
// loopback: a Unix socket), each figure as a ratio or against its goal:
//   - one store (Append, texts, Post through a view), server vs embedded, median of RUNS;
//   - another desk's store to the row painted in an open list (a grid on the offscreen
//     platform; the store is made through a connection of its own);
//   - 8 desks adding 2,000 taxpayers each at once (8 processes, NPWPs drawn from one pool,
//     so that some collide): none lost, no error but key violations, the rate;
//   - desks storing at once at 1, 8 and 32 clients against pgbench sending the same INSERTs
//     (insert.sql) into a copy of the table without triggers, in rounds that alternate, with
//     an open list that must take in every store once; beside them pgbench into the table
//     with its trigger, announcing inside the transaction and not (the trigger's own cost).
//
// bench_server SERVER_CONFIG_HOME EMBEDDED_CONFIG_HOME [RUNS] [DESKS] [PER_DESK] [SECONDS]
// Both config homes define alias ZR: on the server, and on the embedded files. run.sh makes
// them, and sets PGHOST, PGUSER and PGDATABASE for pgbench (PGBENCH names the program).
// WRITERS_ONLY (not empty) leaves out all but the desks storing at once against pgbench.

#include "data/Alias.h"
#include "data/DataSource.h"
#include "data/RowOrder.h"
#include "data/Table.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"
#include "forms/DBGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

using namespace pajak;

namespace {

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

QString npwp(qint64 n) { return QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0')); }

void openTaxpayers(TTable& t)
{
    new TStringField(&t, QStringLiteral("NPWP"), QStringLiteral("NPWP"), 16);
    new TStringField(&t, QStringLiteral("Nama"), QStringLiteral("Nama Wajib Pajak"), 15);
    new TStringField(&t, QStringLiteral("Jumlah"), QStringLiteral("Jumlah Pajak"), 7);
    t.setDatabaseName(QStringLiteral("ZR"));
    t.setTableName(QStringLiteral("tWajibPajak.db"));
    t.Open();
}

void store(TTable& t, const QString& key)
{
    t.Append();
    t.FieldByName(QStringLiteral("NPWP"))->setAsString(key);
    t.FieldByName(QStringLiteral("Nama Wajib Pajak"))->setAsString(QStringLiteral("Wajib Pajak Baru"));
    t.FieldByName(QStringLiteral("Jumlah Pajak"))->setAsString(QStringLiteral("125000"));
    t.Post();
}

// One store's time on each side, alternating, so that both see the same disk and load.
void storeRatio(const QByteArray& serverHome, const QByteArray& embeddedHome, int runs)
{
    qputenv("XDG_CONFIG_HOME", serverHome);
    TTable server(nullptr, QStringLiteral("Server"));
    openTaxpayers(server);
    qputenv("XDG_CONFIG_HOME", embeddedHome);
    TTable embedded(nullptr, QStringLiteral("Embedded"));
    openTaxpayers(embedded);
    std::vector<double> s, e;
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < runs + 3; ++i) {
        const QString key = npwp(2 * rng->bounded(qint64(1), qint64(400'000'000'000'000)) + 1);
        QElapsedTimer t;
        t.start();
        store(server, key);
        const double a = ms(t);
        t.restart();
        store(embedded, key);
        const double b = ms(t);
        if (i >= 3) {
            s.push_back(a);
            e.push_back(b);
        }
    }
    std::printf("one store (Append, texts, Post), median of %d\n", runs);
    std::printf("  server %.3f ms, embedded %.3f ms: %.2fx (goal <= 3x)\n", median(s), median(e), median(s) / median(e));
}

// Another desk stores a taxpayer that sorts among the rows shown; the open list's grid paints it.
void deskToPaint(const QByteArray& serverHome, int runs)
{
    qputenv("XDG_CONFIG_HOME", serverHome);
    const auto alias = aliases::find(QStringLiteral("ZR"));
    TTable view;
    openTaxpayers(view);
    TDataSource source;
    source.setDataSet(&view);
    TDBGrid grid;
    grid.resize(500, 300);
    grid.setDataSource(&source);
    grid.show();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 500) QCoreApplication::processEvents();

    pg::Connection other(alias->location, QStringLiteral("the other desk"));
    // Between the first two rows shown (the generated NPWPs are even): the list keeps its top
    // row, and the new one appears right under it.
    const QString key = npwp(3);
    other.exec(QStringLiteral("DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = $1"), {key});
    std::vector<double> times;
    int missed = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        bool painted = false;
        struct Probe : QObject {
            bool* painted;
            const TDBGrid* grid;
            QString key;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() != QEvent::Paint) return false;
                for (int r = 0; r < grid->model()->rowCount(); ++r)
                    if (grid->model()->index(r, 0).data().toString() == key) *painted = true;
                return false;
            }
        } probe;
        probe.painted = &painted;
        probe.grid = &grid;
        probe.key = key;
        grid.viewport()->installEventFilter(&probe);
        t.start();
        other.exec(QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES ($1, 'Lain Meja', '1')"), {key});
        while (!painted && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double took = ms(t);
        grid.viewport()->removeEventFilter(&probe);
        painted ? times.push_back(took) : void(++missed);
        other.exec(QStringLiteral("DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = $1"), {key});
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("another desk's store to the row painted in an open list, median of %d\n", runs);
    std::printf("  %.1f ms (worst %.1f ms, %d not painted within 5 s; goal <= 1000 ms)\n", median(times),
                times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()), missed);
}

// One desk of the rush: adds `count` taxpayers drawn from a pool of `pool` NPWPs; prints
// "stored keyViolations otherErrors" and the first other error.
int desk(int count, qint64 pool, quint32 seed)
{
    TTable t;
    openTaxpayers(t);
    QRandomGenerator rng(seed);
    int stored = 0, violations = 0, errors = 0;
    QString firstError;
    for (int i = 0; i < count; ++i) {
        const QString key = npwp(2 * rng.bounded(pool) + 1'000'000'000'001LL);
        try {
            store(t, key);
            ++stored;
        } catch (const Exception& e) {
            t.Cancel();
            if (e.message().startsWith(QLatin1String("Key violation"))) {
                ++violations;
            } else {
                ++errors;
                if (firstError.isEmpty()) firstError = e.message();
            }
        }
    }
    std::printf("%d %d %d %s\n", stored, violations, errors, firstError.toLocal8Bit().constData());
    return 0;
}

void rush(const char* self, const QByteArray& serverHome, int desks, int perDesk)
{
    qputenv("XDG_CONFIG_HOME", serverHome);
    const auto alias = aliases::find(QStringLiteral("ZR"));
    pg::Connection c(alias->location, QStringLiteral("the count"));
    const qint64 before = c.exec(QStringLiteral("SELECT count(*) FROM \"tWajibPajak\"")).text(0, 0).toLongLong();
    // A pool a little larger than all the stores: about one in twenty draws a taken NPWP.
    const qint64 pool = qint64(desks) * perDesk * 10;
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < desks; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QString::fromLocal8Bit(self),
                 {QStringLiteral("--desk"), QString::number(perDesk), QString::number(pool), QString::number(1000 + i)});
        procs.push_back(std::move(p));
    }
    long stored = 0, violations = 0, errors = 0;
    QString firstError;
    for (auto& p : procs) {
        p->waitForFinished(-1);
        const QString out = QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed();
        const QStringList parts = out.split(QLatin1Char(' '));
        stored += parts.value(0).toLong();
        violations += parts.value(1).toLong();
        errors += parts.value(2).toLong();
        if (firstError.isEmpty() && parts.size() > 3) firstError = parts.mid(3).join(QLatin1Char(' '));
    }
    const double seconds = ms(t) / 1000;
    const qint64 after = c.exec(QStringLiteral("SELECT count(*) FROM \"tWajibPajak\"")).text(0, 0).toLongLong();
    std::printf("%d desks adding %d taxpayers each at once\n", desks, perDesk);
    std::printf("  %ld stored, %ld key violations, %ld other errors%s%s; the table grew by %lld: %s\n", stored, violations, errors,
                firstError.isEmpty() ? "" : ": ", firstError.toLocal8Bit().constData(), static_cast<long long>(after - before),
                after - before == stored ? "none lost" : "RECORDS LOST OR EXTRA");
    std::printf("  %.1f s, %.0f stores a second in all\n", seconds, stored / seconds);
}

// One writer of the rounds: stores new taxpayers under NPWPs of its own for `seconds`;
// prints "stored errors firstError".
int writer(double seconds, quint32 seed)
{
    TTable t;
    openTaxpayers(t);
    QElapsedTimer clock;
    clock.start();
    // Keys of this writer's own (prefix 2-9 and its number), so that writers never collide.
    qint64 n = 0;
    int stored = 0, errors = 0;
    QString firstError;
    while (clock.elapsed() < seconds * 1000) {
        const QString key = QStringLiteral("%1%2").arg(2 + seed % 8).arg(qint64(seed) * 10'000'000 + n++, 15, 10, QLatin1Char('0'));
        try {
            store(t, key);
            ++stored;
        } catch (const Exception& e) {
            t.Cancel();
            ++errors;
            if (firstError.isEmpty()) firstError = e.message();
        }
    }
    std::printf("%d %d %s\n", stored, errors, firstError.toLocal8Bit().constData());
    return 0;
}

// pgbench's rate for `clients` sending insert.sql into `table` for `seconds`; `quiet`: as
// sessions that announce their own stores (the trigger then only writes the log), whose
// announcements `announce` stands in for, ten times a second. The open list follows meanwhile.
double pgbench(const QString& script, const QString& table, int clients, double seconds, bool quiet, quint64 round,
               const std::function<void()>& announce)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (quiet) env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c %1=self").arg(pg::schema::announceSetting()));
    p.setProcessEnvironment(env);
    // Keys of the round's own: a range no other round or writer uses.
    const qint64 lo = 1'000'000'000'000'000LL + qint64(round) * 10'000'000'000LL;
    p.start(qEnvironmentVariable("PGBENCH", QStringLiteral("pgbench")),
            {QStringLiteral("-n"), QStringLiteral("-c"), QString::number(clients), QStringLiteral("-j"),
             QString::number(std::min(clients, 8)), QStringLiteral("-T"), QString::number(int(seconds)), QStringLiteral("-f"), script,
             QStringLiteral("-D"), QStringLiteral("table=") + table, QStringLiteral("-D"), QStringLiteral("lo=%1").arg(lo),
             QStringLiteral("-D"), QStringLiteral("hi=%1").arg(lo + 9'999'999'999LL)});
    QElapsedTimer limit;
    limit.start();
    while (!p.waitForFinished(100)) {
        if (limit.elapsed() > seconds * 1000 + 60000) {
            p.kill();
            p.waitForFinished();
            return 0;
        }
        if (quiet) announce();
        QCoreApplication::processEvents();
    }
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("tps = ([0-9.]+)")).match(out);
    if (!m.hasMatch()) std::fprintf(stderr, "pgbench: %s\n", out.toLocal8Bit().constData());
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// `clients` writer processes at once for `seconds`, while `list` stays open on this thread;
// the stores a second.
double desks(const char* self, int clients, double seconds, quint64 round, long* stored, long* errors, QString* firstError)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < clients; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(QString::fromLocal8Bit(self),
                 {QStringLiteral("--writer"), QString::number(seconds), QString::number(round * 100 + quint64(i) + 1)});
        procs.push_back(std::move(p));
    }
    long n = 0;
    for (auto& p : procs) {
        while (p->state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            p->waitForFinished(20);
        }
        const QStringList parts = QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        n += parts.value(0).toLong();
        *errors += parts.value(1).toLong();
        if (firstError->isEmpty() && parts.size() > 2) *firstError = parts.mid(2).join(QLatin1Char(' '));
    }
    *stored += n;
    // Each writer stores for `seconds` from its own start; the rate is over that time.
    return n / seconds;
}

void writers(const char* self, const QByteArray& serverHome, const QList<int>& clientCounts, double seconds, int rounds)
{
    qputenv("XDG_CONFIG_HOME", serverHome);
    const auto alias = aliases::find(QStringLiteral("ZR"));
    pg::Connection c(alias->location, QStringLiteral("the count"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS bench_plain"));
    c.exec(QStringLiteral("CREATE TABLE bench_plain (LIKE \"tWajibPajak\" INCLUDING ALL)"));
    const QString source = QStringLiteral(PAJAK_BENCH_SERVER_DIR "/insert.sql");
    const auto count = [&] { return c.exec(QStringLiteral("SELECT count(*) FROM \"tWajibPajak\"")).text(0, 0).toLongLong(); };

    // The open list: its row numbers known, following the log.
    TTable list;
    openTaxpayers(list);
    list.RecordCount();
    const quint64 fillsBefore = RowOrder::fillsBegun();
    std::printf("desks storing at once for %.0f s, %d rounds each, against pgbench's same INSERTs without triggers\n", seconds, rounds);
    quint64 round = 0;
    for (int clients : clientCounts) {
        std::vector<double> plain, notifying, quiet, ours;
        long stored = 0, errors = 0;
        QString firstError;
        // Every store reaches the open list once: after each round its count comes to the
        // table's, without reading the order again. pgbench announcing "after" announces
        // nothing itself: the bench announces for it, as its desks would.
        qint64 after = 0;
        bool inStep = true;
        const auto announce = [&] {
            c.exec(QStringLiteral("SELECT pg_notify($1, $2)"),
                   {pg::schema::changeChannel(), pg::schema::announcement(QStringLiteral("tWajibPajak"))});
        };
        const auto caughtUp = [&] {
            announce();
            after = count();
            QElapsedTimer wait;
            wait.start();
            while (list.KnownRecordCount() != after && wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            inStep = inStep && list.KnownRecordCount() == after;
        };
        for (int r = 0; r < rounds; ++r) {
            plain.push_back(pgbench(source, QStringLiteral("bench_plain"), clients, seconds, false, ++round, announce));
            notifying.push_back(pgbench(source, QStringLiteral("\"tWajibPajak\""), clients, seconds, false, ++round, announce));
            caughtUp();
            quiet.push_back(pgbench(source, QStringLiteral("\"tWajibPajak\""), clients, seconds, true, ++round, announce));
            caughtUp();
            ours.push_back(desks(self, clients, seconds, ++round, &stored, &errors, &firstError));
            caughtUp();
        }
        const double base = median(plain);
        std::printf("  %2d clients: pgbench without triggers %.0f/s; Pajak desks %.0f/s: %.2fx; "
                    "pgbench with the trigger, notifying in the transaction %.2fx, announcing after it %.2fx\n",
                    clients, base, median(ours), median(ours) / base, median(notifying) / base, median(quiet) / base);
        std::printf("      %ld stored by the desks, %ld errors%s%s; the open list counts %d of %lld rows, %s\n", stored, errors,
                    firstError.isEmpty() ? "" : ": ", firstError.toLocal8Bit().constData(), list.KnownRecordCount(),
                    static_cast<long long>(after),
                    inStep && RowOrder::fillsBegun() == fillsBefore ? "each store taken in once" : "STORES MISSED OR TAKEN TWICE");
    }
    c.exec(QStringLiteral("DROP TABLE bench_plain"));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        return writer(std::atof(argv[2]), quint32(std::atoi(argv[3])));
    }
    if (argc >= 5 && QByteArray(argv[1]) == "--desk") {
        QCoreApplication app(argc, argv);
        return desk(std::atoi(argv[2]), std::atoll(argv[3]), quint32(std::atoi(argv[4])));
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SERVER_CONFIG_HOME EMBEDDED_CONFIG_HOME [RUNS] [DESKS] [PER_DESK] [SECONDS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 40;
    const int desks = argc > 4 ? std::atoi(argv[4]) : 8;
    const int perDesk = argc > 5 ? std::atoi(argv[5]) : 2000;
    const double seconds = argc > 6 ? std::atof(argv[6]) : 4;
    try {
        // WRITERS_ONLY: the desks storing at once against pgbench alone.
        if (qEnvironmentVariableIsEmpty("WRITERS_ONLY")) {
            storeRatio(argv[1], argv[2], runs);
            deskToPaint(argv[1], 20);
            qputenv("XDG_CONFIG_HOME", argv[1]);
            rush(argv[0], argv[1], desks, perDesk);
        }
        if (seconds > 0) writers(argv[0], argv[1], {1, 8, 32}, seconds, 5);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_server: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
