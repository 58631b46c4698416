// check, backup and restore of pajak-data, run as a program: check and backup leave every
// file of the location byte-identical, a journal left by a writer that died included; backup
// is consistent while a view stores; restore refuses while a table is open and refuses a
// damaged copy, and otherwise replaces both tables whole, without their old journals; the
// settings file goes with them when the location has one.

#include "Fixture.h"
#include "RunTool.h"

#include "data/Alias.h"
#include "data/Schema.h"
#include "data/Table.h"
#include "location/Settings.h"

#include <QTest>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace pajak;
using runtool::tool;

namespace {

// A program that stores `npwps` in the taxpayers' table and dies without closing it: the
// records stay in the journal beside the table, not yet written back into it.
void dieAfterStoring(const QString& table, const QStringList& npwps)
{
    QStringList values;
    for (const QString& n : npwps) values << QStringLiteral("('%1', 'Mati', '')").arg(n);
    const QByteArray path = QFile::encodeName(table);
    const QByteArray sql = QStringLiteral("PRAGMA journal_mode=WAL; INSERT INTO tWajibPajak VALUES %1;").arg(values.join(',')).toUtf8();
    const pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) ::_exit(1);
        ::_exit(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 2);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFile::exists(table + "-wal"));
    QVERIFY(QFileInfo(table + "-wal").size() > 0);
}

int mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void store(TTable& t, const QString& npwp)
{
    t.Append();
    t.Fields(0)->setAsString(npwp);
    t.Post();
}

} // namespace

class TstBackup : public QObject {
    Q_OBJECT
private slots:
    void readingCommandsChangeNothing_data();
    void readingCommandsChangeNothing();
    void backupWhileStoring();
    void restoreRoundTrip();
    void wideLocationRoundTrip();
    void restoreRefusedWhileOpen();
    void restoreSpeaksTheLocalesLanguage();
    void restoreRefusesDamagedCopy_data();
    void restoreRefusesDamagedCopy();
    void backupRefusesTheLocationItself();
    void readOnlyMediumOpensForReading();
    void initRefusesTooLongPath();
    void backupIntoTopOfMediumRefused();
    void backupRefusesWhatRestoreRefuses_data();
    void backupRefusesWhatRestoreRefuses();
    void backupReplacesOnlyAnEarlierBackup_data();
    void backupReplacesOnlyAnEarlierBackup();
    void settingsRoundTrip();
    void withoutSettings();
    void damagedSettingsNamed();
    void interruptedLeavesNoFile_data();
    void interruptedLeavesNoFile();
    void killedCommandsLeaveWholeFiles_data();
    void killedCommandsLeaveWholeFiles();
    void killedCheckLeavesNoCopy();
};

void TstBackup::readingCommandsChangeNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected"); // part of standard output
    QTest::newRow("check") << QStringList{"check"} << "tWajibPajak.db: 4 records, ok";
    // check-password is not among them: it keeps a user's wrong tries in the location.
    QTest::newRow("backup") << QStringList{"backup", "<backup>"} << "Backed up tWajibPajak.db (4 records)";
}

// A writer died with three records in its journal: the command sees them, and every file
// of the location (table, journal, wal-index) keeps its bytes and its modification time.
void TstBackup::readingCommandsChangeNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1"});
    dieAfterStoring(loc.path(), {"2", "3", "4"});
    const auto before = runtool::state(loc.dir);
    QVERIFY(before.contains("tWajibPajak.db-wal"));
    QVERIFY(before.contains("tWajibPajak.db-shm"));
    args.replaceInStrings("<backup>", loc.tmp.filePath("backup"));
    const runtool::Run r = tool(args, "x\n");
    if (args.first() != "check-password") QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(expected), qPrintable(r.out));
    QCOMPARE(runtool::state(loc.dir), before);
    if (args.first() == "backup")
        QCOMPARE(fixture::query(loc.tmp.filePath("backup/tWajibPajak.db"), "SELECT NPWP FROM tWajibPajak ORDER BY NPWP"),
                 QStringList({"1", "2", "3", "4"}));
}

// While a view stores record after record, the copy is one state of the table: sound, with
// the records stored up to some moment, in order.
void TstBackup::backupWhileStoring()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    for (int i = 0; i < 200; ++i) store(t, QStringLiteral("%1").arg(i, 5, 10, QChar('0')));
    QProcess p;
    const QString dir = loc.tmp.filePath("backup");
    p.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), {"backup", dir});
    QVERIFY(p.waitForStarted());
    int stored = 200;
    while (p.state() != QProcess::NotRunning && stored < 20000) {
        store(t, QStringLiteral("%1").arg(stored++, 5, 10, QChar('0')));
        p.waitForFinished(0);
    }
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QString copy = dir + "/tWajibPajak.db";
    QCOMPARE(fixture::query(copy, "PRAGMA integrity_check"), QStringList("ok"));
    const QStringList rows = fixture::query(copy, "SELECT NPWP FROM tWajibPajak ORDER BY NPWP");
    QVERIFY(rows.size() >= 200 && rows.size() <= stored);
    for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows[i], QStringLiteral("%1").arg(i, 5, 10, QChar('0')));
    QCOMPARE(mode(dir), 0700);
    QCOMPARE(mode(copy), 0600);
    QVERIFY(!QFile::exists(copy + "-wal"));
}

