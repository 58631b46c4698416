// Several views and several programs on one table: what one stores, another sees after a
// refresh; a lock held elsewhere fails a store cleanly; a stored record survives a kill.

#include "Fixture.h"

#include "data/RowOrder.h"
#include "data/Table.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <set>

using namespace pajak;
using fixture::errorOf;

namespace {

const QString kHelper = QStringLiteral(PAJAK_BIN_DIR "/table_helper");

// Starts the helper and waits for its one-line answer.
QString startHelper(QProcess& p, const QStringList& args)
{
    p.setProgram(kHelper);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    if (!p.waitForStarted(10000)) return QStringLiteral("<not started: %1>").arg(p.errorString());
    QByteArray line;
    while (!line.contains('\n') && p.waitForReadyRead(20000)) line += p.readAll();
    return QString::fromUtf8(line).trimmed();
}

void stopHelper(QProcess& p)
{
    p.closeWriteChannel();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

class TstSharing : public QObject {
    Q_OBJECT
private slots:
    void init() { TTable::setBusyTimeout(5000); }

    void refreshKeepsCurrentRecord();
    void refreshWhenCurrentRecordVanished();
    void refreshWithoutChangesIsQuiet();
    void refreshBeforeRowListIsBuilt();
    void storeAfterOtherViewStoredSeesBoth();
    void lockHeldByAnotherConnection();
    void lockHeldByAnotherProcess();
    void storeFromAnotherProcessSeenAfterRefresh();
    void openViewFollowsOtherProcesses();
    void storedRecordSurvivesKill();
    void sharedOrderFollowsViewsAndOtherProcesses();
    void freshTableFollowsOtherWriters();
    void logEmptiedOrRewoundReadsOrderAgain_data();
    void logEmptiedOrRewoundReadsOrderAgain();
    void olderTableWithoutChangeLog();
};

void TstSharing::refreshKeepsCurrentRecord()
{
    fixture::Location loc;
    loc.addTaxpayers({"200|Budi|", "400|Dedi|"});
    TTable a(nullptr, "Table1"), b(nullptr, "Table1");
    fixture::addTaxpayerFields(a);
    fixture::point(a);
    fixture::point(b);
    a.Open();
    b.Open();
    b.MoveTo(1);
    QCOMPARE(b.FieldByName("NPWP")->AsString(), QString("400"));

    a.Append();
    a.Fields(0)->setAsString("100");
    a.Post();
    // One row order per table in the process: b counts the new row at once; its current
    // record's texts and its own rows follow at its refresh.
    QCOMPARE(b.RecordCount(), 3);
    QCOMPARE(b.CurrentRow(), 2);
    QSignalSpy records(&b, &TTable::recordsChanged);
    b.Refresh();
    QCOMPARE(records.size(), 1);
    QCOMPARE(b.RecordCount(), 3);
    QCOMPARE(b.FieldByName("NPWP")->AsString(), QString("400"));
    QCOMPARE(b.CurrentRow(), 2);
    QCOMPARE(fixture::viewRows(b), loc.taxpayersInOrder());
}

void TstSharing::refreshWhenCurrentRecordVanished()
{
    fixture::Location loc;
    loc.addTaxpayers({"1|A|", "2|B|", "3|C|"});
    TTable t;
    fixture::point(t);
    t.Open();
    t.MoveTo(1);
    QCOMPARE(fixture::exec(loc.path(), "DELETE FROM tWajibPajak WHERE NPWP = '2'"), QString());
    t.Refresh();
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.CurrentRow(), 1); // the nearest row: where the record was
    QCOMPARE(t.Fields(0)->AsString(), QString("3"));

    t.Last();
    QCOMPARE(fixture::exec(loc.path(), "DELETE FROM tWajibPajak WHERE NPWP = '3'"), QString());
    t.Refresh();
    QCOMPARE(t.CurrentRow(), 0);
    QCOMPARE(t.Fields(0)->AsString(), QString("1"));
}

void TstSharing::refreshWithoutChangesIsQuiet()
{
    fixture::Location loc;
    loc.addTaxpayers({"1|A|"});
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), 1);
    t.Append();
    t.Fields(0)->setAsString("2");
    t.Post(); // this view's own store is already in its list
    QSignalSpy records(&t, &TTable::recordsChanged), current(&t, &TTable::currentChanged);
    t.Refresh();
    QCOMPARE(records.size(), 0);
    QCOMPARE(current.size(), 0);
    QCOMPARE(t.Fields(0)->AsString(), QString("2"));
}

