// Several views and several programs on one table: what one stores, another sees after a
// refresh; a lock held elsewhere fails a store cleanly; a stored record survives a kill.

#include "Fixture.h"

#include "data/Table.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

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
    void storedRecordSurvivesKill();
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
    QCOMPARE(t.CurrentRow(), 1);  // the nearest row: where the record was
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
    t.Post();  // this view's own store is already in its list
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
    QCOMPARE(t.RecordCount(), 0);  // reading goes on while the lock is held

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

// "stored" is printed only after Post returned; the process is then killed at once, before
// any orderly close could checkpoint or flush anything.
void TstSharing::storedRecordSurvivesKill()
{
    fixture::Location loc;
    for (int i = 0; i < 3; ++i) {
        const QString npwp = QString::number(1000 + i);
        QProcess helper;
        QCOMPARE(startHelper(helper, {"store", npwp, "Tahan"}), QString("stored"));
        helper.kill();  // SIGKILL
        QVERIFY(helper.waitForFinished(5000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QCOMPARE(fixture::query(loc.path(), QString("SELECT NPWP FROM tWajibPajak WHERE NPWP = '%1'").arg(npwp)),
                 QStringList(npwp));
    }
    TTable t;
    fixture::point(t);
    t.Open();
    QCOMPARE(t.RecordCount(), 3);
}

QTEST_GUILESS_MAIN(TstSharing)
#include "tst_sharing.moc"
