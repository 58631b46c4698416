// What only a server store has: a server that restarts or is away during a session, rights
// of the desk's role, and locations that must not hold a password.

#include "Places.h"
#include "TimerTicks.h"

#include "data/Bulk.h"
#include "data/RowOrder.h"
#include "data/Store.h"
#include "data/Table.h"
#include "data/Upkeep.h"
#include "data/postgres/ServerSchema.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

using namespace pajak;
using fixture::errorOf;

namespace {

void typeTaxpayer(TTable& t, const QString& npwp, const QString& name)
{
    t.Append();
    t.FieldByName("NPWP")->setAsString(npwp);
    t.FieldByName("Nama Wajib Pajak")->setAsString(name);
    t.FieldByName("Jumlah Pajak")->setAsString("1");
}

} // namespace

class TstServer : public QObject {
    Q_OBJECT
private slots:
    void init() { TTable::setBusyTimeout(5000); }
    void restartBetweenCommandsIsTransparent();
    void connectionCausesInPlainWords_data();
    void connectionCausesInPlainWords();
    void storeWhileServerIsDownFailsAndKeepsTexts();
    void openListFollowsAgainOnceServerIsBack_data();
    void openListFollowsAgainOnceServerIsBack();
    void serverThatStopsAnsweringIsGivenUp();
    void lockWaitIsReported();
    void editOfRecordChangedWhileWaitingIsRefused();
    void roleWithoutRightsIsToldSo();
    void roleThatMayNotReadTheLogStillNumbersRows();
    void passwordNeverKeptInAlias_data();
    void passwordNeverKeptInAlias();
    void keyPasswordNeverKeptInAlias();
    void missingTableNamed();
    void timeoutsReachTheServer();
    void viewsTakeTheConnectionsBegunAhead();
    void viewsBegunAheadWaitForTheirFirstRowsAlone();
    void viewsBegunAheadOpenAfterTheServerRestarts();
    void viewsBegunAheadOnAServerAwayFailAsBefore();
    void answersAheadThatFailAreAskedAgain();
    void serverSilentAfterAcceptingIsGivenUp();
    void settingsAreTheSchemasOwn();
    void openTransactionDelaysNoOtherDesk();
    void emptiedOrRewoundLogReadsOrderAgain_data();
    void emptiedOrRewoundLogReadsOrderAgain();
    void earlierLogBroughtUpToDate();
    void writersAtOnceReachListOnce();
    void storesInQuickSuccessionAllReachList();
    void desksStoringAtOnce_data();
    void hungServerIsWaitedForOnce();
    void deskGoneInsideAStoreReleasesItsLocks();
    void desksStoringAtOnce();
    void storeIsOneRoundTrip_data();
    void storeIsOneRoundTrip();
    void storeCutOffOnTheWayIsNotSentAgain();
    void triggerCallingTheLogWriterBroughtUpToDate();
    void openingAsksThreeTimes();
    void returnAfterAnotherDesksStoreAsksOnce();
};

// The server restarted while a window stood open: the next command connects again, and the
// store goes through once.
void TstServer::restartBetweenCommandsIsTransparent()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 1);
    QVERIFY2(places::cluster().restart(), qPrintable(places::cluster().error()));

    typeTaxpayer(t, "200", "Budi");
    t.Post();
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    QCOMPARE(place.taxpayersInOrder(), QStringList({"100|Ana|1", "200|Budi|1"}));
    t.Refresh();
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.Fields(0)->AsString(), QString("200"));
}

// A store while the server is away fails with a clear error instead of hanging, the
// pending record stays as typed, nothing is stored, and once the server is back the same
// Post stores it, once.
// libpq's texts for the failures a desk meets, as libpq 15 words them, each given a sentence
// for the clerk; any other failure keeps libpq's text alone.
void TstServer::connectionCausesInPlainWords_data()
{
    QTest::addColumn<QString>("libpq");
    QTest::addColumn<QString>("cause");
    QTest::newRow("refused") << "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused"
                             << "the server refused the connection";
    QTest::newRow("no socket") << "connection to server on socket \"/run/postgresql/.s.PGSQL.5432\" failed: No such file or directory"
                               << "the server refused the connection";
    QTest::newRow("timed out") << "connection to server at \"10.0.0.9\", port 5432 failed: timeout expired"
                               << "did not answer in time";
    QTest::newRow("host unknown") << "could not translate host name \"kantor-db\" to address: Name or service not known"
                                  << "the server's name is not known";
    QTest::newRow("password failed")
        << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication failed for user \"kasir\""
        << "refused the password";
    QTest::newRow("no password") << "connection to server at \"127.0.0.1\", port 5432 failed: fe_sendauth: no password supplied"
                                 << "refused the password";
    QTest::newRow("closed") << "server closed the connection unexpectedly"
                            << "the server closed the connection";
    QTest::newRow("other") << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  database \"x\" does not exist"
                           << "";
}

void TstServer::connectionCausesInPlainWords()
{
    QFETCH(QString, libpq);
    QFETCH(QString, cause);
    const QString plain = pg::plainCause(libpq);
    QVERIFY2(cause.isEmpty() ? plain.isEmpty() : plain.contains(cause), qPrintable(plain));
}

void TstServer::storeWhileServerIsDownFailsAndKeepsTexts()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1"});
    TTable t;
    fixture::openTaxpayers(t);
    typeTaxpayer(t, "200", "Budi");
    places::cluster().stop();

    QElapsedTimer clock;
    clock.start();
    QString kind;
    const QString error = errorOf([&] { t.Post(); }, &kind);
    qInfo("store with the server down failed after %lld ms: %s", static_cast<long long>(clock.elapsed()), qPrintable(error));
    QCOMPARE(kind, QString("EDBEngineError"));
    QVERIFY2(error.startsWith("Cannot connect to the database server ") || error.startsWith("Lost the connection"), qPrintable(error));
    QVERIFY2(error.contains("table tWajibPajak") && !error.contains("tWajibPajak.db"), qPrintable(error));
    // The clerk reads the cause in a sentence of the program's (translated with the rest), and
    // the administrator libpq's own text on the line below it.
    const auto causeThenLibpq = [](const QString& message, const char* cause) {
        const QStringList lines = message.split(QLatin1Char('\n'));
        return lines.size() == 2 && lines[0].contains(QLatin1String(cause)) && lines[0].endsWith("; the record was not stored")
               && (lines[1].startsWith("connection to server") || lines[1].startsWith("server closed the connection"));
    };
    QVERIFY2(causeThenLibpq(error, "the server refused the connection") || causeThenLibpq(error, "the server closed the connection"),
             qPrintable(error));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.FieldByName("Nama Wajib Pajak")->AsString(), QString("Budi"));
    // A second try while still down fails the same way.
    const QString again = errorOf([&] { t.Post(); });
    QVERIFY2(causeThenLibpq(again, "the server refused the connection: it is not running"), qPrintable(again));
    // Browsing while down does not freeze either: the view's watch never connects.
    {
        TimerTicks ticks;
        QTRY_VERIFY(ticks.most() >= 2);
    }

    QVERIFY2(places::cluster().start(), qPrintable(places::cluster().error()));
    QCOMPARE(place.taxpayersInOrder(), QStringList({"100|Ana|1"}));
    t.Post();
    QCOMPARE(t.State(), TDataSetState::dsBrowse);
    QCOMPARE(place.taxpayersInOrder(), QStringList({"100|Ana|1", "200|Budi|1"}));
    QCOMPARE(t.RecordCount(), 2);
}