// Backed up, then changed (and a writer died with records in its journal): restore brings
// back the backed-up state exactly, with no journal of the old tables left beside them.
void TstBackup::restoreRoundTrip()
{
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1", "2|Budi|2"});
    QCOMPARE(fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Admin', 'admin', '')"), QString());
    const QString dir = loc.tmp.filePath("backup");
    QCOMPARE(tool({"backup", dir}).code, 0);

    loc.addTaxpayers({"3|Cici|3"});
    QCOMPARE(fixture::exec(loc.path("tUser.db"), "DELETE FROM tUser"), QString());
    dieAfterStoring(loc.path(), {"4", "5"});

    const runtool::Run r = tool({"restore", dir});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Restored tWajibPajak.db (2 records)"), qPrintable(r.out));
    // Nothing beside the tables: the journals of the killed writer and of the restore are gone.
    for (const char* f : {"tUser.db", "tWajibPajak.db"}) {
        QCOMPARE(mode(loc.path(f)), 0600);
        QVERIFY(!QFile::exists(loc.path(f) + "-wal"));
        QVERIFY(!QFile::exists(loc.path(f) + "-shm"));
    }
    QCOMPARE(QDir(loc.dir).entryList(QDir::Files | QDir::Hidden), QStringList({"tUser.db", "tWajibPajak.db"}));
    QCOMPARE(loc.taxpayersInOrder(), QStringList({"1|Ana|1", "2|Budi|2"}));
    QCOMPARE(fixture::query(loc.path("tUser.db"), "SELECT * FROM tUser"), QStringList("Admin|admin|"));
    QCOMPARE(tool({"check"}).code, 0);
    // The views store into what was restored.
    TTable t;
    fixture::openTaxpayers(t);
    store(t, "6");
    QCOMPARE(t.RecordCount(), 3);
}

// A widened location backs up and restores at its own widths: a full legal name and an
// amount in the billions come back whole, and check passes on what was restored.
void TstBackup::wideLocationRoundTrip()
{
    fixture::Location loc;
    QCOMPARE(fixture::widen(loc.dir), QString());
    const QString name = QStringLiteral("PT Bank Rakyat Indonesia (Persero) Tbk Kantor Cabang Jakarta");
    loc.addTaxpayers({"1|" + name + "|999999999999999"});
    const QString dir = loc.tmp.filePath("backup");
    const runtool::Run backedUp = tool({"backup", dir});
    QVERIFY2(backedUp.code == 0, qPrintable(backedUp.err));
    QCOMPARE(fixture::exec(loc.path(), "DELETE FROM tWajibPajak"), QString());

    const runtool::Run r = tool({"restore", dir});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1|" + name + "|999999999999999"));
    const runtool::Run checked = tool({"check"});
    QVERIFY2(checked.code == 0, qPrintable(checked.out + checked.err));
}

// A view open on a table (here in this test's process, as Pajak would hold it): restore
// refuses and changes nothing.
// Under an Indonesian locale backup and restore both say what they did in Indonesian.
void TstBackup::restoreSpeaksTheLocalesLanguage()
{
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1", "2|Budi|2"});
    const QString dir = loc.tmp.filePath("backup");
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LANG")};
    qputenv("LC_ALL", "");
    qputenv("LANG", "id_ID.UTF-8");
    const runtool::Run backup = tool({"backup", dir});
    const runtool::Run restore = tool({"restore", dir});
    qputenv("LC_ALL", saved[0]);
    qputenv("LANG", saved[1]);
    QVERIFY2(backup.code == 0, qPrintable(backup.err));
    QVERIFY2(backup.out.contains("tWajibPajak.db (2 data) dicadangkan ke "), qPrintable(backup.out));
    QVERIFY2(restore.code == 0, qPrintable(restore.err));
    QVERIFY2(restore.out.contains("tUser.db (0 data) dipulihkan dari ") && restore.out.contains("tWajibPajak.db (2 data) dipulihkan dari "),
             qPrintable(restore.out));
}

void TstBackup::restoreRefusedWhileOpen()
{
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1"});
    const QString dir = loc.tmp.filePath("backup");
    QCOMPARE(tool({"backup", dir}).code, 0);
    TTable t;
    fixture::openTaxpayers(t);
    store(t, "2");
    const auto before = runtool::state(loc.dir);
    const runtool::Run r = tool({"restore", dir});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains("tWajibPajak.db is open in a program"), qPrintable(r.err));
    QCOMPARE(runtool::state(loc.dir), before);
    store(t, "3");
    t.Close();
    QCOMPARE(tool({"restore", dir}).code, 0);
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1|Ana|1"));
}

