#include "data/sqlite/Exclusive.h"

#include "data/Exception.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/LocationLock.h"
#include "data/sqlite/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <csignal>

namespace pajak::sqlite {

namespace {

// A Ctrl-C (or a kill asking politely) while the transaction runs: the running statement is
// interrupted, the transaction rolled back and the files put back in WAL mode, and then the
// signal ends the process as it would have. Only a signal that cannot be caught (or a power
// cut) leaves hot journals, which the next opener rolls back.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<sqlite3*> g_running{nullptr};
volatile sig_atomic_t g_caught = 0;
struct sigaction g_before[3];

void interrupted(int signal)
{
    g_caught = signal;
    if (sqlite3* db = g_running.load()) sqlite3_interrupt(db);
}

// An SQLite URI for `path` that opens an existing file only, never creating one.
QByteArray uri(const QString& path, const char* mode)
{
    return "file:" + QUrl::toPercentEncoding(QDir::cleanPath(path), "/") + "?mode=" + mode;
}

QString heldElsewhere(const QString& path)
{
    return text("Table file %1 is open in a program (Pajak or another); close it first").arg(files::shortPath(path));
}

} // namespace

ExclusiveTransaction::ExclusiveTransaction(const QStringList& paths) : paths_(paths)
{
    try {
        open();
    } catch (...) {
        close();
        throw;
    }
}

void ExclusiveTransaction::open()
{
    const QStringList& paths = paths_;
    // Names the file a program holds, at once, before SQLite would wait for it.
    {
        const files::LocationLock probe(paths);
    }

    const QString first = paths.value(0);
    int rc = sqlite3_open_v2(uri(first, "rw").constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) fail(rc, text("Cannot open table file %1").arg(files::shortPath(first)));
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, TTable::busyTimeout());
    // Every file, the ones attached later too, keeps its lock from the first read to the
    // close: no program opens one between the switch of the journal and the commit.
    exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), text("Cannot open table file %1").arg(files::shortPath(first)));
    for (int i = 1; i < paths.size(); ++i) {
        sql::Statement attach;
        rc = attach.prepare(db_, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(sql::quote(schema(i))));
        if (rc == SQLITE_OK) {
            const QByteArray u = uri(paths[i], "rw");
            sqlite3_bind_text(attach, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(attach);
        }
        if (rc != SQLITE_DONE) fail(rc, text("Cannot open table file %1").arg(files::shortPath(paths[i])));
    }
    // The first read takes each file's lock: from here no program stores there until the
    // close (in WAL mode none reads either), and nothing in the files has changed yet.
    for (int i = 0; i < paths.size(); ++i) {
        sql::Statement read;
        rc = read.prepare(db_, QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(sql::quote(schema(i))));
        if (rc == SQLITE_OK) rc = sqlite3_step(read);
        if ((rc & 0xff) == SQLITE_BUSY) throw EDBEngineError(heldElsewhere(paths[i]));
        if (rc != SQLITE_ROW) fail(rc, text("Cannot open table file %1").arg(files::shortPath(paths[i])));
    }
}

ExclusiveTransaction::~ExclusiveTransaction() { close(); }

void ExclusiveTransaction::close()
{
    if (!db_) return;
    rollback();
    // Back to WAL, so that views store beside readers again; a view switches a file that
    // stayed in the rollback journal (after a kill here) itself.
    for (int i = 0; switched_ && i < paths_.size(); ++i)
        sqlite3_exec(db_, QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(sql::quote(schema(i))).toUtf8().constData(), nullptr, nullptr,
                     nullptr);
    // The wal-index a program left (killed while it had the file open) is stale: while this
    // connection holds the files no program uses one, and the first to open it after makes
    // it again.
    for (int i = 0; held_ && i < paths_.size(); ++i) QFile::remove(paths_[i] + QStringLiteral("-shm"));
    sqlite3_close_v2(db_);
    db_ = nullptr;
    releaseSignals();
}