void TstServer::openListFollowsAgainOnceServerIsBack_data()
{
    QTest::addColumn<int>("looks"); // how often the view's watch looks while the server is away
    QTest::newRow("restarted") << 2;
    QTest::newRow("away a while") << 15;
}

// A list stands open, untouched, while the server restarts or is away for a while; another
// desk stores meanwhile and after. Without any command of its own the view connects again,
// takes in what was stored, and keeps its current record.
void TstServer::openListFollowsAgainOnceServerIsBack()
{
    QFETCH(int, looks);
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1", "300|Cici|1"});
    TTable t;
    fixture::openTaxpayers(t);
    t.Last();
    QCOMPARE(t.RecordCount(), 2);
    QSignalSpy changed(&t, &TTable::recordsChanged);

    places::cluster().stop();
    {
        TimerTicks ticks; // the view's watch finds the connection gone, and tries again meanwhile
        QTRY_VERIFY_WITH_TIMEOUT(ticks.most() >= looks, 30000);
    }
    QVERIFY2(places::cluster().start(), qPrintable(places::cluster().error()));
    QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('200', 'Budi', '1')"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(t.KnownRecordCount(), 3, 10000);
    QVERIFY(changed.count() > 0);
    QCOMPARE(t.FieldByName("NPWP")->AsString(), QString("300"));
    QCOMPARE(t.KnownRowOf(t.Bookmark()), 2);

    // And it goes on following, as before the loss.
    QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('050', 'Dodi', '1')"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(t.KnownRecordCount(), 4, 5000);
    QCOMPARE(t.KnownRowOf(t.Bookmark()), 3);
}

// The backend of this desk's connection that takes a statement and never answers (a hung
// session), or a whole server that hangs (a hung host, a network that drops
// without a word): the store gives up with a clear error instead of freezing the window, and
// the next one, once the server answers again, stores.
void TstServer::serverThatStopsAnsweringIsGivenUp()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    TTable::setBusyTimeout(1000);
    TTable t;
    fixture::openTaxpayers(t);
    const auto backend = [&] {
        const QStringList pids = place.query("SELECT pid FROM pg_stat_activity WHERE application_name = 'Pajak' "
                                             "AND datname = current_database() AND pid <> pg_backend_pid()");
        return pids.size() == 1 ? pid_t(pids[0].toInt()) : pid_t(0);
    };
    pid_t session = backend();
    QVERIFY(session > 0);
    typeTaxpayer(t, "200", "Budi");
    QCOMPARE(::kill(session, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    QString error = errorOf([&] { t.Post(); });
    qInfo("a store with its session hung failed after %lld ms: %s", static_cast<long long>(clock.elapsed()), qPrintable(error));
    ::kill(session, SIGCONT);
    QVERIFY2(error.startsWith("Lost the connection to the database server "), qPrintable(error));
    QVERIFY2(error.endsWith("the record was not stored"), qPrintable(error));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    // A moment after a server did not answer it is not asked; then it is, and the store goes.
    QTRY_VERIFY_WITH_TIMEOUT(errorOf([&] { t.Post(); }).isEmpty(), 20000);
    QCOMPARE(place.taxpayersInOrder(), QStringList({"200|Budi|1"}));

    // A read meets the same hung session: it gives up once with the reason, and is not sent
    // again to make the clerk wait a second time. The next read connects anew and answers.
    session = backend();
    QVERIFY(session > 0);
    QCOMPARE(::kill(session, SIGSTOP), 0);
    error = errorOf([&] { t.Refresh(); });
    ::kill(session, SIGCONT);
    QVERIFY2(error.startsWith("Lost the connection to the database server ") && error.contains("no answer within"), qPrintable(error));
    t.Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(errorOf([&] { t.RecordCount(); }).isEmpty(), 20000);
    QCOMPARE(t.RecordCount(), 1);

    session = backend();
    QVERIFY(session > 0);
    typeTaxpayer(t, "300", "Cici");
    const pid_t server = places::cluster().pid();
    QCOMPARE(::kill(server, SIGSTOP), 0);
    QCOMPARE(::kill(session, SIGSTOP), 0);
    clock.restart();
    error = errorOf([&] { t.Post(); });
    const qint64 took = clock.elapsed();
    ::kill(session, SIGCONT);
    ::kill(server, SIGCONT);
    qInfo("a store on a hung server failed after %lld ms: %s", static_cast<long long>(took), qPrintable(error));
    QVERIFY2(error.startsWith("Cannot connect to the database server ") || error.startsWith("Lost the connection"), qPrintable(error));
    QVERIFY2(error.endsWith("the record was not stored"), qPrintable(error));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.FieldByName("NPWP")->AsString(), QString("300"));
    QTRY_VERIFY_WITH_TIMEOUT(errorOf([&] { t.Post(); }).isEmpty(), 20000);
    QCOMPARE(place.taxpayersInOrder(), QStringList({"200|Budi|1", "300|Cici|1"}));
}

// A store that meets a lock another desk holds tells the observer while it waits, so that
// the windows show a wait cursor and paint (here the observer ends the other desk's
// transaction after a few calls), and stores once the lock is free. A store that meets no
// lock tells nothing; one that times out is told too and fails as before.
void TstServer::lockWaitIsReported()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    TTable t;
    fixture::openTaxpayers(t);
    pg::Connection other(place.uri(), "the other desk");
    QList<bool> told;
    bool release = true;
    QString nested;
    TTable::setLockWaitObserver([&](bool waiting) {
        told << waiting;
        // A window that paints meanwhile and reads through the same view: it is refused,
        // and the store waiting on that connection goes on unharmed.
        if (waiting && told.size() == 2) nested = errorOf([&] { t.RecordsFrom({}, true, 5); });
        if (release && waiting && told.size() == 3) other.rollback();
    });
    other.begin();
    other.exec("LOCK TABLE \"tWajibPajak\" IN EXCLUSIVE MODE");
    typeTaxpayer(t, "100", "Ana");
    t.Post();
    QCOMPARE(place.taxpayersInOrder(), QStringList("100|Ana|1"));
    QVERIFY2(nested.startsWith("The connection for table tWajibPajak is waiting for a store"), qPrintable(nested));
    QVERIFY2(told.size() >= 4 && told.last() == false && !told.mid(0, told.size() - 1).contains(false),
             qPrintable(QString::number(told.size())));

    told.clear();
    typeTaxpayer(t, "200", "Budi");
    t.Post();
    QVERIFY(told.isEmpty());

    release = false;
    TTable::setBusyTimeout(300);
    other.begin();
    other.exec("LOCK TABLE \"tWajibPajak\" IN EXCLUSIVE MODE");
    typeTaxpayer(t, "300", "Cici");
    QCOMPARE(errorOf([&] { t.Post(); }), QString("Table tWajibPajak is locked by another user"));
    QVERIFY(!told.isEmpty() && told.last() == false);
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    other.rollback();
    TTable::setLockWaitObserver({});
}