void TstBackup::restoreRefusesDamagedCopy_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not a table file") << "tWajibPajak.db"
                                      << "garbage"
                                      << "is not a table file";
    QTest::newRow("missing") << "tWajibPajak.db"
                             << "missing"
                             << "has no tWajibPajak.db";
    QTest::newRow("other fields") << "tWajibPajak.db"
                                  << "fields"
                                  << "Field 'NPWP' not found";
    QTest::newRow("damaged pages") << "tWajibPajak.db"
                                   << "pages"
                                   << "damaged";
    QTest::newRow("settings not a table file") << "tSetting.db"
                                               << "garbage"
                                               << "is not a table file";
    QTest::newRow("settings of other fields") << "tSetting.db"
                                              << "fields"
                                              << "Field 'Key' not found";
}

void TstBackup::restoreRefusesDamagedCopy()
{
    QFETCH(QString, file);
    QFETCH(QString, damage);
    QFETCH(QString, expected);
    fixture::Location loc;
    QStringList many;
    for (int i = 0; i < 400; ++i) many << QStringLiteral("%1|Nama panjang %1|%1").arg(i);
    loc.addTaxpayers(many);
    settings::write(QStringLiteral("ZR"), {{QStringLiteral("line1"), QStringLiteral("KANTOR LAMA")}});
    const QString dir = loc.tmp.filePath("backup");
    QCOMPARE(tool({"backup", dir}).code, 0);
    const QString copy = dir + "/" + file;
    if (damage == "garbage") {
        QFile f(copy);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    } else if (damage == "missing") {
        QVERIFY(QFile::remove(copy));
    } else if (damage == "fields") {
        QVERIFY(QFile::remove(copy));
        const QString table = QFileInfo(file).completeBaseName();
        QCOMPARE(fixture::exec(copy, QStringLiteral("CREATE TABLE %1 (Nomor VARCHAR(16))").arg(table)), QString());
    } else {
        // The table's root page, past its header: whatever else the file holds.
        const int root = fixture::query(copy, "SELECT rootpage FROM sqlite_master WHERE name = 'tWajibPajak'").value(0).toInt();
        QVERIFY(root > 0);
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 5 * 4096);
        f.seek((root - 1) * 4096 + 16);
        f.write(QByteArray(4096 - 16, '\xff'));
    }
    const auto before = runtool::state(loc.dir);
    const runtool::Run r = tool({"restore", dir});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QCOMPARE(runtool::state(loc.dir), before);
}

void TstBackup::backupRefusesTheLocationItself()
{
    fixture::Location loc;
    const auto before = runtool::state(loc.dir);
    for (const QStringList& args : {QStringList{"backup", loc.dir}, QStringList{"backup", loc.dir + "/."}, QStringList{"restore", loc.dir}}) {
        const runtool::Run r = tool(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("data location itself"), qPrintable(r.err));
    }
    QCOMPARE(runtool::state(loc.dir), before);
    QCOMPARE(tool({"backup"}).code, 2);
    QCOMPARE(tool({"restore", "a", "b"}).code, 2);
}

void TstBackup::backupReplacesOnlyAnEarlierBackup_data()
{
    QTest::addColumn<QString>("there");    // what the directory holds before the backup
    QTest::addColumn<QString>("expected"); // part of the one error line; empty: backed up
    QTest::newRow("an earlier backup") << "backup"
                                       << "";
    QTest::newRow("an empty file of a table's name") << "empty"
                                                     << "";
    QTest::newRow("another alias's data location") << "alias"
                                                   << "is the data location of alias 'LAMA'";
    QTest::newRow("a text file of a table's name") << "text"
                                                   << "tUser.db there is not a table file";
    QTest::newRow("a stale settings file that is no table") << "settings"
                                                            << "tSetting.db there is not a table file";
    QTest::newRow("a table a program has open") << "open"
                                                << "tWajibPajak.db there is open in a program";
}

