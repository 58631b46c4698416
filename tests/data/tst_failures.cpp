// The data location failing under an open view: removed, moved or replaced; a full disk; a
// read-only file system. A store is reported only when it is in the data location, and each
// error names its cause. The file system cases mount a small tmpfs and need root.

#include "Fixture.h"

#include "data/Table.h"

#include <QProcess>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pajak;
using fixture::errorOf;

namespace {

// A small tmpfs of the test's own, mounted on a directory inside `parent`.
class SmallDisk {
public:
    SmallDisk(const QString& parent, const QString& size)
    {
        dir_ = parent + QStringLiteral("/disk");
        QDir().mkpath(dir_);
        mounted_ = ::geteuid() == 0
                   && QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=" + size + ",mode=0700", "tmpfs", dir_}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {"-l", dir_});
    }
    bool mounted() const { return mounted_; }
    QString dir() const { return dir_; }
    bool remountReadOnly() { return QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", dir_}) == 0; }

    // Fills the disk with a file, leaving about `leave` bytes free.
    void fill(qint64 leave = 0)
    {
        const QByteArray path = QFile::encodeName(dir_ + QStringLiteral("/filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray block(4096, 'f');
        qint64 written = 0;
        while (::write(fd, block.constData(), size_t(block.size())) == block.size()) written += block.size();
        if (leave > 0) QCOMPARE(::ftruncate(fd, std::max<qint64>(0, written - leave)), 0);
        ::close(fd);
    }
    void unfill() { QFile::remove(dir_ + QStringLiteral("/filler")); }

private:
    QString dir_;
    bool mounted_ = false;
};

// Points alias ZR at a new location inside `dir` with both tables.
QString locationIn(const QString& dir)
{
    const QString location = dir + QStringLiteral("/ZR");
    QDir().mkpath(location);
    aliases::set(Alias{QStringLiteral("ZR"), QStringLiteral("sqlite"), location});
    for (const auto& def : schema::all()) schema::create(location, def);
    return location;
}

qint64 sizeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

void append(TTable& t, const QString& npwp)
{
    t.Append();
    t.Fields(0)->setAsString(npwp);
    t.Fields(1)->setAsString(QStringLiteral("Nama"));
    t.Post();
}

// A table file to move away while a connection commits into it, once: the moment between
// the commit's start and its end, which no other program can hit on purpose.
QByteArray g_moveAtCommit;

int moveAtCommit(void* db)
{
    const char* name = sqlite3_db_filename(static_cast<sqlite3*>(db), "main");
    if (!g_moveAtCommit.isEmpty() && name && g_moveAtCommit == name) {
        ::rename(name, (g_moveAtCommit + ".moved").constData());
        g_moveAtCommit.clear();
    }
    return 0; // go on with the commit
}

int hookEveryConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_commit_hook(db, moveAtCommit, db);
    return SQLITE_OK;
}

} // namespace

class TstFailures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(hookEveryConnection)); }
    void init() { TTable::setBusyTimeout(5000); }

    void storeIntoVanishedFile_data();
    void storeIntoVanishedFile();
    void fileMovedWhileCommitting();
    void fullDiskGivesJournalRoomBack();
    void openOnFullDisk();
    void openOnReadOnlyFileSystem();
    void longDirectoryShortenedInMessages();
};

void TstFailures::storeIntoVanishedFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("data location removed (rm -rf)") << "rm -rf";
    QTest::newRow("table file removed") << "rm";
    QTest::newRow("table file moved away") << "mv";
    QTest::newRow("table file replaced by rename") << "replace";
}

// Each store after the file went fails with a clear error instead of answering "stored"
// and vanishing; the record is in no file of the location.
void TstFailures::storeIntoVanishedFile()
{
    QFETCH(QString, how);
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    append(t, "1");
    if (how == "rm -rf") {
        QVERIFY(QDir(loc.dir).removeRecursively());
    } else if (how == "rm") {
        QVERIFY(QFile::remove(loc.path()));
    } else if (how == "mv") {
        QVERIFY(QFile::rename(loc.path(), loc.path() + ".old"));
    } else {
        const QString other = loc.tmp.filePath("other");
        QDir().mkpath(other);
        schema::create(other, schema::taxpayers());
        QCOMPARE(::rename(QFile::encodeName(other + "/tWajibPajak.db").constData(), QFile::encodeName(loc.path()).constData()), 0);
    }
    for (const char* npwp : {"2", "3"}) {
        QString kind;
        const QString error = errorOf([&] { append(t, npwp); }, &kind);
        QVERIFY2(error.contains("was removed, moved or replaced while open"), qPrintable(error));
        // Showing a window again keeps its view on the file it opened: only a new start helps.
        QVERIFY2(error.contains("close the program and start it again"), qPrintable(error));
        QCOMPARE(kind, QString("EDBEngineError"));
        t.Cancel();
    }
    if (how == "replace") {
        const QStringList rows = fixture::query(loc.path(), "SELECT NPWP FROM tWajibPajak");
        QVERIFY2(!rows.contains("2") && !rows.contains("3"), qPrintable(rows.join(',')));
    }
}