// Another desk changes the record while this desk's edit waits for it: when that change
// commits, the edit is refused, never written over the other desk's amount.
void TstServer::editOfRecordChangedWhileWaitingIsRefused()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1"});
    TTable t;
    fixture::openTaxpayers(t);
    t.Edit();
    t.FieldByName("Jumlah Pajak")->setAsString("2");
    pg::Connection other(place.uri(), "the other desk");
    other.begin();
    other.exec("UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '9' WHERE \"NPWP\" = '100'");
    bool committed = false;
    TTable::setLockWaitObserver([&](bool waiting) {
        if (waiting && !committed) {
            committed = true;
            other.commit();
        }
    });
    const QString error = errorOf([&] { t.Post(); });
    TTable::setLockWaitObserver({});
    QVERIFY2(committed, "the edit never waited for the other desk");
    QVERIFY2(error.startsWith("Record was changed by another user"), qPrintable(error));
    QCOMPARE(place.taxpayersInOrder(), QStringList("100|Ana|9"));
}

// A desk's role that may read but not store: the list opens, the store says why it fails.
void TstServer::roleWithoutRightsIsToldSo()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1"});
    QCOMPARE(place.exec("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'reader') THEN "
                        "CREATE ROLE reader LOGIN; END IF; END $$"),
             QString());
    QCOMPARE(place.exec("GRANT SELECT ON \"tWajibPajak\", \"tUser\", pajak_changes TO reader"), QString());
    aliases::set(Alias{"ZR", "postgresql", places::cluster().uri("reader", place.database())});

    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 1);
    typeTaxpayer(t, "200", "Budi");
    QCOMPARE(errorOf([&] { t.Post(); }), QString("Permission denied: the server does not let this user store into table tWajibPajak"));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(place.taxpayersInOrder(), QStringList({"100|Ana|1"}));
}

// A desk's role that may read the two tables but not the change log (an administrator left
// that grant out): the lists still number their rows and take in another desk's store, by
// reading the key order again instead of through the log.
void TstServer::roleThatMayNotReadTheLogStillNumbersRows()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1", "300|Cici|1"});
    QCOMPARE(place.exec("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'nolog') THEN "
                        "CREATE ROLE nolog LOGIN; END IF; END $$"),
             QString());
    QCOMPARE(place.exec("GRANT SELECT, INSERT, UPDATE ON \"tWajibPajak\", \"tUser\" TO nolog"), QString());
    aliases::set(Alias{"ZR", "postgresql", places::cluster().uri("nolog", place.database())});

    TTable t;
    fixture::openTaxpayers(t);
    t.Last();
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.CurrentRow(), 1);
    QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('200', 'Budi', '1')"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(t.RecordCount(), 3, 5000);
    QCOMPARE(t.CurrentRow(), 2);
    // Its own store is logged for the others by the trigger, and placed here.
    typeTaxpayer(t, "400", "Dodi");
    t.Post();
    QCOMPARE(t.RecordCount(), 4);
    QCOMPARE(t.CurrentRow(), 3);
    QCOMPARE(place.query("SELECT count(*) FROM pajak_changes WHERE key = '{400}'"), QStringList("1"));
}

void TstServer::passwordNeverKeptInAlias_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("uri user:password") << "postgresql://clerk:secret@db.office/pajak";
    QTest::newRow("uri password parameter") << "postgresql://db.office/pajak?user=clerk&password=secret";
    QTest::newRow("conninfo") << "host=db.office dbname=pajak password=secret";
}

void TstServer::passwordNeverKeptInAlias()
{
    QFETCH(QString, location);
    fixture::Location loc;
    const QByteArray before = fixture::fileBytes(aliases::configFile());
    const QString error = errorOf([&] { aliases::set(Alias{"OFFICE", "postgresql", location}); });
    QVERIFY2(error.contains("~/.pgpass") && error.contains("PGPASSFILE"), qPrintable(error));
    QCOMPARE(fixture::fileBytes(aliases::configFile()), before);
    QVERIFY(!fixture::fileBytes(aliases::configFile()).contains("secret"));
    // TLS settings pass through as they are.
    aliases::set(Alias{"OFFICE", "postgresql", "postgresql://db.office/pajak?user=clerk&sslmode=verify-full&sslrootcert=/etc/ssl/office.crt"});
    QCOMPARE(aliases::find("OFFICE")->location,
             QString("postgresql://db.office/pajak?user=clerk&sslmode=verify-full&sslrootcert=/etc/ssl/office.crt"));
    QVERIFY(aliases::find("OFFICE")->isServer());
}

// The password of a TLS client key is a secret too: refused, and the alias file stays as it was.
void TstServer::keyPasswordNeverKeptInAlias()
{
    fixture::Location loc;
    const QByteArray before = fixture::fileBytes(aliases::configFile());
    for (const QString& location :
         {QString("postgresql://db.office/pajak?user=clerk&sslcert=/etc/c.crt&sslkey=/etc/c.key&sslpassword=secret"),
          QString("host=db.office dbname=pajak sslpassword=secret")}) {
        const QString error = errorOf([&] { aliases::set(Alias{"OFFICE", "postgresql", location}); });
        QVERIFY2(error.contains("sslpassword") && error.contains("0600"), qPrintable(error));
    }
    QCOMPARE(fixture::fileBytes(aliases::configFile()), before);
}

void TstServer::missingTableNamed()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    QCOMPARE(place.exec("DROP TABLE \"tUser\""), QString());
    TTable t;
    fixture::point(t, "tUser.db");
    const QString error = errorOf([&] { t.Open(); });
    QVERIFY2(error.startsWith("Table tUser not found on the database server ") && error.endsWith("(alias 'ZR')"), qPrintable(error));
    QVERIFY(!t.Active());
}

// The lock and statement timeouts are the session's, whether the location brings options
// of its own or not.
// What a session relies on is set in it, whatever the database and the role default to, and
// whether the location brings options of its own or not. A tool's session without a
// statement timeout is never ended for pausing inside its transaction.
void TstServer::timeoutsReachTheServer()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    QCOMPARE(place.exec(QStringLiteral("ALTER DATABASE %1 SET default_transaction_isolation = 'serializable'").arg(place.database())),
             QString());
    QCOMPARE(place.exec(QStringLiteral("ALTER DATABASE %1 SET idle_in_transaction_session_timeout = '1s'").arg(place.database())), QString());
    const QString settings = "SELECT current_setting('lock_timeout'), current_setting('statement_timeout'), "
                             "current_setting('transaction_isolation'), current_setting('idle_in_transaction_session_timeout')";
    for (const QString& uri : {place.uri(), place.uri() + "&options=-cwork_mem%3D8MB"}) {
        pg::Connection c(uri, "the test");
        c.setTimeouts(1234, 5678);
        pg::Result r = c.exec(settings);
        QCOMPARE(QStringList({r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3)}),
                 QStringList({"1234ms", "5678ms", "read committed", "30s"}));
        pg::Connection tool(uri, "the test's tool");
        tool.setTimeouts(1234, 0);
        r = tool.exec(settings);
        QCOMPARE(QStringList({r.text(0, 2), r.text(0, 3)}), QStringList({"read committed", "0"}));
    }
}