// A backup replaces the files of an earlier backup; anything else of a table's name in the
// directory (another location's live tables, a file that is no table) stays as it was and
// the backup is refused.
void TstBackup::backupReplacesOnlyAnEarlierBackup()
{
    QFETCH(QString, there);
    QFETCH(QString, expected);
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1"});
    const QString dir = loc.tmp.filePath("other");
    QVERIFY(QDir().mkpath(dir));
    if (there == "backup") QCOMPARE(tool({"backup", dir}).code, 0);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    if (there == "empty") put("tUser.db", {});
    if (there == "text") put("tUser.db", "Nama;Username\r\nAna;ana\r\n");
    if (there == "settings") put("tSetting.db", "line1=KANTOR\n");
    if (there == "alias" || there == "open") {
        for (const auto& def : schema::all()) schema::create(dir, def);
        QCOMPARE(fixture::exec(dir + "/tWajibPajak.db", "INSERT INTO \"tWajibPajak\" VALUES ('2', 'Lain', '2')"), QString());
    }
    if (there == "alias") aliases::set(Alias{QStringLiteral("LAMA"), QStringLiteral("sqlite"), dir});
    // Another program on that table, in WAL mode as the views hold one.
    sqlite3* other = nullptr;
    if (there == "open") {
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(dir + "/tWajibPajak.db").constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "PRAGMA journal_mode=WAL; SELECT count(*) FROM tWajibPajak", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const auto before = runtool::state(dir);
    const runtool::Run r = tool({"backup", dir});
    sqlite3_close_v2(other);
    if (expected.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(fixture::query(dir + "/tWajibPajak.db", "SELECT * FROM \"tWajibPajak\""), QStringList("1|Ana|1"));
        return;
    }
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY2(r.err.count('\n') == 1, qPrintable(r.err));
    if (there != "open") QCOMPARE(runtool::state(dir), before);
    if (there == "alias" || there == "open")
        QCOMPARE(fixture::query(dir + "/tWajibPajak.db", "SELECT * FROM \"tWajibPajak\""), QStringList("2|Lain|2"));
}

// The office's settings go with the tables: backed up owner-only, checked and put back by
// restore, without an old journal beside them.
void TstBackup::settingsRoundTrip()
{
    const QString alias = QStringLiteral("ZR");
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1"});
    settings::write(alias, {{QStringLiteral("line1"), QStringLiteral("KANTOR LAMA")}, {QStringLiteral("head"), QStringLiteral("Budi")}});
    const QString dir = loc.tmp.filePath("backup");
    runtool::Run r = tool({"backup", dir});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Backed up tSetting.db (2 settings)"), qPrintable(r.out));
    QCOMPARE(mode(dir + "/tSetting.db"), 0600);
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"tSetting.db", "tUser.db", "tWajibPajak.db"}));

    settings::write(alias, {{QStringLiteral("line1"), QStringLiteral("KANTOR BARU")}});
    settings::remove(alias, {QStringLiteral("head")});
    // A writer of the settings died mid-transaction: its journal must not survive the restore.
    QFile journal(loc.path("tSetting.db") + "-journal");
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.close();
    r = tool({"restore", dir});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Restored tSetting.db (2 settings)"), qPrintable(r.out));
    QCOMPARE(QDir(loc.dir).entryList(QDir::Files | QDir::Hidden), QStringList({"tSetting.db", "tUser.db", "tWajibPajak.db"}));
    const QMap<QString, QString> restored = settings::read(alias);
    QCOMPARE(restored.value("line1"), QStringLiteral("KANTOR LAMA"));
    QCOMPARE(restored.value("head"), QStringLiteral("Budi"));
    QCOMPARE(mode(loc.path("tSetting.db")), 0600);
    QCOMPARE(tool({"check"}).code, 0);

    // Restore refuses while the settings file is held, as it does for a table.
    // (The log and the wal-index are left out: the restored file is in WAL mode, and the last
    // connection of this process to close removes them.)
    const auto withoutIndex = [](const QString& state) {
        QStringList lines = state.split(QLatin1Char('\n'));
        lines.removeIf([](const QString& line) { return line.contains(QLatin1String("-shm")) || line.contains(QLatin1String("-wal")); });
        return lines;
    };
    const auto before = withoutIndex(runtool::state(loc.dir));
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(loc.path("tSetting.db")).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    r = tool({"restore", dir});
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("tSetting.db is open in a program"), qPrintable(r.err));
    QCOMPARE(withoutIndex(runtool::state(loc.dir)), before);
}

