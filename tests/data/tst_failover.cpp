// A register on a primary server with a synchronous streaming standby, the desks' alias naming
// both: the primary is lost in the middle of the desks' stores and the standby promoted. No
// store reported as stored is lost, none is reported stored that is not, a store in flight is
// told as one that may not have been stored, the desks store again on the new primary, and an
// open list follows it.

#include "Fixture.h"
#include "PgCluster.h"
#include "TimerTicks.h"

#include "data/Alias.h"
#include "data/RowOrder.h"
#include "data/Store.h"
#include "data/Table.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

using namespace pajak;

namespace {

// What a desk was told of each store it tried, by NPWP.
enum class Told { Stored, NotStored, MaybeStored };

struct Outcome {
    QString npwp;
    Told told;
    QString message;
    qint64 at; // ms on the test's clock
};

QStringList rows(const PgCluster& c, const QString& sql)
{
    QString out;
    if (!c.psql(QStringLiteral("pajak"), sql, &out)) return {QStringLiteral("<error: %1>").arg(out)};
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

} // namespace

class TstFailover : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void hungServerIsPassedWithoutBlocking();
    void hungServerIsWaitedForOnce();
    void failoverLosesNothing();

private:
    QTemporaryDir home_;
    std::unique_ptr<PgCluster> primary_, standby_;
};

void TstFailover::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("share"))));
    primary_ = std::make_unique<PgCluster>();
    QVERIFY2(primary_->ok(), qPrintable(primary_->error()));
    {
        pg::Connection owner(primary_->uri(), QStringLiteral("the test"));
        pg::schema::createMissing(owner, nullptr);
    }
    standby_ = std::make_unique<PgCluster>(*primary_, QStringLiteral("standby1"));
    QVERIFY2(standby_->ok(), qPrintable(standby_->error()));
    // Named after the base backup, so that the standby, once promoted, does not wait for a
    // standby of its own.
    QString error;
    QVERIFY2(primary_->setSystem(QStringLiteral("synchronous_standby_names"), QStringLiteral("standby1"), &error), qPrintable(error));
    QVERIFY2(primary_->waitForStandby(QStringLiteral("standby1")), "the standby does not stream synchronously");
    // Both sockets in one location, as a desk's alias names a primary and its standby.
    aliases::set(Alias{QStringLiteral("ZR"), QStringLiteral("postgresql"),
                       QStringLiteral("postgresql:///pajak?host=%1,%2&user=pajak&target_session_attrs=read-write")
                           .arg(primary_->socketDir(), standby_->socketDir())});
}

void TstFailover::cleanupTestCase()
{
    standby_.reset();
    primary_.reset();
}

// The first server a location names hangs (its machine stopped, connections accepted and
// never answered): connecting passes on to the next one after the connect timeout, and
// meanwhile the caller's thread is not held, its wait observer told as while a statement
// waits, so that the windows paint. A read-only standby named first is passed at once.
void TstFailover::hungServerIsPassedWithoutBlocking()
{
    const QString standbyFirst = QStringLiteral("postgresql:///pajak?host=%1,%2&user=pajak&target_session_attrs=read-write")
                                     .arg(standby_->socketDir(), primary_->socketDir());
    {
        pg::Connection c(standbyFirst, QStringLiteral("the test"));
        c.connect();
        QCOMPARE(c.server(), primary_->socketDir() + QStringLiteral(":5432"));
        QCOMPARE(c.exec(QStringLiteral("SELECT pg_is_in_recovery()")).text(0, 0), QStringLiteral("f"));
    }
    standby_->signalAll(SIGSTOP);
    const auto resume = qScopeGuard([&] { standby_->signalAll(SIGCONT); });
    pg::Connection c(standbyFirst, QStringLiteral("the test"));
    QList<bool> told;
    c.setWaitObserver([&](bool waiting) {
        told << waiting;
        // What a window may ask of it while it waits is refused, never sent.
        if (told.size() == 2) QVERIFY(fixture::errorOf([&] { c.exec(QStringLiteral("SELECT 1")); }).contains("is waiting"));
    });
    QElapsedTimer clock;
    clock.start();
    c.connect();
    qInfo("passed the hung server after %lld ms, the observer told %lld times", static_cast<long long>(clock.elapsed()),
          static_cast<long long>(told.size()));
    QCOMPARE(c.server(), primary_->socketDir() + QStringLiteral(":5432"));
    // Told now and then for seconds (the hung server's connect timeout), then once that it is over.
    QVERIFY2(told.size() >= 10, qPrintable(QString::number(told.size())));
    QCOMPARE(told.last(), false);
    QCOMPARE(told.count(false), 1);
    c.setWaitObserver({});
    QCOMPARE(c.exec(QStringLiteral("SELECT 1")).text(0, 0), QStringLiteral("1"));
}