namespace {

// The list's rows as "NPWP|Nama|Jumlah", in its order.
QStringList listed(TTable& t)
{
    QStringList out;
    for (const QStringList& row : t.Rows(0, 1000)) out << row.join('|');
    return out;
}

// How many of the program's sessions the server has on the place's database, its own asking one left out.
int programSessions(places::ServerPlace& place)
{
    return place
        .query("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'Pajak' AND datname = current_database() "
               "AND pid <> pg_backend_pid()")
        .value(0)
        .toInt();
}

} // namespace

// Start-up begins the views' connections side by side; the views then take them, with their
// own timeouts, and begin none of their own.
void TstServer::viewsTakeTheConnectionsBegunAhead()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    TTable::setBusyTimeout(1500);
    const auto sessions = [&] { return programSessions(place); };
    QCOMPARE(sessions(), 0);
    store::openingSoon(QStringLiteral("ZR"), {QStringLiteral("tWajibPajak.db"), QStringLiteral("tWajibPajak.db")}, TTable::busyTimeout());
    // Two for the views and two with a connection's own timeouts (the settings' reads).
    QTRY_COMPARE(sessions(), 4);
    TTable a, b;
    fixture::openTaxpayers(a);
    fixture::openTaxpayers(b);
    QCOMPARE(sessions(), 4);
    // They work: a store through one, read through the other.
    typeTaxpayer(a, "200", "Budi");
    a.Post();
    QCOMPARE(b.RecordsFrom({}, false, 5).size(), 1);
    // A view with other timeouts begins its own.
    TTable::setBusyTimeout(2500);
    TTable c;
    fixture::openTaxpayers(c);
    QCOMPARE(sessions(), 5);
    // The one with a connection's own timeouts goes to the first such connection.
    pg::Connection plain(place.uri(), QStringLiteral("the test"));
    QCOMPARE(plain.exec(QStringLiteral("SELECT current_setting('statement_timeout')")).text(0, 0), QStringLiteral("30s"));
    QCOMPARE(sessions(), 5);
}

// A connection begun ahead for a view asks the catalog for its table and listens as soon as
// it is made, on its own thread: the view opening then waits for its first rows alone, one
// answer where it was three, and follows another desk's stores all the same.
void TstServer::viewsBegunAheadWaitForTheirFirstRowsAlone()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1", "200|Budi|1"});
    QCOMPARE(place.exec("INSERT INTO \"tUser\" (\"Username\", \"Nama\", \"Password\") VALUES ('ana', 'Ana', '')"), QString());
    const quint64 before = pg::roundTrips();
    store::openingSoon(QStringLiteral("ZR"), {QStringLiteral("tWajibPajak.db"), QStringLiteral("tUser.db")}, TTable::busyTimeout());
    TTable taxpayers, users;
    fixture::openTaxpayers(taxpayers);
    fixture::addUserFields(users);
    fixture::point(users, QStringLiteral("tUser.db"));
    users.Open();
    // One for each connection's questions on its own thread, one first read for each view.
    QCOMPARE(pg::roundTrips() - before, quint64(2 + 2));
    QCOMPARE(taxpayers.Fields(0)->AsString(), QString("100"));
    QCOMPARE(users.FieldByName("Username")->AsString(), QString("ana"));
    QCOMPARE(taxpayers.RecordCount(), 2);
    QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('300', 'Cici', '1')"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(taxpayers.KnownRecordCount(), 3, 5000);
    QCOMPARE(listed(taxpayers), QStringList({"100|Ana|1", "200|Budi|1", "300|Cici|1"}));
}

// The server restarts after start-up began the views' connections and before the windows
// are made: the connections it closed are passed over, the settings are read and each view
// opens on a new one, reads its rows and follows another desk's stores.
void TstServer::viewsBegunAheadOpenAfterTheServerRestarts()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1"});
    const auto sessions = [&] { return programSessions(place); };
    const QString taxpayers = QStringLiteral("tWajibPajak.db");
    store::openingSoon(QStringLiteral("ZR"), {taxpayers, taxpayers, taxpayers}, TTable::busyTimeout());
    QTRY_COMPARE(sessions(), 5);
    QVERIFY2(places::cluster().restart(), qPrintable(places::cluster().error()));
    QCOMPARE(errorOf([] { bulk::readSettings(QStringLiteral("ZR")); }), QString());
    TTable a, b;
    QCOMPARE(errorOf([&] { fixture::openTaxpayers(a); }), QString());
    QCOMPARE(errorOf([&] { fixture::openTaxpayers(b); }), QString());
    QCOMPARE(a.Fields(1)->AsString(), QString("Ana"));
    QCOMPARE(a.RecordCount(), 1);
    QCOMPARE(b.RecordCount(), 1);
    pg::Connection other(place.uri(), "the other desk");
    QCOMPARE(errorOf([&] { other.exec("INSERT INTO \"tWajibPajak\" VALUES ('200', 'Budi', '1')"); }), QString());
    QTRY_COMPARE_WITH_TIMEOUT(a.KnownRecordCount(), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(b.KnownRecordCount(), 2, 5000);
}

// Start-up begins the views' connections while the server is stopped, or hung: the first view
// says why it cannot open, as without them; a hung server is waited for once, the next view
// told at once. Connections refused at once are not taken later: once the server is back,
// the next view opens.
void TstServer::viewsBegunAheadOnAServerAwayFailAsBefore()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    const QString taxpayers = QStringLiteral("tWajibPajak.db");
    places::cluster().stop();
    store::openingSoon(QStringLiteral("ZR"), {taxpayers, taxpayers}, TTable::busyTimeout());
    TTable a;
    QString error = errorOf([&] { fixture::openTaxpayers(a); });
    QVERIFY2(error.contains("refused the connection"), qPrintable(error));
    QVERIFY2(places::cluster().start(), qPrintable(places::cluster().error()));
    TTable b;
    QCOMPARE(errorOf([&] { fixture::openTaxpayers(b); }), QString());

    const pid_t server = places::cluster().pid();
    QCOMPARE(::kill(server, SIGSTOP), 0);
    store::openingSoon(QStringLiteral("ZR"), {taxpayers, taxpayers}, TTable::busyTimeout());
    TTable c, d;
    error = errorOf([&] { fixture::openTaxpayers(c); });
    const QString next = errorOf([&] { fixture::openTaxpayers(d); });
    ::kill(server, SIGCONT);
    QVERIFY2(error.contains("did not answer in time"), qPrintable(error));
    QVERIFY2(next.contains("did not answer a moment ago"), qPrintable(next));
}