// A location without settings: its backup has none (an earlier backup's are removed from the
// directory), and a backup without them leaves the location's settings as they are.
void TstBackup::withoutSettings()
{
    const QString alias = QStringLiteral("ZR");
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1"});
    const QString dir = loc.tmp.filePath("backup");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(loc.path("tUser.db"), dir + "/tSetting.db")); // left by another backup
    runtool::Run r = tool({"backup", dir});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(!r.out.contains("Backed up tSetting.db"), qPrintable(r.out));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"tUser.db", "tWajibPajak.db"}));
    QCOMPARE(QDir(loc.dir).entryList(QDir::Files | QDir::Hidden).contains("tSetting.db"), false);

    settings::write(alias, {{QStringLiteral("line2"), QStringLiteral("DIREKTORAT")}});
    loc.addTaxpayers({"2|Budi|2"});
    r = tool({"restore", dir});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(!r.out.contains("tSetting.db"), qPrintable(r.out));
    QCOMPARE(loc.taxpayersInOrder(), QStringList("1|Ana|1"));
    QCOMPARE(settings::read(alias).value("line2"), QStringLiteral("DIREKTORAT"));

    // A settings file made but never given its table holds no settings: passed over.
    QVERIFY(QFile::remove(loc.path("tSetting.db")));
    QFile empty(loc.path("tSetting.db"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    r = tool({"backup", dir});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(!QFile::exists(dir + "/tSetting.db"));
}

// A settings file that is not a table file any more: check finds it (the report cannot print
// the letterhead without it), and backup names it rather than the copy it could not make.
void TstBackup::damagedSettingsNamed()
{
    fixture::Location loc;
    QCOMPARE(tool({"letterhead", "set", "line1", "KANTOR"}).code, 0);
    const QString backup = loc.tmp.filePath("backup");
    QCOMPARE(tool({"backup", backup}).code, 0);
    const QString earlier = runtool::state(backup);
    QFile f(loc.path(settings::fileName()));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QString expected = QStringLiteral("File %1 is not a table file").arg(loc.path(settings::fileName()));
    for (const QString& command : {QStringLiteral("check"), QStringLiteral("backup")}) {
        const runtool::Run r = tool(command == "check" ? QStringList{command} : QStringList{command, backup});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        QVERIFY2(r.err.count('\n') == 1, qPrintable(r.err));
    }
    QCOMPARE(runtool::state(backup), earlier);
    // An empty one holds no settings: nothing to find fault with.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.close();
    const runtool::Run r = tool({"check"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
}

void TstBackup::interruptedLeavesNoFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("backup over an earlier backup") << "backup";
    QTest::newRow("restore") << "restore";
    QTest::newRow("check") << "check";
}

// Ctrl-C half-way through a long command: no part of a copy is left in the backup or in the
// data location, no copy of a table in the temporary directory, and what was there before
// (an earlier backup, the location's tables) stays byte-identical.
void TstBackup::interruptedLeavesNoFile()
{
    QFETCH(QString, command);
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                                       "INSERT INTO \"tWajibPajak\" SELECT printf('%016d', i), 'Wajib Pajak ' || i, i % 1000 FROM n"),
             QString());
    const QString backup = loc.tmp.filePath("backup");
    QCOMPARE(tool({"backup", backup}).code, 0);
    loc.addTaxpayers({"9999999999999999|Baru|1"});
    QTemporaryDir tmp;
    const QString location = runtool::state(loc.dir), earlier = runtool::state(backup);

    const QString parts = loc.dir;
    const QStringList args = command == "check" ? QStringList{command} : QStringList{command, backup};
    const runtool::Interrupted r = runtool::interruptWhen(args, tmp.path(), [&] {
        if (command == "check") return !runtool::namesIn(tmp.path(), "pajak-data-*").isEmpty();
        // A restore writes into the tables in one transaction: interrupted inside it.
        if (command == "restore") return !runtool::namesIn(parts, "tWajibPajak.db-journal").isEmpty();
        // A backup is written into a new directory beside the earlier one.
        for (const QString& fresh : runtool::namesIn(loc.tmp.path(), ".backup.new-*"))
            if (!runtool::namesIn(loc.tmp.filePath(fresh), "tWajibPajak.db").isEmpty()) return true;
        return false;
    });
    QVERIFY2(r.beforeTheEnd, qPrintable("the command ended before it could be interrupted: " + r.err));
    QVERIFY2(r.bySignal, qPrintable(r.err));
    QCOMPARE(runtool::namesIn(tmp.path()), QStringList());
    if (command == "restore") {
        // Rolled back before the process ended: the records as they were, nothing beside.
        QCOMPARE(runtool::namesIn(loc.dir), QStringList({"tUser.db", "tWajibPajak.db"}));
        QCOMPARE(fixture::query(loc.path(), "SELECT count(*), max(NPWP) FROM tWajibPajak"), QStringList("300001|9999999999999999"));
        QCOMPARE(fixture::query(loc.path(), "PRAGMA integrity_check"), QStringList("ok"));
    } else {
        QCOMPARE(runtool::state(loc.dir), location);
    }
    QCOMPARE(runtool::state(backup), earlier);
    QCOMPARE(runtool::namesIn(loc.dir, ".*"), QStringList());
    QCOMPARE(runtool::namesIn(backup, ".*"), QStringList());
    QCOMPARE(runtool::namesIn(loc.tmp.path(), ".*"), QStringList());
}

void TstBackup::killedCommandsLeaveWholeFiles_data()
{
    QTest::addColumn<QString>("command");
    for (const char* command : {"backup", "restore", "copy", "export"}) QTest::newRow(command) << QString(command);
}