// The primary hangs under an open list: a read gives up at its deadline, and a read a moment
// later fails at once with that reason, though the list meanwhile began connecting again on
// its own (to the servers in turn, the hung one first): it is not waited for a second time.
void TstFailover::hungServerIsWaitedForOnce()
{
    TTable::setBusyTimeout(1000);
    TTable list;
    fixture::point(list, QStringLiteral("tWajibPajak.db"));
    list.Open();
    QCOMPARE(list.RecordCount(), 0);
    primary_->signalAll(SIGSTOP);
    const auto resume = qScopeGuard([&] { primary_->signalAll(SIGCONT); });
    const QString first = fixture::errorOf([&] {
        list.Refresh();
        list.RecordsFrom({}, true, 50);
    });
    QVERIFY2(first.startsWith("Lost the connection to the database server ") && first.contains("no answer within"), qPrintable(first));
    // The list's watch finds its connection gone and would make it again.
    {
        TimerTicks ticks;
        QTRY_VERIFY(ticks.most() >= 3);
    }
    const QString again = fixture::errorOf([&] { list.RecordsFrom({}, true, 50); });
    QVERIFY2(again.contains("it did not answer a moment ago (no answer within"), qPrintable(again));
    primary_->signalAll(SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(fixture::errorOf([&] { list.RecordsFrom({}, true, 50); }).isEmpty(), 30000);
}

// Two desks store one new taxpayer after another. The standby hangs for longer than a store
// may take, so that the desks' commits wait for it; the primary is lost with SIGKILL while
// they wait; the standby goes on and is promoted. A list stands open throughout.
void TstFailover::failoverLosesNothing()
{
    TTable::setBusyTimeout(1000);
    TTable list;
    fixture::point(list, QStringLiteral("tWajibPajak.db"));
    list.Open();
    QCOMPARE(list.RecordCount(), 0);
    const quint64 fills = RowOrder::fillsBegun();

    QElapsedTimer clock;
    clock.start();
    std::mutex mutex;
    QList<Outcome> outcomes;
    QStringList unexpected;
    std::atomic<bool> stop{false};
    const auto count = [&](int desk, Told told, qint64 after = -1) {
        const std::lock_guard lock(mutex);
        int n = 0;
        for (const Outcome& o : std::as_const(outcomes))
            if (o.npwp.startsWith(QString::number(desk)) && o.told == told && o.at > after) ++n;
        return n;
    };
    std::vector<std::thread> desks;
    for (int d = 1; d <= 2; ++d) {
        desks.emplace_back([&, d] {
            std::unique_ptr<store::Store> s;
            for (int i = 0; !stop; ++i) {
                const QString npwp = QStringLiteral("%1%2").arg(d).arg(i, 6, 10, QLatin1Char('0'));
                Outcome o{npwp, Told::Stored, {}, 0};
                try {
                    if (!s) {
                        s = store::open(QStringLiteral("ZR"), QStringLiteral("tWajibPajak.db"), QStringLiteral("Table1"), 1000);
                        s->bindFields({QStringLiteral("NPWP"), QStringLiteral("Nama Wajib Pajak"), QStringLiteral("Jumlah Pajak")});
                    }
                    s->insert({npwp, QStringLiteral("Meja %1").arg(d), QStringLiteral("1")});
                } catch (const Exception& e) {
                    o.message = e.message();
                    o.told = e.message().contains(QLatin1String("may not have been stored")) ? Told::MaybeStored : Told::NotStored;
                }
                o.at = clock.elapsed();
                const bool failed = o.told != Told::Stored;
                {
                    const std::lock_guard lock(mutex);
                    // A failure on the way is a lost connection or one not made; never a
                    // store that went twice (a key violation), nor anything else.
                    if (failed && !o.message.contains(QLatin1String("database server")))
                        unexpected << npwp + QStringLiteral(": ") + o.message;
                    outcomes << o;
                }
                if (failed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    const auto joinDesks = qScopeGuard([&] {
        stop = true;
        for (std::thread& t : desks) t.join();
    });

    QTRY_VERIFY_WITH_TIMEOUT(count(1, Told::Stored) >= 20 && count(2, Told::Stored) >= 20, 30000);

    // The standby hangs: each desk's commit waits for it, for longer than the store's own
    // statement timeout (2 s), which must not cut the wait short and call the store done
    // while only the primary has it (a server ends the wait so, with a warning, when the
    // query is cancelled).
    standby_->signalAll(SIGSTOP);
    const auto resume = qScopeGuard([&] { standby_->signalAll(SIGCONT); });
    const qint64 hung = clock.elapsed();
    const auto waitingForStandby = [&](const QString& atLeast) {
        return rows(*primary_, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'Pajak' "
                                              "AND wait_event = 'SyncRep' AND clock_timestamp() - query_start >= interval '%1'")
                                   .arg(atLeast))
            .value(0);
    };
    const auto toldSince = [&](qint64 since) {
        const std::lock_guard lock(mutex);
        return std::count_if(outcomes.cbegin(), outcomes.cend(), [&](const Outcome& o) { return o.at > since; });
    };
    // Begun after the standby hung: given a moment for the stores already on their way.
    const qint64 settled = hung + 500;
    // Until both commits have waited a second longer than the statement timeout, unless a desk
    // is told of a store meanwhile (which the counts below judge).
    QTRY_VERIFY_WITH_TIMEOUT(waitingForStandby(QStringLiteral("3 s")) == QLatin1String("2") || toldSince(settled) > 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(waitingForStandby(QStringLiteral("0 s")), QStringLiteral("2"), 10000);
    primary_->crash();
    const qint64 crashed = clock.elapsed();
    standby_->signalAll(SIGCONT);
    // Promoted once the standby has found its primary gone, as an office's failover does.
    const auto streaming
        = [&] { return rows(*standby_, QStringLiteral("SELECT count(*) FROM pg_stat_wal_receiver WHERE status = 'streaming'")); };
    QTRY_COMPARE_WITH_TIMEOUT(streaming(), QStringList(QStringLiteral("0")), 10000);
    QVERIFY2(standby_->promote(), qPrintable(standby_->error()));
    const qint64 promoted = clock.elapsed();

    // Each desk stores again on the new primary, soon after the promotion.
    QTRY_VERIFY_WITH_TIMEOUT(count(1, Told::Stored, promoted) >= 1 && count(2, Told::Stored, promoted) >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(count(1, Told::Stored, promoted) >= 10 && count(2, Told::Stored, promoted) >= 10, 30000);
    stop = true;
    for (std::thread& t : desks) t.join();
    desks.clear();

    {
        const std::lock_guard lock(mutex);
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }
    const QStringList onNew = rows(*standby_, QStringLiteral("SELECT \"NPWP\" FROM \"tWajibPajak\" ORDER BY \"NPWP\" COLLATE \"C\""));
    const QSet<QString> there(onNew.cbegin(), onNew.cend());
    QCOMPARE(there.size(), onNew.size()); // never twice
    int stored = 0, maybe = 0, maybeThere = 0, storedWhileHung = 0;
    for (const Outcome& o : std::as_const(outcomes)) {
        switch (o.told) {
        case Told::Stored:
            ++stored;
            if (o.at > settled && o.at < crashed) ++storedWhileHung;
            QVERIFY2(there.contains(o.npwp), qPrintable(QStringLiteral("%1 was reported stored at %2 ms (the standby hung at %3 ms, "
                                                                       "the primary was lost at %4 ms) and is not on the new primary")
                                                            .arg(o.npwp)
                                                            .arg(o.at)
                                                            .arg(hung)
                                                            .arg(crashed)));
            break;
        case Told::NotStored:
            QVERIFY2(!there.contains(o.npwp),
                     qPrintable(QStringLiteral("%1 was reported not stored (%2) and is on the new primary").arg(o.npwp, o.message)));
            break;
        case Told::MaybeStored:
            ++maybe;
            if (there.contains(o.npwp)) ++maybeThere;
            break;
        }
    }
    qInfo("%d stores reported stored, %d as may not have been stored (%d of them there), %d stored while the standby hung; "
          "the standby hung at %lld ms, the primary was lost at %lld ms, the standby promoted at %lld ms",
          stored, maybe, maybeThere, storedWhileHung, static_cast<long long>(hung), static_cast<long long>(crashed),
          static_cast<long long>(promoted));
    QCOMPARE(storedWhileHung, 0);
    // The commits in flight at the loss, at least one for each desk.
    QVERIFY2(count(1, Told::MaybeStored) >= 1 && count(2, Told::MaybeStored) >= 1, "no store was in flight at the loss");
    // Only what the new primary holds is reported as stored, and a store told as stored is
    // nowhere but there: the same rows as reported, plus those that may have been.
    QVERIFY(there.size() >= stored);
    QVERIFY(there.size() <= stored + maybe);

    // The open list follows the new primary, through its log.
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), int(onNew.size()), 10000);
    QStringList listed;
    for (const QStringList& row : list.Rows(0, 100000)) listed << row.value(0);
    QCOMPARE(listed, onNew);
    QCOMPARE(RowOrder::fillsBegun(), fills);
}

QTEST_GUILESS_MAIN(TstFailover)
#include "tst_failover.moc"
