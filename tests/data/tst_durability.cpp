// A record reported stored survives a power cut at any moment. The disk is modelled by a VFS
// that keeps unsynced writes apart and throws them away at the cut (as the page cache is lost
// with the power, which killing a process does not do), at every write and sync of a store
// loop and around a checkpoint. Also: a commit that fails leaves nothing behind and the view
// goes on storing.

#include "Fixture.h"
#include "PowerCutVfs.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Table.h"
#include "exchange/Import.h"
#include "location/Maintenance.h"
#include "location/Settings.h"

#include <QTest>

#include <functional>
#include <set>

int copyCommand(const QStringList& args);

using namespace pajak;
using fixture::errorOf;
using powercut::Disk;

namespace {

QString npwp(int i) { return QStringLiteral("%1").arg(i, 16, 10, QLatin1Char('0')); }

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
                                                  .arg(where, n)
                                                  .arg(rows.size())
                                                  .arg(stored.size())));
    for (const QString& n : rows) QVERIFY2(n >= npwp(first) && n < npwp(first + count), qPrintable(where + ": stray record " + n));
    // A view opens it again and can store.
    TTable t;
    fixture::openTaxpayers(t);
    QCOMPARE(t.RecordCount(), int(rows.size()));
    t.Append();
    t.Fields(0)->setAsString("after");
    t.Post();
}

// Rows from a list, as the old files give them to an import.
class ListSource : public bulk::RowSource {
public:
    explicit ListSource(QList<QStringList> rows) : rows_(std::move(rows)) {}
    QString origin() const override { return QStringLiteral("the list"); }
    qint64 count() const override { return rows_.size(); }
    bool next(QStringList& row) override
    {
        if (at_ >= rows_.size()) return false;
        row = rows_[at_++];
        return true;
    }

private:
    QList<QStringList> rows_;
    qsizetype at_ = 0;
};

// The rows of `sql` in the file at `path`, read as the next program to open it reads them:
// through a connection that may write, so that a transaction cut short is rolled back (or
// found committed) first. "<missing>" when there is no such file.
QStringList rowsAfter(const QString& path, const QString& sql)
{
    if (!QFile::exists(path)) return {QStringLiteral("<missing>")};
    sqlite3* db = nullptr;
    QStringList rows;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                cols << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
            rows << cols.join(QLatin1Char('|'));
        }
        if (rc != SQLITE_DONE) rows << QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    } else {
        rows << QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return rows;
}

// Everything a bulk command may change in the location, each file checked for soundness.
QStringList contentsOf(const fixture::Location& loc)
{
    QStringList out;
    for (const QString& file : {QStringLiteral("tUser.db"), QStringLiteral("tWajibPajak.db"), QStringLiteral("tSetting.db")}) {
        const QString table = file.section(QLatin1Char('.'), 0, 0);
        out << file + QStringLiteral(": ")
                   + rowsAfter(loc.path(file), QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table)).join(QStringLiteral("; "));
        const QStringList check = rowsAfter(loc.path(file), QStringLiteral("PRAGMA integrity_check"));
        if (check != QStringList("ok") && check != QStringList("<missing>"))
            out << file + QStringLiteral(" damaged: ") + check.join(QStringLiteral("; "));
    }
    return out;
}

QList<QStringList> taxpayerRows(int first, int count)
{
    QList<QStringList> rows;
    for (int i = first; i < first + count; ++i) rows << QStringList{npwp(i), QStringLiteral("Nama %1").arg(i), QString::number(i % 1000)};
    return rows;
}

void insertTaxpayers(const QString& path, int first, int count)
{
    QCOMPARE(fixture::exec(path, QStringLiteral(
                                     "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                     "INSERT INTO \"tWajibPajak\" SELECT substr('0000000000000000' || i, -16), 'Nama ' || i, i % 1000 FROM n")
                                     .arg(first)
                                     .arg(first + count - 1)),
             QString());
}

// Sets up the location for `command` as it is before; returns the command to run on it.
std::function<void()> prepare(const fixture::Location& loc, const QString& command)
{
    if (command == "import") {
        fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Lama', 'lama', '')");
        insertTaxpayers(loc.path(), 0, 1);
        return [] {
            ListSource users({{"Baru", "baru", ""}, {"Kedua", "kedua", ""}});
            ListSource taxpayers(taxpayerRows(1, 300));
            bulk::addRecords(QStringLiteral("ZR"), {{&schema::users(), &users}, {&schema::taxpayers(), &taxpayers}});
        };
    }
    if (command == "copy") {
        const QString from = loc.tmp.filePath(QStringLiteral("LAMA"));
        QDir().mkpath(from);
        for (const auto& def : schema::all()) schema::create(from, def);
        aliases::set(Alias{QStringLiteral("LAMA"), QStringLiteral("sqlite"), from});
        fixture::exec(QDir(from).filePath("tUser.db"), "INSERT INTO tUser VALUES ('Lama', 'lama', '')");
        insertTaxpayers(QDir(from).filePath("tWajibPajak.db"), 0, 300);
        return [] { copyCommand({QStringLiteral("LAMA"), QStringLiteral("ZR")}); };
    }
    // restore: a backup of users, taxpayers and settings, then other records and settings.
    fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Lama', 'lama', '')");
    insertTaxpayers(loc.path(), 0, 300);
    settings::write(QStringLiteral("ZR"), {{QStringLiteral("line1"), QStringLiteral("KANTOR LAMA")}});
    const QString backup = loc.tmp.filePath(QStringLiteral("backup"));
    maintenance::backup(QStringLiteral("ZR"), backup);
    fixture::exec(loc.path("tUser.db"), "DELETE FROM tUser; INSERT INTO tUser VALUES ('Baru', 'baru', '')");
    fixture::exec(loc.path(), "DELETE FROM tWajibPajak WHERE NPWP > '0000000000000100'");
    settings::write(QStringLiteral("ZR"), {{QStringLiteral("line1"), QStringLiteral("KANTOR BARU")}});
    return [backup] { maintenance::restore(QStringLiteral("ZR"), backup); };
}