void TstSharing::refreshBeforeRowListIsBuilt()
{
    fixture::Location loc;
    TTable t;
    fixture::point(t);
    t.Open();
    QVERIFY(t.IsEmpty());
    loc.addTaxpayers({"5|E|"});
    t.Refresh();
    QVERIFY(!t.IsEmpty());
    QCOMPARE(t.Fields(0)->AsString(), QString("5"));
    QCOMPARE(t.RecordCount(), 1);
}

// A view whose list is stale when it stores rebuilds instead of placing into the stale list.
void TstSharing::storeAfterOtherViewStoredSeesBoth()
{
    fixture::Location loc;
    TTable a, b;
    fixture::addTaxpayerFields(a);
    fixture::addTaxpayerFields(b);
    fixture::point(a);
    fixture::point(b);
    a.Open();
    b.Open();
    QCOMPARE(a.RecordCount(), 0);
    QCOMPARE(b.RecordCount(), 0);
    a.Append();
    a.Fields(0)->setAsString("1");
    a.Post();
    b.Append();
    b.Fields(0)->setAsString("2");
    b.Post();
    QCOMPARE(fixture::viewRows(b), loc.taxpayersInOrder());
    QCOMPARE(b.CurrentRow(), 1);
}

void TstSharing::lockHeldByAnotherConnection()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    sqlite3* other = nullptr;
    sqlite3_open(QFile::encodeName(loc.path()).constData(), &other);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    TTable::setBusyTimeout(100);
    t.Append();
    t.Fields(0)->setAsString("1");
    QCOMPARE(errorOf([&] { t.Post(); }), QString("Table tWajibPajak.db is locked by another program"));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(t.Fields(0)->AsString(), QString("1"));
    QCOMPARE(t.RecordCount(), 0); // reading goes on while the lock is held

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    t.Post();
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1||"));
}

void TstSharing::lockHeldByAnotherProcess()
{
    fixture::Location loc;
    loc.addTaxpayers({"1|A|"});
    TTable t;
    fixture::openTaxpayers(t);
    QProcess helper;
    QCOMPARE(startHelper(helper, {"lock", loc.path()}), QString("locked"));
    TTable::setBusyTimeout(100);
    t.Edit();
    t.Fields(1)->setAsString("Ana");
    QCOMPARE(errorOf([&] { t.Post(); }), QString("Table tWajibPajak.db is locked by another program"));
    QCOMPARE(t.State(), TDataSetState::dsEdit);
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1|A|"));
    stopHelper(helper);
    TTable::setBusyTimeout(5000);
    t.Post();
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1|Ana|"));
}

void TstSharing::storeFromAnotherProcessSeenAfterRefresh()
{
    fixture::Location loc;
    loc.addTaxpayers({"300|Cici|"});
    TTable t;
    fixture::point(t);
    t.Open();
    QCOMPARE(t.CurrentRow(), 0);
    QProcess helper;
    QCOMPARE(startHelper(helper, {"store", "100", "Ana"}), QString("stored"));
    helper.kill();
    helper.waitForFinished(5000);
    t.Refresh();
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.Fields(0)->AsString(), QString("300"));
    QCOMPARE(t.CurrentRow(), 1);
}

// An open list follows what other programs store without being asked: another process of
// ours through a view, then the sqlite3 shell. The current record stays where it was.
void TstSharing::openViewFollowsOtherProcesses()
{
    fixture::Location loc;
    loc.addTaxpayers({"300|Cici|"});
    TTable t;
    fixture::point(t);
    t.Open();
    QCOMPARE(t.RecordCount(), 1);
    QSignalSpy records(&t, &TTable::recordsChanged);

    QProcess helper;
    QCOMPARE(startHelper(helper, {"store", "100", "Ana"}), QString("stored"));
    helper.kill();
    helper.waitForFinished(5000);
    QTRY_VERIFY_WITH_TIMEOUT(!records.isEmpty(), 15000);
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(t.Fields(0)->AsString(), QString("300"));
    QCOMPARE(t.CurrentRow(), 1);

    records.clear();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {loc.path(), QStringLiteral("INSERT INTO tWajibPajak VALUES ('200', 'Budi', '5')")});
    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!records.isEmpty(), 15000);
    QCOMPARE(t.RecordCount(), 3);
    QCOMPARE(t.Fields(0)->AsString(), QString("300"));
    QCOMPARE(t.CurrentRow(), 2);
    QCOMPARE(fixture::viewRows(t), loc.taxpayersInOrder());
}

