// A record reported stored survives a power cut at any moment. The disk is modelled by a VFS
// that keeps unsynced writes apart and throws them away at the cut (as the page cache is lost
// with the power, which killing a process does not do), at every write and sync of a store
// loop and around a checkpoint. Also: a commit that fails leaves nothing behind and the view
// goes on storing.

#include "Fixture.h"
#include "PowerCutVfs.h"

#include "data/Table.h"

#include <QTest>

#include <set>

using namespace pajak;
using fixture::errorOf;
using powercut::Disk;

namespace {

QString npwp(int i) { return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')); }

// Stores taxpayers first..first+count-1 through one view until a store fails, the power
// going at operation `cutAt` counted from after the view opened (0: no cut). Returns the
// NPWPs reported stored.
QStringList storeLoop(int first, int count, qint64 cutAt)
{
    QStringList stored;
    TTable t;
    fixture::openTaxpayers(t);
    if (cutAt > 0) Disk::cutAfter(cutAt);
    for (int i = first; i < first + count; ++i) {
        try {
            t.Append();
            t.Fields(0)->setAsString(npwp(i));
            t.Fields(1)->setAsString(QStringLiteral("Nama %1").arg(i));
            t.Post();
        } catch (const Exception&) {
            break;
        }
        stored << npwp(i);
    }
    return stored;
}

// After the restart: the file is sound, every record reported stored is there, and nothing
// is there that was never stored.
void verifyAfterRestart(const fixture::Location& loc, const QStringList& stored, int first, int count, const QString& where)
{
    const QStringList check = fixture::query(loc.path(), "PRAGMA integrity_check");
    QVERIFY2(check == QStringList("ok"), qPrintable(where + ": " + check.join("; ")));
    const QStringList rows = fixture::query(loc.path(), "SELECT NPWP FROM tWajibPajak ORDER BY NPWP");
    const std::set<QString> present(rows.begin(), rows.end());
    for (const QString& n : stored)
        QVERIFY2(present.count(n), qPrintable(QStringLiteral("%1: record %2 was reported stored and is gone (%3 of %4 there)")
                                                  .arg(where, n).arg(rows.size()).arg(stored.size())));
    for (const QString& n : rows) QVERIFY2(n >= npwp(first) && n < npwp(first + count), qPrintable(where + ": stray record " + n));
    // A view opens it again and can store.
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), int(rows.size()));
    t.Append();
    t.Fields(0)->setAsString("after");
    t.Post();
}

} // namespace

class TstDurability : public QObject {
    Q_OBJECT
private slots:
    void init() { TTable::setBusyTimeout(5000); }

    void storesSurvivePowerCut_data();
    void storesSurvivePowerCut();
    void checkpointSurvivesPowerCut();
    void failedCommitLeavesNothing_data();
    void failedCommitLeavesNothing();
};

void TstDurability::storesSurvivePowerCut_data()
{
    QTest::addColumn<bool>("keepSome");
    QTest::newRow("unsynced writes lost") << false;
    QTest::newRow("part of the unsynced writes kept") << true;
}

// The power goes at each write and sync of a loop of stores in turn, on a table that
// already holds records.
void TstDurability::storesSurvivePowerCut()
{
    QFETCH(bool, keepSome);
    constexpr int kStores = 12;
    Disk disk;
    qint64 total = 0;
    {
        fixture::Location loc;
        loc.addTaxpayers({"000000|Lama|1"});
        QCOMPARE(storeLoop(1, kStores, 0).size(), kStores);
        total = Disk::operations();
    }
    QVERIFY(total > kStores);
    for (qint64 cut = 1; cut <= total + 1; ++cut) {
        Disk::reset();
        fixture::Location loc;
        loc.addTaxpayers({"000000|Lama|1"});
        QStringList stored = storeLoop(1, kStores, cut);
        Disk::cut();
        Disk::restart(keepSome, quint32(cut));
        stored << "000000";
        verifyAfterRestart(loc, stored, 0, kStores + 1, QStringLiteral("cut at operation %1 of %2").arg(cut).arg(total));
        if (QTest::currentTestFailed()) return;
    }
}