// The settings (the letterhead, the sign-in's) are read in one statement: those of the
// location's own schema, the session's current one, as they are stored; a table of that
// name elsewhere on the search path is not read, and a location without one is left without.
void TstServer::settingsAreTheSchemasOwn()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    QCOMPARE(place.exec("DROP TABLE \"tSetting\""), QString());
    QVERIFY(bulk::readSettings(QStringLiteral("ZR")).values.isEmpty());
    QVERIFY(!upkeep::open(QStringLiteral("ZR"))->setting(QStringLiteral("SignIn")));
    QCOMPARE(place.query("SELECT count(*) FROM pg_class WHERE relname = 'tSetting'"), QStringList("0"));
    QCOMPARE(place.exec("CREATE SCHEMA other"), QString());
    QCOMPARE(place.exec("CREATE TABLE other.\"tSetting\" (\"Key\" VARCHAR(20) PRIMARY KEY, \"Value\" VARCHAR(200) NOT NULL)"), QString());
    QCOMPARE(place.exec("INSERT INTO other.\"tSetting\" VALUES ('SignIn', 'on')"), QString());
    QCOMPARE(place.exec(QStringLiteral("ALTER DATABASE %1 SET search_path = \"$user\", public, other").arg(place.database())), QString());
    QVERIFY(bulk::readSettings(QStringLiteral("ZR")).values.isEmpty());
    QVERIFY(!upkeep::open(QStringLiteral("ZR"))->setting(QStringLiteral("SignIn")));
    bulk::writeSettings(QStringLiteral("ZR"),
                        {{QStringLiteral("SignIn"), QStringLiteral("off")}, {QStringLiteral("line1"), QStringLiteral("KANTOR")}}, {});
    QCOMPARE(upkeep::open(QStringLiteral("ZR"))->setting(QStringLiteral("SignIn")), std::optional<QString>(QStringLiteral("off")));
    const QMap<QString, QString> stored{{QStringLiteral("SignIn"), QStringLiteral("off")},
                                        {QStringLiteral("line1"), QStringLiteral("KANTOR")}};
    QCOMPARE(bulk::readSettings(QStringLiteral("ZR")).values, stored);
}

// What a connection begun ahead asked is answered once, to the one who takes it for the
// same purpose; a question the server refused (and those after it) is asked again, and the
// connection serves as any other.
void TstServer::answersAheadThatFailAreAskedAgain()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    pg::Connection::dialAhead(place.uri(), 1000, 2000, 1, QStringLiteral("refused"),
                              {{QStringLiteral("SELECT 1 / $1::int"), {QStringLiteral("0")}}, {QStringLiteral("SELECT 2"), {}}});
    pg::Connection::dialAhead(place.uri(), 1000, 2000, 1, QStringLiteral("answered"), {{QStringLiteral("SELECT 41 + 1"), {}}});
    pg::Connection refused(place.uri(), QStringLiteral("the test"));
    refused.setTimeouts(1000, 2000);
    refused.setPurpose(QStringLiteral("refused"));
    refused.connect();
    QVERIFY(!refused.answeredAhead(QStringLiteral("SELECT 1 / $1::int"), {QStringLiteral("0")}));
    QVERIFY(!refused.answeredAhead(QStringLiteral("SELECT 2")));
    QCOMPARE(refused.exec(QStringLiteral("SELECT 1 / $1::int"), {QStringLiteral("1")}).text(0, 0), QString("1"));
    pg::Connection answered(place.uri(), QStringLiteral("the test"));
    answered.setTimeouts(1000, 2000);
    answered.setPurpose(QStringLiteral("answered"));
    answered.connect();
    QVERIFY(!answered.answeredAhead(QStringLiteral("SELECT 41 + 2")));
    const std::optional<pg::Result> r = answered.answeredAhead(QStringLiteral("SELECT 41 + 1"));
    QVERIFY(r);
    QCOMPARE(r->text(0, 0), QString("42"));
    QVERIFY(!answered.answeredAhead(QStringLiteral("SELECT 41 + 1")));
    QCOMPARE(answered.exec(QStringLiteral("SELECT 43")).text(0, 0), QString("43"));
}

// A server that accepts the connection begun ahead and then answers nothing of what it was
// asked (its backend hangs): the connection is given up as one that is not accepted is, with
// the reason, and once the server answers again the next statement connects anew.
void TstServer::serverSilentAfterAcceptingIsGivenUp()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    pg::Connection::dialAhead(place.uri(), 1000, 1500, 1, QStringLiteral("silent"), {{QStringLiteral("SELECT pg_sleep(1.2)"), {}}});
    pid_t backend = 0;
    QTRY_VERIFY((backend = pid_t(place.query("SELECT pid FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(1.2)'").value(0).toInt())) > 0);
    QCOMPARE(::kill(backend, SIGSTOP), 0);
    pg::Connection c(place.uri(), QStringLiteral("the test"));
    c.setTimeouts(1000, 1500);
    c.setPurpose(QStringLiteral("silent"));
    const QString error = errorOf([&] { c.connect(); });
    ::kill(backend, SIGCONT);
    QVERIFY2(error.contains("no answer within"), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(errorOf([&] { c.exec(QStringLiteral("SELECT 1")); }).isEmpty(), 10000);
}

// A psql session that wrote a taxpayer and stays open: another desk's store of another
// taxpayer goes through at once, without waiting, and an open list shows it meanwhile; a
// store of the same NPWP waits as the server waits and fails after the lock wait. Once psql
// commits, its entry (numbered before the desk's) reaches the list, once.
void TstServer::openTransactionDelaysNoOtherDesk()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1", "300|Cici|1"});
    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 2);
    TTable desk(nullptr, "desk");
    fixture::openTaxpayers(desk);

    pg::Connection psql(place.uri(), "psql");
    psql.begin();
    psql.exec("INSERT INTO \"tWajibPajak\" VALUES ('200', 'Budi', '1')");
    QList<bool> told;
    TTable::setLockWaitObserver([&](bool waiting) { told << waiting; });
    typeTaxpayer(desk, "400", "Dodi");
    desk.Post();
    QVERIFY2(told.isEmpty(), "the store waited for the open transaction");
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 3, 5000);
    QCOMPARE(listed(list), QStringList({"100|Ana|1", "300|Cici|1", "400|Dodi|1"}));

    TTable::setBusyTimeout(300);
    typeTaxpayer(desk, "200", "Lain");
    QCOMPARE(errorOf([&] { desk.Post(); }), QString("Table tWajibPajak is locked by another user"));
    QVERIFY(!told.isEmpty() && told.last() == false);
    desk.Cancel();
    TTable::setLockWaitObserver({});

    psql.commit();
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 4, 5000);
    QCOMPARE(place.query("SELECT key[1] FROM pajak_changes ORDER BY id"), QStringList({"100", "300", "200", "400"}));
    // Taken in once: a later store moves the count by one, and the rows are the table's.
    QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('050', 'Eka', '1')"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 5, 5000);
    QCOMPARE(listed(list), place.taxpayersInOrder());
}

void TstServer::emptiedOrRewoundLogReadsOrderAgain_data()
{
    QTest::addColumn<QString>("after"); // run after another program stored 30 taxpayers
    QTest::addColumn<int>("later");     // taxpayers it stores after that
    QTest::newRow("emptied") << "DELETE FROM pajak_changes" << 0;
    QTest::newRow("truncated") << "TRUNCATE pajak_changes" << 0;
    QTest::newRow("rewound") << "TRUNCATE pajak_changes; ALTER SEQUENCE pajak_changes_id_seq RESTART" << 1;
    QTest::newRow("rewound past the entry read") << "TRUNCATE pajak_changes; ALTER SEQUENCE pajak_changes_id_seq RESTART" << 60;
}