// "stored" is printed only after Post returned; the process is then killed at once, before
// any orderly close could checkpoint or flush anything.
void TstSharing::storedRecordSurvivesKill()
{
    fixture::Location loc;
    for (int i = 0; i < 3; ++i) {
        const QString npwp = QString::number(1000 + i);
        QProcess helper;
        QCOMPARE(startHelper(helper, {"store", npwp, "Tahan"}), QString("stored"));
        helper.kill(); // SIGKILL
        QVERIFY(helper.waitForFinished(5000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QCOMPARE(fixture::query(loc.path(), QString("SELECT NPWP FROM tWajibPajak WHERE NPWP = '%1'").arg(npwp)), QStringList(npwp));
    }
    TTable t;
    fixture::point(t);
    t.Open();
    QCOMPARE(t.RecordCount(), 3);
}

namespace {

QString keyOf(int n) { return QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0')); }

QStringList keysOf(TTable& t)
{
    QStringList keys;
    for (const QString& row : fixture::viewRows(t)) keys << row.section('|', 0, 0);
    return keys;
}

} // namespace

// Two views of one table in this process share its row order; stores through either, by
// another process and by a plain SQLite writer reach both without a second full reading,
// each keeping its own current record.
void TstSharing::sharedOrderFollowsViewsAndOtherProcesses()
{
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                       "INSERT INTO tWajibPajak SELECT printf('%016d', 10 * i), 'N' || i, '' FROM n"),
             QString());
    std::set<QString> model;
    for (int i = 1; i <= 3000; ++i) model.insert(keyOf(10 * i));

    TTable manage, list; // as Form5 and Form3
    fixture::openTaxpayers(manage);
    fixture::point(list);
    list.Open();
    auto store = [&](TTable& t, const QString& key) {
        t.Append();
        t.Fields(0)->setAsString(key);
        t.Post();
        model.insert(key);
    };
    store(manage, keyOf(1)); // gives the older file its change log
    QCOMPARE(list.RecordCount(), int(model.size()));
    list.MoveTo(1500);
    const QString listCurrent = list.Fields(0)->AsString();
    const quint64 fills = RowOrder::fillsBegun();

    for (int round = 0; round < 6; ++round) {
        const int base = 10 * (1 + 450 * round);
        store(manage, keyOf(base + 1));
        QCOMPARE(manage.CurrentRow(), int(std::distance(model.begin(), model.find(keyOf(base + 1)))));
        QProcess helper;
        QCOMPARE(startHelper(helper, {"store", keyOf(base + 2), "Lain"}), QString("stored"));
        helper.kill();
        helper.waitForFinished(5000);
        model.insert(keyOf(base + 2));
        QCOMPARE(fixture::exec(loc.path(), QString("DELETE FROM tWajibPajak WHERE NPWP = '%1'").arg(keyOf(base + 20))), QString());
        model.erase(keyOf(base + 20));

        list.Refresh();
        QCOMPARE(list.Fields(0)->AsString(), listCurrent);
        QCOMPARE(list.CurrentRow(), int(std::distance(model.begin(), model.find(listCurrent))));
        QCOMPARE(keysOf(list), QStringList(model.begin(), model.end()));
        manage.Refresh();
        QCOMPARE(manage.RecordCount(), int(model.size()));
    }
    QCOMPARE(keysOf(manage), QStringList(model.begin(), model.end()));
    QCOMPARE(RowOrder::fillsBegun(), fills);
}

// A location as init makes it follows a plain SQLite writer from its first store on: the
// change log is there before any view stored, so the order is not read again.
void TstSharing::freshTableFollowsOtherWriters()
{
    fixture::Location loc;
    loc.addTaxpayers({"20|B|", "40|D|"});
    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 2);
    list.Last();
    const quint64 fills = RowOrder::fillsBegun();
    loc.addTaxpayers({"10|A|", "30|C|"});
    QCOMPARE(fixture::exec(loc.path(), "DELETE FROM tWajibPajak WHERE NPWP = '20'"), QString());
    list.Refresh();
    QCOMPARE(keysOf(list), QStringList({"10", "30", "40"}));
    QCOMPARE(list.Fields(0)->AsString(), QString("40"));
    QCOMPARE(list.CurrentRow(), 2);
    QCOMPARE(RowOrder::fillsBegun(), fills);
}