// A longer loop, so that SQLite writes its journal back into the table file (a checkpoint)
// part-way; the power goes at each of those writes and syncs and next to them.
void TstDurability::checkpointSurvivesPowerCut()
{
    constexpr int kStores = 1400;
    Disk disk;
    std::vector<qint64> checkpoint;
    {
        fixture::Location loc;
        const qint64 before = Disk::operations();
        QCOMPARE(storeLoop(0, kStores, 0).size(), kStores);
        for (qint64 op : Disk::tableFileOperations())
            if (op > before) checkpoint.push_back(op - before);
    }
    QVERIFY2(!checkpoint.empty(), "the loop wrote nothing back into the table file: no checkpoint to cut into");
    std::set<qint64> cuts;
    for (qint64 op : checkpoint)
        for (qint64 d : {-2, -1, 0, 1, 2}) cuts.insert(std::max<qint64>(1, op + d));
    int round = 0;
    for (qint64 cut : cuts) {
        Disk::reset();
        fixture::Location loc;
        const QStringList stored = storeLoop(0, kStores, cut);
        Disk::cut();
        Disk::restart(++round % 2 == 0, quint32(cut));
        verifyAfterRestart(loc, stored, 0, kStores, QStringLiteral("cut at operation %1 (checkpoint)").arg(cut));
        if (QTest::currentTestFailed()) return;
    }
}

void TstDurability::failedCommitLeavesNothing_data()
{
    QTest::addColumn<bool>("sync");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");  // part of the error
    QTest::newRow("journal sync fails") << true << int(SQLITE_IOERR_FSYNC) << "input/output error";
    QTest::newRow("journal write finds the disk full") << false << int(SQLITE_FULL) << "Disk full";
    // SQLite keeps the transaction open after a commit answered busy: the store must end it.
    QTest::newRow("journal write answers busy") << false << int(SQLITE_BUSY) << "locked";
    QTest::newRow("journal sync answers busy") << true << int(SQLITE_BUSY) << "locked";
}

// The commit of a store fails: the store raises, nothing of the record is in the file, the
// view can cancel and store the next one, and another program can store meanwhile (no
// transaction left open holding the write lock).
void TstDurability::failedCommitLeavesNothing()
{
    QFETCH(bool, sync);
    QFETCH(int, code);
    QFETCH(QString, expected);
    Disk disk;
    fixture::Location loc;
    TTable::setBusyTimeout(200);
    TTable t;
    fixture::openTaxpayers(t);
    t.Append();
    t.Fields(0)->setAsString("1");
    t.Post();

    t.Append();
    t.Fields(0)->setAsString("2");
    Disk::failNext("-wal", sync, code);
    const QString error = errorOf([&] { t.Post(); });
    QVERIFY2(error.contains(expected), qPrintable(error));
    QCOMPARE(t.State(), TDataSetState::dsInsert);
    QCOMPARE(fixture::query(loc.path(), "SELECT NPWP FROM tWajibPajak ORDER BY NPWP"), QStringList("1"));

    QCOMPARE(fixture::exec(loc.path(), "INSERT INTO tWajibPajak VALUES ('9', 'Lain', '')"), QString());
    t.Cancel();
    t.Append();
    t.Fields(0)->setAsString("3");
    t.Post();
    QCOMPARE(fixture::query(loc.path(), "SELECT NPWP FROM tWajibPajak ORDER BY NPWP"), QStringList({"1", "3", "9"}));
    QCOMPARE(fixture::query(loc.path(), "PRAGMA integrity_check"), QStringList("ok"));
}

QTEST_GUILESS_MAIN(TstDurability)
#include "tst_durability.moc"