namespace {

// Each table file of `dir` as the next program to open it finds it (a transaction cut short
// rolled back first): its record count and greatest key; "-" for a file that is not there.
QString summary(const QString& dir)
{
    QStringList out;
    for (const char* file : {"tUser.db", "tWajibPajak.db", "tSetting.db"}) {
        const QString path = QDir(dir).filePath(file);
        if (!QFile::exists(path)) {
            out << "-";
            continue;
        }
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* stmt = nullptr;
        const QString table = QString(file).section('.', 0, 0);
        QString line = QStringLiteral("<unreadable>");
        if (sqlite3_prepare_v2(db,
                               QStringLiteral("SELECT count(*) || '|' || ifnull(max(\"%1\"), '') FROM \"%2\"")
                                   .arg(table == "tSetting" ? "Value"
                                        : table == "tUser"  ? "Username"
                                                            : "NPWP",
                                        table)
                                   .toUtf8()
                                   .constData(),
                               -1, &stmt, nullptr)
                == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
        out << line;
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

// SIGKILL at each flush and rename of a command in turn (as a crash ends it there, with the
// page cache kept): the files are whole, before or after, never mixed, and once the next
// command ran nothing of the killed one is left anywhere.
void TstBackup::killedCommandsLeaveWholeFiles()
{
    QFETCH(QString, command);
    bool finished = false;
    int k = 1;
    for (; !finished && k <= 120; ++k) {
        fixture::Location loc;
        QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                           "INSERT INTO \"tWajibPajak\" SELECT printf('%016d', i), 'Wajib Pajak ' || i, i % 1000 FROM n"),
                 QString());
        QCOMPARE(fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Admin', 'admin', '')"), QString());
        settings::write(QStringLiteral("ZR"), {{QStringLiteral("line1"), QStringLiteral("KANTOR LAMA")}});
        const QString backup = loc.tmp.filePath("backup");
        QCOMPARE(tool({"backup", backup}).code, 0);
        const QString earlier = summary(backup);
        loc.addTaxpayers({"9999999999999999|Baru|1"});
        QCOMPARE(fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Baru', 'baru', '')"), QString());
        settings::write(QStringLiteral("ZR"), {{QStringLiteral("line1"), QStringLiteral("KANTOR BARU")}});
        const QString location = summary(loc.dir), bytes = runtool::state(loc.dir);

        QStringList args{command, backup};
        QString copyTo;
        if (command == "copy") {
            copyTo = loc.tmp.filePath("BARU");
            QDir().mkpath(copyTo);
            for (const auto& def : schema::all()) schema::create(copyTo, def);
            aliases::set(Alias{QStringLiteral("BARU"), QStringLiteral("sqlite"), copyTo});
            args = QStringList{"copy", "ZR", "BARU"};
        }
        const QString exportTo = loc.tmp.filePath("out/wp.csv");
        if (command == "export") {
            QDir().mkpath(loc.tmp.filePath("out"));
            args = QStringList{"export", "tWajibPajak", exportTo};
        }
        if (command == "check") args = QStringList{"check"};
        const QString empty = copyTo.isEmpty() ? QString() : summary(copyTo);

        QTemporaryDir tmp;
        const runtool::Run r = runtool::killedAt(args, tmp.path(), k);
        finished = r.code != -2;
        if (finished) QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString where = QStringLiteral("%1 killed at flush or rename %2").arg(command).arg(k);

        // Whole: as before or as after.
        if (command == "backup") {
            QVERIFY2(QStringList({earlier, location}).contains(summary(backup)), qPrintable(where + ": " + summary(backup)));
            if (finished) QCOMPARE(summary(backup), location);
        } else if (command == "restore") {
            QVERIFY2(QStringList({location, earlier}).contains(summary(loc.dir)), qPrintable(where + ": " + summary(loc.dir)));
            if (finished) QCOMPARE(summary(loc.dir), earlier);
        } else if (command == "copy") {
            QVERIFY2(QStringList({empty, location.section(", ", 0, 1) + ", -"}).contains(summary(copyTo)),
                     qPrintable(where + ": " + summary(copyTo)));
        } else {
            QCOMPARE(runtool::state(loc.dir), bytes);
        }
        // The next command: it runs, and afterwards nothing of the killed one is left.
        // (what a killed backup or export left beside its place goes when one is written there again)
        if (command == "export" || command == "backup") QCOMPARE(runtool::killedAt(args, tmp.path(), 0).code, 0);
        // (a copy again: it commits, or it finds the first one committed and refuses)
        if (command == "copy") {
            const runtool::Run again = runtool::killedAt(args, tmp.path(), 0);
            QVERIFY2(again.code == 0 || again.err.contains("already holds records"), qPrintable(where + ": " + again.err));
            QCOMPARE(summary(copyTo), location.section(", ", 0, 1) + ", -");
        }
        const runtool::Run next = runtool::killedAt({"check"}, tmp.path(), 0);
        QVERIFY2(next.code == 0, qPrintable(where + ": " + next.err + next.out));
        QVERIFY2(runtool::namesIn(tmp.path()).isEmpty(), qPrintable(where + ": " + runtool::namesIn(tmp.path()).join(' ')));
        for (const QString& dir : {loc.dir, backup, copyTo, loc.tmp.filePath("out")}) {
            if (dir.isEmpty()) continue;
            const QStringList left = runtool::namesIn(dir, ".*") + runtool::namesIn(dir, "*-journal") + runtool::namesIn(dir, "*-mj*");
            QVERIFY2(left.isEmpty(), qPrintable(where + ": left in " + dir + ": " + left.join(' ')));
        }
        if (QTest::currentTestFailed()) return;
    }
    QVERIFY2(finished, "the command was still being killed after 120 flushes and renames");
    QVERIFY2(k > 2, "the command flushed nothing: no point to kill it at");
}

void TstBackup::backupRefusesWhatRestoreRefuses_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("change");  // what another program did to the table
    QTest::addColumn<QString>("problem"); // as check, backup and restore name it
    QTest::newRow("a field added") << "tUser.db"
                                   << "ALTER TABLE tUser ADD COLUMN Alamat VARCHAR(30)"
                                   << "tUser.db: has 4 fields, expected 3";
    QTest::newRow("Nama widened") << "tUser.db"
                                  << "CREATE TABLE t2 (Nama VARCHAR(20), Username VARCHAR(10) PRIMARY KEY, Password VARCHAR(10)); "
                                     "INSERT INTO t2 SELECT * FROM tUser; DROP TABLE tUser; ALTER TABLE t2 RENAME TO tUser"
                                  << "tUser.db: field 'Nama' has width 20, expected 15";
    QTest::newRow("settings without a key") << "tSetting.db"
                                            << "CREATE TABLE t2 (Key VARCHAR(20), Value VARCHAR(200)); INSERT INTO t2 SELECT * FROM tSetting; "
                                               "DROP TABLE tSetting; ALTER TABLE t2 RENAME TO tSetting"
                                            << "tSetting.db: primary key is (), expected (Key)";
}

// check flushes nothing, so it is killed once its private copy of a table (password hashes
// and all) is in the temporary directory: the next command removes that copy, and nothing
// else there.
void TstBackup::killedCheckLeavesNoCopy()
{
    fixture::Location loc;
    QCOMPARE(fixture::exec(loc.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
                                       "INSERT INTO \"tWajibPajak\" SELECT printf('%016d', i), 'Wajib Pajak ' || i, i % 1000 FROM n"),
             QString());
    QTemporaryDir tmp;
    // Someone else's files of a like name stay: another name, and a copy whose process runs.
    QVERIFY(QDir().mkpath(tmp.filePath("pajak-data-notes")));
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("pajak-data-%1-abcdef").arg(::getpid()))));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), {"check"});
    QVERIFY(p.waitForStarted());
    const QString mine = QStringLiteral("pajak-data-%1-*").arg(p.processId());
    while (p.state() == QProcess::Running && runtool::namesIn(tmp.path(), mine).isEmpty()) p.waitForFinished(1);
    QVERIFY2(p.state() == QProcess::Running, "check ended before its copy could be seen");
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished());
    QCOMPARE(runtool::namesIn(tmp.path(), mine).size(), 1);
    QCOMPARE(runtool::killedAt({"alias", "list"}, tmp.path(), 0).code, 0);
    QCOMPARE(runtool::namesIn(tmp.path()),
             QStringList({QStringLiteral("pajak-data-%1-abcdef").arg(::getpid()), QStringLiteral("pajak-data-notes")}));
}