// After the command, cut or not: each file sound, and the location as it was before or as
// the whole command leaves it, never part of each; nothing of the command's left beside the
// tables; and a view opens and stores there.
enum class Expected { BeforeOrAfter, Before, After };
void verifyWhole(const fixture::Location& loc, const QStringList& before, const QStringList& after, const QString& where, Expected expected)
{
    const QStringList now = contentsOf(loc);
    if (expected == Expected::Before) QVERIFY2(now == before, qPrintable(where + ": failed, yet changed:\n" + now.join('\n')));
    if (expected == Expected::After) QVERIFY2(now == after, qPrintable(where + ": succeeded, yet not whole:\n" + now.join('\n')));
    QVERIFY2(now == before || now == after, qPrintable(where + ": neither before nor after:\n" + now.join('\n')));
    {
        TTable t;
        fixture::openTaxpayers(t);
        t.Append();
        t.Fields(0)->setAsString("after");
        t.Post();
    }
    // A journal whose making survived the cut but not its first writes is never read again;
    // the next command removes it with the rest of what the cut one left.
    maintenance::removeLeftovers(QStringLiteral("ZR"));
    for (const QString& name : QDir(loc.dir).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!name.contains("-journal") && !name.contains("-mj") && !name.startsWith('.'),
                 qPrintable(where + ": left beside the tables: " + name));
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
    void bulkCommandsSurvivePowerCut_data();
    void bulkCommandsSurvivePowerCut();
    void bulkCommandsSurviveFullDisk_data();
    void bulkCommandsSurviveFullDisk() { bulkCommandsSurvivePowerCut(); }
};

namespace {
void bulkCommands(bool fullDisk)
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("fullDisk");
    for (const char* command : {"import", "copy", "restore"}) QTest::newRow(command) << QString(command) << fullDisk;
}
} // namespace

void TstDurability::bulkCommandsSurvivePowerCut_data() { bulkCommands(false); }
void TstDurability::bulkCommandsSurviveFullDisk_data() { bulkCommands(true); }

// Import, copy and restore change both tables (and the settings) in one transaction: the
// power goes at each write, sync and removal of the command in turn (or the disk is full from
// each write on that makes a file longer), and afterwards the location is as before or as
// after. A command that reported a failure changed nothing.
void TstDurability::bulkCommandsSurvivePowerCut()
{
    QFETCH(QString, command);
    QFETCH(bool, fullDisk);
    Disk disk;
    QStringList before, after;
    qint64 total = 0;
    {
        fixture::Location loc;
        const auto run = prepare(loc, command);
        before = contentsOf(loc);
        const qint64 start = Disk::operations(), grown = Disk::growingWrites();
        run();
        total = fullDisk ? Disk::growingWrites() - grown : Disk::operations() - start;
        after = contentsOf(loc);
    }
    QVERIFY2(before != after, qPrintable(before.join('\n')));
    QVERIFY(total > 4);
    for (qint64 at = fullDisk ? 0 : 1; at <= total; ++at) {
        Disk::reset();
        fixture::Location loc;
        const auto run = prepare(loc, command);
        const QString where
            = QStringLiteral("%1 with %2 at %3 of %4").arg(command, fullDisk ? "the disk full" : "the power cut").arg(at).arg(total);
        if (fullDisk)
            Disk::fullAfter(at);
        else
            Disk::cutAfter(at);
        QString error;
        try {
            run();
        } catch (const Exception& e) {
            error = e.message();
        }
        if (fullDisk) {
            Disk::notFull();
            // A full disk is said as such, and a failure changed nothing.
            if (!error.isEmpty()) QVERIFY2(error.contains("disk full", Qt::CaseInsensitive), qPrintable(where + ": " + error));
            verifyWhole(loc, before, after, where, error.isEmpty() ? Expected::After : Expected::Before);
        } else {
            Disk::cut();
            Disk::restart(at % 2 == 0, quint32(at));
            verifyWhole(loc, before, after, where, Expected::BeforeOrAfter);
        }
        if (QTest::currentTestFailed()) return;
    }
}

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
        loc.addTaxpayers({"0000000000000000|Lama|1"});
        QCOMPARE(storeLoop(1, kStores, 0).size(), kStores);
        total = Disk::operations();
    }
    QVERIFY(total > kStores);
    for (qint64 cut = 1; cut <= total + 1; ++cut) {
        Disk::reset();
        fixture::Location loc;
        loc.addTaxpayers({"0000000000000000|Lama|1"});
        QStringList stored = storeLoop(1, kStores, cut);
        Disk::cut();
        Disk::restart(keepSome, quint32(cut));
        stored << "0000000000000000";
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
    QTest::addColumn<QString>("expected"); // part of the error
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