// The owner empties the change log (or makes it begin again) while an open list has not yet
// read the entries of another program's stores: the list reads the order again and counts
// every row, instead of missing those stores until it is opened again.
void TstServer::emptiedOrRewoundLogReadsOrderAgain()
{
    QFETCH(QString, after);
    QFETCH(int, later);
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    const auto add = [&](int from, int n) {
        QStringList rows;
        for (int i = from; i < from + n; ++i) rows << QString("%1|Wajib|1").arg(i, 4, 10, QChar('0'));
        place.addTaxpayers(rows);
    };
    add(0, 50);
    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 50);
    // No events meanwhile: the list's watch does not look until the test waits.
    add(100, 30);
    for (const QString& sql : after.split("; ")) QCOMPARE(place.exec(sql), QString());
    if (later > 0) add(200, later);
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 80 + later, 5000);
    QCOMPARE(listed(list), place.taxpayersInOrder());
}

// A server location made by an earlier init: its log numbered under a lock that every store
// took until its commit. Lists follow it as before; `init` brings the log and the trigger up
// to date in place, keeping the entries, and from then on an open transaction holds up no
// other desk.
void TstServer::earlierLogBroughtUpToDate()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    pg::Connection owner(place.uri(), "init");
    owner.execScript(R"SQL(
DROP TABLE pajak_changes;
CREATE TABLE pajak_changes ("id" bigint PRIMARY KEY, "table_name" text NOT NULL, "kind" char(1) NOT NULL,
    "key" text[] NOT NULL, "at" timestamptz NOT NULL DEFAULT now());
CREATE OR REPLACE FUNCTION pajak_log_change(p_table text, p_kind text, p_key text[]) RETURNS void LANGUAGE plpgsql AS $f$
DECLARE n bigint;
BEGIN
    INSERT INTO pajak_changes ("id", "table_name", "kind", "key")
        SELECT coalesce(max("id"), 0) + 1, p_table, p_kind, p_key FROM pajak_changes RETURNING "id" INTO n;
    PERFORM pg_notify('pajak_changes', json_build_object('table', p_table, 'id', n, 'kind', p_kind)::text);
END $f$;
CREATE OR REPLACE FUNCTION pajak_note_change() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $f$
BEGIN
    PERFORM pg_advisory_xact_lock(hashtext('pajak_changes'));
    IF TG_OP = 'INSERT' THEN PERFORM pajak_log_change(TG_TABLE_NAME, 'I', ARRAY[to_jsonb(NEW) ->> TG_ARGV[0]]); END IF;
    RETURN NULL;
END $f$;
)SQL");
    place.addTaxpayers({"100|Ana|1", "300|Cici|1"});
    const auto notes = [&] { return pg::schema::check(owner, schema::taxpayers()).notes.join('\n'); };
    QVERIFY2(notes().contains("the change log is of an earlier kind"), qPrintable(notes()));
    {
        TTable list;
        fixture::openTaxpayers(list);
        QCOMPARE(list.RecordCount(), 2);
        QCOMPARE(place.exec("INSERT INTO \"tWajibPajak\" VALUES ('200', 'Budi', '1')"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 3, 5000);
    }

    QStringList report;
    pg::schema::createMissing(owner, &report);
    QVERIFY2(report.filter("Brought the change log pajak_changes on").size() == 1, qPrintable(report.join('\n')));
    QVERIFY2(report.filter("Brought the change trigger on").size() == 1, qPrintable(report.join('\n')));
    QCOMPARE(notes(), QString());
    report.clear();
    pg::schema::createMissing(owner, &report);
    QCOMPARE(report.filter("Brought").size(), 0);

    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 3);
    pg::Connection psql(place.uri(), "psql");
    psql.begin();
    psql.exec("INSERT INTO \"tWajibPajak\" VALUES ('500', 'Eka', '1')");
    TTable::setBusyTimeout(300);
    TTable desk(nullptr, "desk");
    fixture::openTaxpayers(desk);
    typeTaxpayer(desk, "400", "Dodi");
    desk.Post();
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 4, 5000);
    psql.commit();
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 5, 5000);
    QCOMPARE(listed(list), place.taxpayersInOrder());
    QCOMPARE(place.query("SELECT id, key[1] FROM pajak_changes ORDER BY id"), QStringList({"1|100", "2|300", "3|200", "4|500", "5|400"}));
}

// Four writers at once, their transactions of one or two taxpayers committing in whatever
// order the server gives them, while a list stays open: every store reaches the list once,
// through the log, without the order being read again.
void TstServer::writersAtOnceReachListOnce()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"0000|Awal|1"});
    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 1);
    const quint64 fills = RowOrder::fillsBegun();

    constexpr int kWriters = 4, kEach = 40;
    std::atomic<int> done{0};
    QStringList errors;
    std::mutex errorsMutex;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            try {
                pg::Connection c(place.uri(), "a writer");
                for (int i = 0; i < kEach; ++i) {
                    c.begin();
                    c.exec("INSERT INTO \"tWajibPajak\" VALUES ($1, 'Wajib', '1')", {QString("%1%2").arg(w + 1).arg(i, 3, 10, QChar('0'))});
                    if (i % 3 == 0)
                        c.exec("INSERT INTO \"tWajibPajak\" VALUES ($1, 'Kedua', '1')",
                               {QString("%1%2").arg(w + 5).arg(i, 3, 10, QChar('0'))});
                    c.commit();
                }
            } catch (const Exception& e) {
                std::lock_guard<std::mutex> lock(errorsMutex);
                errors << e.message();
            }
            ++done;
        });
    }
    // The list looks as often as it can, so that it often reads between two commits.
    while (done < kWriters) {
        list.Refresh();
        QCoreApplication::processEvents();
    }
    for (std::thread& t : writers) t.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    const int total = 1 + kWriters * (kEach + (kEach + 2) / 3);
    QCOMPARE(place.query("SELECT count(*) FROM \"tWajibPajak\""), QStringList(QString::number(total)));
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), total, 5000);
    QCOMPARE(listed(list), place.taxpayersInOrder());
    QCOMPARE(RowOrder::fillsBegun(), fills);
}

// A desk that stores several taxpayers in quick succession, then begins another: the other
// desk's list takes in every one of them, though the desk announced fewer than it stored.
void TstServer::storesInQuickSuccessionAllReachList()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 0);
    TTable desk(nullptr, "desk");
    fixture::openTaxpayers(desk);
    for (int i = 1; i <= 5; ++i) {
        typeTaxpayer(desk, QString::number(i * 100), "Wajib");
        desk.Post();
    }
    desk.Append(); // and the desk's dialog stays open
    QTRY_COMPARE_WITH_TIMEOUT(list.KnownRecordCount(), 5, 5000);
    QCOMPARE(listed(list), place.taxpayersInOrder());
    desk.Cancel();
}