// A table whose shape another program changed: backup refuses it before it writes anything,
// in the words restore refuses a backup holding it, and check names it.
void TstBackup::backupRefusesWhatRestoreRefuses()
{
    QFETCH(QString, file);
    QFETCH(QString, change);
    QFETCH(QString, problem);
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1"});
    QCOMPARE(fixture::exec(loc.path("tUser.db"), "INSERT INTO tUser VALUES ('Admin', 'admin', '')"), QString());
    settings::write(QStringLiteral("ZR"), {{QStringLiteral("line1"), QStringLiteral("KANTOR")}});
    const QString earlier = loc.tmp.filePath("earlier");
    QCOMPARE(tool({"backup", earlier}).code, 0);
    QCOMPARE(fixture::exec(loc.path(file), change), QString());

    const runtool::Run checked = tool({"check"});
    QVERIFY2(checked.code != 0 && checked.err.contains(problem), qPrintable(checked.out + checked.err));

    const QString fresh = loc.tmp.filePath("fresh");
    runtool::Run r = tool({"backup", fresh});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("Not backed up: " + problem), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(fresh));
    const QString before = runtool::state(earlier);
    r = tool({"backup", earlier});
    QCOMPARE(r.code, 1);
    QCOMPARE(runtool::state(earlier), before);
    QCOMPARE(runtool::namesIn(loc.tmp.path(), ".*"), QStringList());

    // A backup holding that table, made behind the tool's back, is refused by restore alike.
    QVERIFY(QFile::remove(QDir(earlier).filePath(file)));
    QCOMPARE(fixture::exec(loc.path(file), QStringLiteral("VACUUM INTO '%1'").arg(QDir(earlier).filePath(file))), QString());
    r = tool({"restore", earlier});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("Not restored: " + problem), qPrintable(r.err));
}

