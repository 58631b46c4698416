// A private copy of a table file (data/files/Snapshot.h) taken while another connection
// writes: whatever the writer does half-way through the copy, the copy is one state of the
// table, the one before the writer's work or the one after it.

#include "data/files/Snapshot.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

using namespace pajak;

namespace {

struct Db {
    sqlite3* p = nullptr;
    explicit Db(const QString& path, const char* uri = nullptr)
    {
        sqlite3_open_v2(uri ? uri : QFile::encodeName(path).constData(), &p, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr);
        sqlite3_busy_timeout(p, 2000);
    }
    ~Db() { sqlite3_close_v2(p); }
    void close()
    {
        sqlite3_close_v2(p);
        p = nullptr;
    }
    int exec(const char* sql) const { return sqlite3_exec(p, sql, nullptr, nullptr, nullptr); }
    QString text(const char* sql) const
    {
        sqlite3_stmt* st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(p, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
};

// What a writer does once the copy has read its first chunk of the table file.
enum class Midway { Commit, CheckpointAndStartAgain, LastConnectionCloses, RollbackModeCommit };

} // namespace

Q_DECLARE_METATYPE(Midway)

class TstSnapshot : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { files::Snapshot::setMidCopyHookForTests({}); }
    void oneStateWhateverTheWriterDoes_data();
    void oneStateWhateverTheWriterDoes();
    void inPlaceOnlyWhileNobodyWrites();
};

void TstSnapshot::oneStateWhateverTheWriterDoes_data()
{
    QTest::addColumn<Midway>("midway");
    QTest::addColumn<bool>("writerOpenBefore");
    QTest::newRow("a commit into the log") << Midway::Commit << true;
    // The log is written back, emptied and begun again: the copy of the table file is older
    // than the log's first frames.
    QTest::newRow("checkpoint, and the log begun again") << Midway::CheckpointAndStartAgain << true;
    // The only connection closes and writes its log back into the file being read.
    QTest::newRow("the last connection closes") << Midway::LastConnectionCloses << false;
    QTest::newRow("a commit in rollback mode") << Midway::RollbackModeCommit << true;
}

void TstSnapshot::oneStateWhateverTheWriterDoes()
{
    QFETCH(Midway, midway);
    QFETCH(bool, writerOpenBefore);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tWajibPajak.db"));
    const bool rollback = midway == Midway::RollbackModeCommit;
    {
        // Larger than a chunk of the copy, so that the writer's work lands in the middle of it.
        Db make(path);
        QCOMPARE(make.exec(rollback ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL"), SQLITE_OK);
        QCOMPARE(make.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, pad TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                           "INSERT INTO t SELECT i, 'A', randomblob(1000) FROM n"),
                 SQLITE_OK);
    }
    QVERIFY(QFileInfo(path).size() > 10 << 20);
    std::unique_ptr<Db> writer;
    if (writerOpenBefore) {
        writer = std::make_unique<Db>(path);
        QCOMPARE(writer->text("SELECT count(*) FROM t"), QStringLiteral("12000"));
    }
    int rc = -1;
    files::Snapshot::setMidCopyHookForTests([&] {
        if (!writer) writer = std::make_unique<Db>(path);
        if (rollback) sqlite3_busy_timeout(writer->p, 0);
        rc = writer->exec("UPDATE t SET v = 'B'");
        if (midway == Midway::CheckpointAndStartAgain && rc == SQLITE_OK) {
            rc = writer->exec("PRAGMA wal_checkpoint(TRUNCATE)");
            if (rc == SQLITE_OK) rc = writer->exec("INSERT INTO t VALUES (0, 'B', 'after')");
        }
        if (midway == Midway::LastConnectionCloses) writer->close();
    });
    const files::Snapshot copy(path);
    files::Snapshot::setMidCopyHookForTests({});
    if (rollback)
        QCOMPARE(rc, SQLITE_BUSY); // no writing into the file while it is copied
    else
        QCOMPARE(rc, SQLITE_OK);

    const QByteArray uri = "file:" + QFile::encodeName(copy.path()) + "?mode=ro";
    const Db read(copy.path(), uri.constData());
    QCOMPARE(read.text("PRAGMA integrity_check"), QStringLiteral("ok"));
    const QString values = read.text("SELECT group_concat(v) FROM (SELECT DISTINCT v FROM t)");
    QVERIFY2(values == QLatin1String("A") || values == QLatin1String("B"), qPrintable(values));
    QCOMPARE(read.text("SELECT count(*) FROM t WHERE id > 0"), QStringLiteral("12000"));
    if (read.text("SELECT count(*) FROM t WHERE id = 0") == QLatin1String("1")) QCOMPARE(values, QStringLiteral("B"));
    // The writer goes on once the copy is taken.
    if (rollback) {
        sqlite3_busy_timeout(writer->p, 2000);
        QCOMPARE(writer->exec("UPDATE t SET v = 'B'"), SQLITE_OK);
    }
}

// A file read in place is one nobody has open, and a program that opens it and stores
// meanwhile is noticed; nothing is made beside the file.
void TstSnapshot::inPlaceOnlyWhileNobodyWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tWajibPajak.db"));
    {
        Db make(path);
        QCOMPARE(make.exec("PRAGMA journal_mode=WAL; CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'A')"),
                 SQLITE_OK);
    }
    const QStringList alone = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(alone, QStringList{QStringLiteral("tWajibPajak.db")});
    {
        const files::InPlace still(path);
        QVERIFY(still.held());
        const QByteArray uri = "file:" + QFile::encodeName(path) + "?immutable=1";
        const Db read(path, uri.constData());
        QCOMPARE(read.text("SELECT v FROM t"), QStringLiteral("A"));
        QVERIFY(still.still());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), alone);
    {
        // A program opens the file and stores while it is read.
        const files::InPlace still(path);
        QVERIFY(still.held());
        Db writer(path);
        QCOMPARE(writer.exec("UPDATE t SET v = 'B'"), SQLITE_OK);
        QVERIFY(!still.still());
        // While it has the file open, the file is not read in place.
        const files::InPlace again(path);
        QVERIFY(!again.held());
    }
}

QTEST_GUILESS_MAIN(TstSnapshot)
#include "tst_snapshot.moc"