// A table file made before the change log (as older programs, and tools other than
// `pajak-data init`, make them): opening writes nothing to it; another writer's change is taken in by reading the
// order again; the first store through a view gives the file its log, and from then on a
// plain SQLite writer's changes are followed without reading the order again.
void TstSharing::olderTableWithoutChangeLog()
{
    fixture::Location loc(false);
    for (const auto& def : schema::all())
        QCOMPARE(fixture::exec(loc.path(def.fileName), "PRAGMA journal_mode=WAL; " + schema::createStatement(def)), QString());
    loc.addTaxpayers({"20|B|", "40|D|"});
    const QString logObjects = "SELECT count(*) FROM sqlite_master WHERE name LIKE 'pajak_changes%'";
    TTable manage, list;
    fixture::openTaxpayers(manage);
    fixture::point(list);
    list.Open();
    QCOMPARE(list.RecordCount(), 2);
    list.Last();
    QCOMPARE(fixture::query(loc.path(), logObjects), QStringList("0"));

    loc.addTaxpayers({"10|A|"});
    quint64 fills = RowOrder::fillsBegun();
    list.Refresh();
    QCOMPARE(keysOf(list), QStringList({"10", "20", "40"}));
    QCOMPARE(list.Fields(0)->AsString(), QString("40"));
    QCOMPARE(list.CurrentRow(), 2);
    QCOMPARE(RowOrder::fillsBegun(), fills + 1);

    manage.Append();
    manage.Fields(0)->setAsString("30");
    manage.Post();
    QCOMPARE(fixture::query(loc.path(), logObjects), QStringList("4")); // the log and its three triggers
    QCOMPARE(fixture::query(loc.path(), "SELECT kind, k1 FROM pajak_changes"), QStringList("0|30"));
    list.Refresh();
    QCOMPARE(keysOf(list), QStringList({"10", "20", "30", "40"}));
    QCOMPARE(list.CurrentRow(), 3);

    // That refresh read the order again, now from the log's position: from here on the log
    // carries every change.
    fills = RowOrder::fillsBegun();
    QCOMPARE(fixture::exec(loc.path(), "INSERT INTO tWajibPajak VALUES ('35', 'E', ''); "
                                       "UPDATE tWajibPajak SET NPWP = '05' WHERE NPWP = '20'; "
                                       "DELETE FROM tWajibPajak WHERE NPWP = '10'"),
             QString());
    list.Refresh();
    manage.Refresh();
    QCOMPARE(keysOf(list), QStringList({"05", "30", "35", "40"}));
    QCOMPARE(list.CurrentRow(), 3);
    QCOMPARE(keysOf(manage), keysOf(list));
    QCOMPARE(RowOrder::fillsBegun(), fills);
}

// The owner empties the change log, or puts back an older one, while a list stands open:
// the log's numbers begin again below what the list has read, and then, with more stores,
// pass it. Either way the list reads its order again and counts every row.
void TstSharing::logEmptiedOrRewoundReadsOrderAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("storesAfter");
    QTest::newRow("emptied, fewer stores after") << "DELETE FROM pajak_changes" << 5;
    QTest::newRow("emptied, as many stores after") << "DELETE FROM pajak_changes" << 80;
    QTest::newRow("emptied, more stores after") << "DELETE FROM pajak_changes" << 120;
    QTest::newRow("rewound to an older log") << "DELETE FROM pajak_changes WHERE seq > 30" << 70;
    QTest::newRow("emptied, no store after") << "DELETE FROM pajak_changes" << 0;
}

void TstSharing::logEmptiedOrRewoundReadsOrderAgain()
{
    QFETCH(QString, change);
    QFETCH(int, storesAfter);
    fixture::Location loc;
    QStringList first;
    for (int i = 0; i < 80; ++i) first << QStringLiteral("%1|A|").arg(1000 + i);
    loc.addTaxpayers(first);
    TTable list;
    fixture::openTaxpayers(list);
    QCOMPARE(list.RecordCount(), 80);
    QCOMPARE(fixture::exec(loc.path(), change), QString());
    QStringList after;
    for (int i = 0; i < storesAfter; ++i) after << QStringLiteral("%1|B|").arg(5000 + i);
    if (!after.isEmpty()) loc.addTaxpayers(after);
    list.Refresh();
    QCOMPARE(list.RecordCount(), 80 + storesAfter);
    list.Last();
    QCOMPARE(list.CurrentRow(), 80 + storesAfter - 1);
    // And it follows the log from its new numbers on.
    loc.addTaxpayers({"9999|C|"});
    list.Refresh();
    QCOMPARE(list.RecordCount(), 81 + storesAfter);
}

QTEST_GUILESS_MAIN(TstSharing)
#include "tst_sharing.moc"