// Four desks storing different taxpayers at once: every store succeeds, whatever isolation
// the database defaults to (a stricter one once made stores fail as key violations or locks
// for records that were not there).
void TstServer::desksStoringAtOnce_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("database default") << QString();
    QTest::newRow("repeatable read") << "repeatable read";
    QTest::newRow("serializable") << "serializable";
}

void TstServer::desksStoringAtOnce()
{
    QFETCH(QString, level);
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    if (!level.isEmpty())
        QCOMPARE(place.exec(QStringLiteral("ALTER DATABASE %1 SET default_transaction_isolation = '%2'").arg(place.database(), level)),
                 QString());
    constexpr int kDesks = 4, kStores = 40;
    std::mutex mutex;
    QStringList errors;
    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d) {
        desks.emplace_back([&, d] {
            try {
                const auto store = store::open("ZR", "tWajibPajak.db", "Table1", 5000);
                store->bindFields({"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"});
                for (int i = 0; i < kStores; ++i) {
                    try {
                        store->insert({QString::number(d * 1000 + i), "Desk", "1"});
                    } catch (const Exception& e) {
                        const std::lock_guard lock(mutex);
                        errors << e.message();
                    }
                }
            } catch (const Exception& e) {
                const std::lock_guard lock(mutex);
                errors << e.message();
            }
        });
    }
    for (std::thread& t : desks) t.join();
    QVERIFY2(errors.isEmpty(), qPrintable(QString::number(errors.size()) + " failed, first: " + errors.value(0)));
    QCOMPARE(place.query("SELECT count(*) FROM \"tWajibPajak\""), QStringList(QString::number(kDesks * kStores)));
}

// A server that hangs: the first read gives up at its deadline, and the reads right after it
// do not wait again, they fail at once with the reason. The row count is read away from the
// windows, gives up at its deadline too, and is read again on its own once the server answers.
void TstServer::hungServerIsWaitedForOnce()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    TTable::setBusyTimeout(1000);
    QStringList items;
    for (int i = 0; i < 3000; ++i) items << QStringLiteral("%1|W|1").arg(100000 + i);
    place.addTaxpayers(items);
    TTable t;
    fixture::openTaxpayers(t);
    const QStringList sessions = place.query("SELECT pid FROM pg_stat_activity WHERE application_name = 'Pajak' "
                                             "AND datname = current_database() AND pid <> pg_backend_pid()");
    const pid_t server = places::cluster().pid();
    QCOMPARE(::kill(server, SIGSTOP), 0);
    for (const QString& pid : sessions) ::kill(pid.toInt(), SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    const QString first = errorOf([&] { t.Last(); });
    const qint64 firstTook = clock.restart();
    const QString again = errorOf([&] { t.RecordsFrom({}, true, 50); });
    const qint64 againTook = clock.restart();
    const int count = t.KnownRecordCount();
    const qint64 countTook = clock.elapsed();
    for (const QString& pid : sessions) ::kill(pid.toInt(), SIGCONT);
    ::kill(server, SIGCONT);
    qInfo("on a hung server: the first read gave up after %lld ms, the next after %lld ms, the row count returned after %lld ms",
          static_cast<long long>(firstTook), static_cast<long long>(againTook), static_cast<long long>(countTook));
    QVERIFY2(first.startsWith("Lost the connection to the database server ") && first.contains("no answer within"), qPrintable(first));
    QVERIFY2(again.contains("it did not answer a moment ago (no answer within"), qPrintable(again));
    QCOMPARE(count, -1);
    QTRY_COMPARE_WITH_TIMEOUT(t.KnownRecordCount(), 3000, 60000);
    t.Last();
    QCOMPARE(t.Fields(0)->AsString(), QString("102999"));
}

// A desk that vanished in the middle of a store (its transaction open, its row locked, and
// never a word again): the server ends that session after its idle limit, and another desk's
// store of the same taxpayer, refused as locked meanwhile, then goes through.
void TstServer::deskGoneInsideAStoreReleasesItsLocks()
{
    if (!qEnvironmentVariableIsEmpty("PAJAK_TEST_ISOLATION")) QSKIP("the same in every isolation; once is enough");
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    TTable::setBusyTimeout(1000);
    pg::Connection gone(place.uri(), "the desk that vanished");
    gone.setTimeouts(1000, 2000);
    gone.begin();
    gone.exec("INSERT INTO \"tWajibPajak\" VALUES ('500', 'Hilang', '1')");
    TTable t;
    fixture::openTaxpayers(t);
    typeTaxpayer(t, "500", "Ada");
    const QString locked = errorOf([&] { t.Post(); });
    QVERIFY2(locked.contains("locked by another user"), qPrintable(locked));
    QTRY_VERIFY_WITH_TIMEOUT(errorOf([&] { t.Post(); }).isEmpty(), 90000);
    QCOMPARE(place.taxpayersInOrder(), QStringList({"500|Ada|1"}));
}

// A desk's store asks the server once: the statement is its own transaction, the change
// log's entry the trigger's, and nothing is read back. Each desk's wait for the server is what
// decides how many desks can store at once. The least of a few tries: an announcement falls
// now and then on a store (at most every 100 ms), and the first store of each kind on a
// connection prepares its statement.
void TstServer::storeIsOneRoundTrip_data()
{
    QTest::addColumn<bool>("adding");
    QTest::newRow("new record") << true;
    QTest::newRow("edited record") << false;
}

void TstServer::storeIsOneRoundTrip()
{
    QFETCH(bool, adding);
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1"});
    TTable desk;
    fixture::openTaxpayers(desk);
    quint64 least = ~quint64(0);
    for (int i = 0; i < 6; ++i) {
        if (adding) {
            typeTaxpayer(desk, QString::number(200 + i), "Budi");
        } else {
            desk.Edit();
            desk.FieldByName("Jumlah Pajak")->setAsString(QString::number(2 + i));
        }
        const quint64 before = pg::roundTrips();
        desk.Post();
        least = std::min(least, pg::roundTrips() - before);
    }
    QCOMPARE(least, quint64(1));
    QCOMPARE(place.taxpayersInOrder().size(), adding ? 7 : 1);
    if (!adding) QCOMPARE(place.taxpayersInOrder(), QStringList("100|Ana|7"));
}

// The desk's session ended by the server while its store waits for a lock: the store went out
// as its own transaction, so the desk cannot tell whether it was stored and says so; it is
// never sent again on a new connection (a second INSERT would report a key violation for a
// record the first one stored, or store an edit twice). The texts stay for the clerk.
void TstServer::storeCutOffOnTheWayIsNotSentAgain()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    TTable t;
    fixture::openTaxpayers(t);
    pg::Connection other(place.uri(), "the other desk");
    other.begin();
    other.exec("LOCK TABLE \"tWajibPajak\" IN EXCLUSIVE MODE");
    int ended = -1;
    TTable::setLockWaitObserver([&](bool waiting) {
        if (!waiting || ended >= 0) return;
        ended = other
                    .exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                          "WHERE datname = current_database() AND wait_event_type = 'Lock'")
                    .text(0, 0)
                    .toInt();
    });
    typeTaxpayer(t, "100", "Ana");
    const QString error = errorOf([&] { t.Post(); });
    TTable::setLockWaitObserver({});
    QCOMPARE(ended, 1);
    other.rollback();
    QVERIFY2(error.contains("the change may not have been stored"), qPrintable(error));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(place.taxpayersInOrder(), QStringList());
    t.Post();
    QCOMPARE(place.taxpayersInOrder(), QStringList("100|Ana|1"));
}