// A store that fails for lack of space gives back the room its journal holds: the journal
// is written back and truncated, and once some room is free again the next store succeeds.
// Moved away between the store's last look at its file and the end of its commit: the record
// went into the old file, so the store fails instead of answering "stored".
void TstFailures::fileMovedWhileCommitting()
{
    fixture::Location loc;
    TTable t;
    fixture::openTaxpayers(t);
    append(t, "1");
    g_moveAtCommit = QFile::encodeName(QFileInfo(loc.path()).canonicalFilePath());
    const QString err = errorOf([&] { append(t, "2"); });
    QVERIFY2(g_moveAtCommit.isEmpty(), "the commit hook did not run");
    QVERIFY2(err.contains(QStringLiteral("went into the old file")), qPrintable(err));
    QVERIFY(!QFile::exists(loc.path()));
}

void TstFailures::fullDiskGivesJournalRoomBack()
{
    QTemporaryDir tmp;
    SmallDisk disk(tmp.path(), "1m");
    if (!disk.mounted()) QSKIP("needs root to mount a small file system");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
    const QString location = locationIn(disk.dir());
    const QString table = location + "/tWajibPajak.db";
    // Room inside the table file for what follows, so that writing the journal back needs
    // none on the disk.
    // (As a bulk change: the record history keeps no entry per row of this room-making.)
    QCOMPARE(fixture::exec(table, "INSERT INTO pajak_who (id, bulk) VALUES (1, 1); "
                                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                  "INSERT INTO tWajibPajak SELECT 'x' || i, printf('%.15c', 'a'), '' FROM n; "
                                  "DELETE FROM tWajibPajak; DELETE FROM pajak_who; PRAGMA wal_checkpoint(TRUNCATE);"),
             QString());

    TTable t;
    fixture::openTaxpayers(t);
    // Each store writes the record, its change-log entry, its name-index entries and its
    // record-history entry.
    disk.fill(160 * 1024);
    QString error;
    int stored = 0;
    for (; stored < 1000 && error.isEmpty(); ++stored) error = errorOf([&] { append(t, QString::number(stored)); });
    QVERIFY2(error.startsWith("Disk full"), qPrintable(error));
    QVERIFY2(stored > 3, "the disk was full before the journal grew");
    QCOMPARE(sizeOf(table + "-wal"), 0);
    t.Cancel();
    // The room the journal gave back takes the next stores.
    append(t, "next");
    append(t, "after");
    disk.unfill();
    QCOMPARE(fixture::query(table, "SELECT count(*) FROM tWajibPajak"), QStringList(QString::number(stored - 1 + 2)));
    QCOMPARE(fixture::query(table, "PRAGMA integrity_check"), QStringList("ok"));
}

void TstFailures::openOnFullDisk()
{
    QTemporaryDir tmp;
    SmallDisk disk(tmp.path(), "512k");
    if (!disk.mounted()) QSKIP("needs root to mount a small file system");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
    const QString location = locationIn(disk.dir());
    disk.fill();
    TTable t;
    const QString error = errorOf([&] { fixture::openTaxpayers(t); });
    QCOMPARE(error, "Cannot open table file " + location + "/tWajibPajak.db: disk full");
}

void TstFailures::openOnReadOnlyFileSystem()
{
    QTemporaryDir tmp;
    SmallDisk disk(tmp.path(), "1m");
    if (!disk.mounted()) QSKIP("needs root to mount a small file system");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath("config")));
    const QString location = locationIn(disk.dir());
    QCOMPARE(fixture::exec(location + "/tWajibPajak.db", "INSERT INTO tWajibPajak VALUES ('1', 'Ana', '5')"), QString());
    QVERIFY(disk.remountReadOnly());
    // It opens for reading; a store is refused with the reason, and the record stays pending.
    TTable t;
    QCOMPARE(errorOf([&] { fixture::openTaxpayers(t); }), QString());
    QCOMPARE(fixture::viewRows(t), QStringList("1|Ana|5"));
    const QString error = errorOf([&] { append(t, "2"); });
    QCOMPARE(error, "Cannot store the record in table tWajibPajak.db: the data location " + location + " is on a read-only medium");
    QCOMPARE(t.State(), TDataSetState::dsInsert);
}

// A directory of a megabyte in the alias file gives a message of one short line.
void TstFailures::longDirectoryShortenedInMessages()
{
    fixture::Location loc;
    const QString directory = "/" + QString(1024 * 1024, 'd');
    aliases::set(Alias{"ZR", "sqlite", directory});
    TTable t;
    const QString error = errorOf([&] { fixture::openTaxpayers(t); });
    QVERIFY2(error.size() < 300, qPrintable(error.left(400)));
    QVERIFY2((error.startsWith("Directory /ddd") && error.contains(QChar(0x2026)) && error.endsWith("of alias 'ZR' does not exist"))
                 || error.contains("name is too long"),
             qPrintable(error));
    QVERIFY(!error.contains('\n'));
}

QTEST_GUILESS_MAIN(TstFailures)
#include "tst_failures.moc"