// A data location on a medium mounted read-only: check, export and the report read it, and
// a store through a view is refused with the reason. The medium is a tmpfs remounted
// read-only in a mount namespace of its own, so this needs root.
void TstBackup::readOnlyMediumOpensForReading()
{
    if (::geteuid() != 0) QSKIP("mounting a read-only medium needs root");
    fixture::Location loc(false);
    // No alias yet: init defines it, pointing at the medium.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(loc.tmp.filePath("fresh-config")));
    const QString medium = loc.tmp.filePath("medium");
    QDir().mkpath(medium);
    const QString bin = QStringLiteral(PAJAK_BIN_DIR);
    const QString script
        = QStringLiteral(
              "set -e; mount -t tmpfs -o size=4m tmpfs '%1'; '%2/pajak-data' init '%1/ZR' >/dev/null; "
              "sqlite3 '%1/ZR/tWajibPajak.db' \"INSERT INTO tWajibPajak VALUES ('1', 'Ana', '5')\"; mount -o remount,ro '%1'; "
              "'%2/pajak-data' check; '%2/pajak-data' export tWajibPajak '%3/out.csv'; QT_QPA_PLATFORM=offscreen '%2/pajak-data' report '%3/out.pdf'; "
              "'%2/table_helper' store 2 Budi || true")
              .arg(medium, bin, loc.tmp.path());
    QProcess p;
    p.start(QStringLiteral("unshare"), {"-m", "sh", "-c", script});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()), err = QString::fromLocal8Bit(p.readAllStandardError());
    if (p.exitCode() != 0 && err.contains("mount")) QSKIP(qPrintable("no read-only medium to be had here: " + err));
    QVERIFY2(p.exitCode() == 0, qPrintable(out + err));
    QVERIFY2(out.contains("tWajibPajak.db: 1 records, ok"), qPrintable(out));
    QCOMPARE(fixture::fileBytes(loc.tmp.filePath("out.csv")), QByteArray("NPWP,Nama Wajib Pajak,Jumlah Pajak\r\n1,Ana,5\r\n"));
    QVERIFY2(out.contains("out.pdf: 1 pages, 1 records"), qPrintable(out));
    QVERIFY2(out.contains("error: Cannot store the record in table tWajibPajak.db: the data location") && out.contains("read-only medium"),
             qPrintable(out));
}

// The top of a mounted medium cannot take a new backup's place by rename: refused with the
// way out, which works. (A tmpfs in a mount namespace of its own, so this needs root.)
void TstBackup::backupIntoTopOfMediumRefused()
{
    if (::geteuid() != 0) QSKIP("mounting a medium needs root");
    fixture::Location loc;
    loc.addTaxpayers({"1|Ana|1"});
    const QString medium = loc.tmp.filePath("stick");
    QDir().mkpath(medium);
    const QString script = QStringLiteral("mount -t tmpfs -o size=4m tmpfs '%1' || exit 3; '%2/pajak-data' backup '%1'; echo \"top=$?\"; "
                                          "'%2/pajak-data' backup '%1/pajak' && ls '%1/pajak'")
                               .arg(medium, QStringLiteral(PAJAK_BIN_DIR));
    QProcess p;
    p.start(QStringLiteral("unshare"), {"-m", "sh", "-c", script});
    QVERIFY(p.waitForFinished(60000));
    if (p.exitCode() == 3) QSKIP("no medium to be had here");
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()), err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(out.contains("top=1") && err.contains("is the top of a mounted medium") && err.contains(medium + "/pajak"),
             qPrintable(out + err));
    QVERIFY2(p.exitCode() == 0 && out.contains("tWajibPajak.db"), qPrintable(out + err));
}

// A location whose table files' paths would be longer than SQLite takes is refused at init,
// naming the limit, and nothing is made.
void TstBackup::initRefusesTooLongPath()
{
    fixture::Location loc(false);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(loc.tmp.filePath("fresh-config")));
    QString dir = loc.tmp.path();
    while (dir.size() < 520) dir += QStringLiteral("/") + QString(40, QLatin1Char('a'));
    const runtool::Run r = tool({"init", dir});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("is too long") && r.err.contains("at most 511"), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(dir));
}

QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