// A server made by an init whose trigger called the log writer for every row (no lock, but
// twice the cost of an entry): init replaces it in place, once, and other writers' inserts,
// edits, key changes and deletes reach an open list through the entries the trigger now writes
// itself, without the order being read again.
void TstServer::triggerCallingTheLogWriterBroughtUpToDate()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    pg::Connection owner(place.uri(), "init");
    owner.execScript(R"SQL(
CREATE OR REPLACE FUNCTION pajak_note_change() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $f$
BEGIN
    IF TG_LEVEL = 'STATEMENT' THEN
        PERFORM pajak_log_change(TG_TABLE_NAME, CASE TG_OP WHEN 'TRUNCATE' THEN 'T' ELSE 'L' END, ARRAY[]::text[]);
    ELSIF TG_OP = 'INSERT' THEN
        PERFORM pajak_log_change(TG_TABLE_NAME, 'I', ARRAY[to_jsonb(NEW) ->> TG_ARGV[0]]);
    ELSIF TG_OP = 'DELETE' THEN
        PERFORM pajak_log_change(TG_TABLE_NAME, 'R', ARRAY[to_jsonb(OLD) ->> TG_ARGV[0]]);
    ELSE
        PERFORM pajak_log_change(TG_TABLE_NAME, 'R', ARRAY[to_jsonb(OLD) ->> TG_ARGV[0]]);
        PERFORM pajak_log_change(TG_TABLE_NAME, 'I', ARRAY[to_jsonb(NEW) ->> TG_ARGV[0]]);
    END IF;
    RETURN NULL;
END $f$;
)SQL");
    place.addTaxpayers({"100|Ana|1", "300|Cici|1"});
    // Not a log of the kind that waits; yet it searched the tables' schema for its functions.
    QCOMPARE(pg::schema::check(owner, schema::taxpayers()).notes,
             QStringList("tWajibPajak: the change trigger's functions search the tables' schema, where a role allowed to create objects "
                         "could plant look-alikes of built-ins; bring them up to date with: pajak-data upgrade"));
    QStringList report;
    pg::schema::createMissing(owner, &report);
    QVERIFY2(report.filter("Brought the change trigger on").size() == 1, qPrintable(report.join('\n')));
    report.clear();
    pg::schema::createMissing(owner, &report);
    QCOMPARE(report.filter("Brought").size(), 0);

    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 2);
    const quint64 fills = RowOrder::fillsBegun();
    const qint64 logged = place.query("SELECT coalesce(max(id), 0) FROM pajak_changes").value(0).toLongLong();
    pg::Connection psql(place.uri(), "psql");
    psql.exec("INSERT INTO \"tWajibPajak\" VALUES ('200', 'Budi', '1')");
    psql.exec("UPDATE \"tWajibPajak\" SET \"Jumlah Pajak\" = '2' WHERE \"NPWP\" = '200'");
    psql.exec("UPDATE \"tWajibPajak\" SET \"NPWP\" = '400' WHERE \"NPWP\" = '100'");
    psql.exec("DELETE FROM \"tWajibPajak\" WHERE \"NPWP\" = '300'");
    QTRY_COMPARE_WITH_TIMEOUT(listed(list), QStringList({"200|Budi|2", "400|Ana|1"}), 5000);
    QCOMPARE(RowOrder::fillsBegun(), fills);
    QCOMPARE(place.query(QStringLiteral("SELECT kind, key[1] FROM pajak_changes WHERE id > %1 ORDER BY id").arg(logged)),
             QStringList({"I|200", "U|200", "R|100", "I|400", "R|300"}));
}

// Opening a view on the server asks it three times after connecting, however large the
// table: its columns from the catalog, the listening, and the first rows by key, each
// statement prepared and run in one round trip. Each window's view opens its own, so these
// are what a desk's start-up waits for.
void TstServer::openingAsksThreeTimes()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1", "200|Budi|1"});
    const quint64 before = pg::roundTrips();
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(pg::roundTrips() - before, quint64(3));
    QCOMPARE(t.Fields(0)->AsString(), QString("100"));
}

// Back to a list after another desk's store: the log's new entries, the window the list
// shows and its first row's number go out together, one answer, and the current record,
// which that store left alone, is not read again. The window read from elsewhere is one
// answer too; and the same after the server restarted.
void TstServer::returnAfterAnotherDesksStoreAsksOnce()
{
    places::ServerPlace place;
    QVERIFY2(place.ok(), qPrintable(place.error()));
    place.addTaxpayers({"100|Ana|1", "200|Budi|2", "300|Cici|3"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 3);
    t.Next();
    QSignalSpy changes(&t, &TTable::recordsChanged);
    const auto windowOfCurrent = [&] {
        const QVector<TRecord> rows = t.RecordsFrom(t.Bookmark(), true, 5);
        QStringList keys;
        for (const TRecord& r : rows) keys << r.bookmark.value(0).toString();
        return keys.join(QLatin1Char(' ')) + QStringLiteral(" at ") + QString::number(t.KnownRowOf(t.Bookmark()));
    };
    QCOMPARE(windowOfCurrent(), QString("200 300 at 1"));
    // As a grid does when the view tells of changes: its window again, from the same row.
    QString shown;
    connect(&t, &TTable::recordsChanged, this, [&] { shown = windowOfCurrent(); });
    for (const QString& key : {QStringLiteral("050"), QStringLiteral("060")}) {
        changes.clear();
        QCOMPARE(place.exec(QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES ('%1', 'Eka', '5')").arg(key)), QString());
        const quint64 before = pg::roundTrips();
        QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 15000); // the view's watch took it in
        QCOMPARE(pg::roundTrips() - before, quint64(1));
        QCOMPARE(shown, key == QLatin1String("050") ? QString("200 300 at 2") : QString("200 300 at 3"));
        QCOMPARE(t.Fields(1)->AsString(), QString("Budi"));
    }
    disconnect(&t, &TTable::recordsChanged, this, nullptr);
    const quint64 window = pg::roundTrips();
    QCOMPARE(windowOfCurrent(), QString("200 300 at 3"));
    QCOMPARE(pg::roundTrips() - window, quint64(1));

    QVERIFY2(places::cluster().restart(), qPrintable(places::cluster().error()));
    QCOMPARE(place.exec("UPDATE \"tWajibPajak\" SET \"Nama Wajib Pajak\" = 'Bayu' WHERE \"NPWP\" = '200'"), QString());
    QCOMPARE(windowOfCurrent(), QString("200 300 at 3"));
    // The notifications sent while the connection was down are gone: the view reads the log
    // (and its current record) once it is back.
    QTRY_COMPARE_WITH_TIMEOUT(t.Fields(1)->AsString(), QString("Bayu"), 15000);
}

QTEST_GUILESS_MAIN(TstServer)
#include "tst_server.moc"