void ExclusiveTransaction::catchSignals()
{
    if (catching_) return;
    g_caught = 0;
    g_running.store(db_);
    struct sigaction action {};
    action.sa_handler = interrupted;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(kEndingSignals[i], nullptr, &g_before[i]);
        // An ignored signal stays ignored (a command started with nohup).
        if (g_before[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
    catching_ = true;
}

void ExclusiveTransaction::releaseSignals()
{
    if (!catching_) return;
    catching_ = false;
    g_running.store(nullptr);
    for (int i = 0; i < 3; ++i) ::sigaction(kEndingSignals[i], &g_before[i], nullptr);
    // Everything is as it was (or committed): now the signal ends the process, through the
    // handler it had before (which removes the private copies).
    if (const int signal = g_caught; signal != 0) {
        g_caught = 0;
        ::raise(signal);
    }
}

QString ExclusiveTransaction::schema(int i) const { return i == 0 ? QStringLiteral("main") : QStringLiteral("f%1").arg(i); }

void ExclusiveTransaction::attachReadOnly(const QString& path, const QString& name)
{
    sql::Statement attach;
    int rc = attach.prepare(db_, QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(sql::quote(name)));
    if (rc == SQLITE_OK) {
        const QByteArray u = uri(path, "ro");
        sqlite3_bind_text(attach, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(attach);
    }
    if (rc != SQLITE_DONE) fail(rc, text("Cannot open %1").arg(files::shortPath(path)));
}

void ExclusiveTransaction::begin()
{
    // A rollback journal for the transaction's time: with it, SQLite's super-journal commits
    // the files together; in WAL mode each would commit alone.
    catchSignals();
    switched_ = true;
    for (int i = 0; i < paths_.size(); ++i) {
        const QString what = text("Cannot write table file %1").arg(files::shortPath(paths_[i]));
        sql::Statement mode;
        int rc = mode.prepare(db_, QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(sql::quote(schema(i))));
        if (rc == SQLITE_OK) rc = sqlite3_step(mode);
        if ((rc & 0xff) == SQLITE_BUSY) throw EDBEngineError(heldElsewhere(paths_[i]));
        if (rc != SQLITE_ROW) fail(rc, what);
        // SQLite keeps WAL when it cannot leave it.
        if (sql::text(mode, 0).compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) throw EDBEngineError(heldElsewhere(paths_[i]));
        exec(QStringLiteral("PRAGMA %1.synchronous=FULL").arg(sql::quote(schema(i))), what);
    }
    // Every file's write lock now, before the first record.
    const int rc = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_BUSY) throw EDBEngineError(heldElsewhere(paths_.value(0)));
    if (rc != SQLITE_OK) fail(rc, text("Cannot begin storing"));
    // Held exclusively from here to the close: no other connection has any file open.
    held_ = true;
}

void ExclusiveTransaction::commit()
{
    // A signal that came between two statements ends the transaction here, undone.
    if (g_caught != 0) {
        rollback();
        throw EDBEngineError(text("Interrupted; nothing was changed"));
    }
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    // A commit that failed is undone whole: with the super-journal, no file keeps its part.
    const int code = rc;
    rollback();
    removeOrphanedSuperJournals();
    fail(code, text("Cannot store the records"));
}

void ExclusiveTransaction::removeOrphanedSuperJournals()
{
    // SQLite leaves the super-journal of a commit that failed after it was written (a full
    // disk at a file's own journal); once rolled back, no journal names it any more. No other
    // program commits here while the files are held.
    if (!held_ || active()) return;
    const QFileInfo main(paths_.value(0));
    const QDir dir = main.absoluteDir();
    for (const QString& name : dir.entryList({main.fileName() + QStringLiteral("-mj*")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

void ExclusiveTransaction::rollback()
{
    if (active()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void ExclusiveTransaction::exec(const QString& statement, const QString& what) const
{
    const int rc = sqlite3_exec(db_, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc, what);
}

void ExclusiveTransaction::fail(int rc, const QString& what) const
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: throw EDBEngineError(text("%1: the table is locked by another program").arg(what));
    case SQLITE_FULL: throw EDBEngineError(text("%1: disk full").arg(what));
    default: throw EDBEngineError(QStringLiteral("%1: %2").arg(what, db_ ? sql::errmsg(db_) : text("out of memory")));
    }
}

} // namespace pajak::sqlite
