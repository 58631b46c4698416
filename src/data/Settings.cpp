/*
 * Reads, stores and removes a data location's settings, kept as key and text pairs in an SQLite
 * file of their own. Each call resolves the alias to a path and opens a connection for itself
 * alone. Changes pass through transaction(), which makes the file and its table when they are
 * absent, while read() creates nothing. The same refusal() tests texts before they are stored and
 * after they are read, and failures surface as EDBEngineError.
 */
#include "data/Settings.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pajak::settings {

namespace {

// IF NOT EXISTS lets every transaction run this first. SQLite does not enforce VARCHAR lengths, so
// the limit on a value comes from refusal(). The widths here are literals and must be kept in step
// with definition().
const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS \"tSetting\" (\"Key\" VARCHAR(20) NOT NULL PRIMARY KEY, \"Value\" VARCHAR(200) NOT NULL)";

QString path(const QString& alias) { return QDir(aliases::resolve(alias)).filePath(fileName()); }

// Owns one SQLite handle and closes it on leaving scope. NOMUTEX leaves out SQLite's own locking,
// so a connection must stay with one thread at a time.
class Connection {
public:
    Connection(const QString& file, int flags)
        : file_(file)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("cannot be opened"));
        sqlite3_extended_result_codes(db_, 1);
        // A lock held elsewhere is retried for up to five seconds before a statement fails as
        // busy.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Connection() { sqlite3_close(db_); }

    [[noreturn]] void fail(const QString& what) const
    {
        // The handle is null when SQLite could not even allocate it; then the message goes without
        // a detail.
        const QString detail = db_ ? sql::errmsg(db_) : QString();
        throw EDBEngineError(QStringLiteral("Settings file %1 %2%3").arg(file_, what, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }
    void exec(const char* statement, const QString& what)
    {
        if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(what);
    }
    sqlite3* db() const { return db_; }

private:
    QString file_;
    sqlite3* db_ = nullptr;
};

// Runs `body` between BEGIN IMMEDIATE and COMMIT, rolling back when anything fails.
template <typename Body>
void transaction(const QString& alias, Body body)
{
    const QString file = path(alias);
    // The connection below opens without SQLITE_OPEN_CREATE, so the file has to exist by then. An
    // empty file is a valid empty database. Without O_EXCL, a file that another process makes in
    // between is simply opened.
    if (!QFileInfo::exists(file)) {
        // Created owner-only, as the tables are: the letterhead is the office's own.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw EDBEngineError(QStringLiteral("Settings file %1 cannot be created: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
    }
    Connection c(file, SQLITE_OPEN_READWRITE);
    // Must come before BEGIN, as SQLite does not change this setting inside a transaction.
    c.exec("PRAGMA synchronous=FULL", QStringLiteral("cannot be written"));
    // IMMEDIATE takes the write lock at once, so any wait for another writer happens here and not
    // halfway through the body.
    c.exec("BEGIN IMMEDIATE", QStringLiteral("cannot be written"));
    try {
        c.exec(kCreate, QStringLiteral("cannot be written"));
        body(c);
        c.exec("COMMIT", QStringLiteral("cannot be written"));
    } catch (...) {
        // Called directly and its result ignored: exec() would throw on failure and replace the
        // error being passed on.
        sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

QString fileName() { return QStringLiteral("tSetting.db"); }

const schema::TableDef& definition()
{
    // As kCreate makes it.
    static const schema::TableDef def{fileName(), {{QStringLiteral("Key"), 20}, {QStringLiteral("Value"), kMaxText}},
                                      QStringLiteral("Key")};
    return def;
}

// Returns the end of a sentence that callers put after the setting's name, or an empty string when
// the text is accepted. Length counts UTF-16 units, so a character beyond U+FFFF takes two of the
// kMaxText. Tabs and newlines are refused as control characters (0x09 and 0x0A are below 0x20).
QString refusal(const QString& text)
{
    if (text.size() > kMaxText)
        return QStringLiteral("is longer than %1 characters").arg(kMaxText);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return QStringLiteral("contains a control character");
        if ((u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069))
            return QStringLiteral("contains a bidirectional override");
    }
    return {};
}

QMap<QString, QString> read(const QString& alias)
{
    const QString file = path(alias);
    QMap<QString, QString> result;
    if (!QFileInfo::exists(file))
        return result;
    Connection c(file, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    // A missing table already shows when the statement is prepared, before any row is read.
    if (sqlite3_prepare_v2(c.db(), "SELECT \"Key\", \"Value\" FROM \"tSetting\"", -1, &st, nullptr) != SQLITE_OK) {
        // A file created but never given its table holds no settings.
        if (QString(sql::errmsg(c.db())).startsWith(QLatin1String("no such table")))
            return result;
        c.fail(QStringLiteral("cannot be read"));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        result.insert(sql::text(st, 0), sql::text(st, 1));
    sqlite3_finalize(st);
    // The loop ends on any code but a row; only SQLITE_DONE means that all were read, so a partial
    // result is never returned.
    if (rc != SQLITE_DONE)
        c.fail(QStringLiteral("cannot be read"));
    // Another program may have written the file, so stored texts are tested too. One refused value
    // fails the whole read.
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        const QString why = refusal(it.value());
        if (!why.isEmpty())
            throw EDBEngineError(QStringLiteral("Settings file %1: setting '%2' %3").arg(file, it.key(), why));
    }
    return result;
}

void write(const QString& alias, const QMap<QString, QString>& changes)
{
    // All texts are tested before the file is touched, so a refused one leaves nothing created or
    // changed.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString why = refusal(it.value());
        if (!why.isEmpty())
            throw EDBEngineError(QStringLiteral("The text of setting '%1' %2").arg(it.key(), why));
    }
    transaction(alias, [&](Connection& c) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c.db(), "INSERT OR REPLACE INTO \"tSetting\" (\"Key\", \"Value\") VALUES (?, ?)", -1, &st, nullptr) != SQLITE_OK)
            c.fail(QStringLiteral("cannot be written"));
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            sql::bindText(st, 1, it.key());
            sql::bindText(st, 2, it.value());
            if (sqlite3_step(st) != SQLITE_DONE) {
                // Finalized first because fail() throws; the connection still holds the message of
                // the failed step.
                sqlite3_finalize(st);
                c.fail(QStringLiteral("cannot be written"));
            }
            // A statement that has been stepped must be reset before new values can be bound for
            // the next round.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    });
}

void remove(const QString& alias, const QStringList& keys)
{
    // Without a file there is nothing to remove, and transaction() would create one.
    if (!QFileInfo::exists(path(alias)))
        return;
    transaction(alias, [&](Connection& c) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c.db(), "DELETE FROM \"tSetting\" WHERE \"Key\" = ?", -1, &st, nullptr) != SQLITE_OK)
            c.fail(QStringLiteral("cannot be written"));
        for (const QString& key : keys) {
            sql::bindText(st, 1, key);
            // A key that is not stored deletes no row and still ends in SQLITE_DONE, so it is no
            // error.
            if (sqlite3_step(st) != SQLITE_DONE) {
                sqlite3_finalize(st);
                c.fail(QStringLiteral("cannot be written"));
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    });
}

} // namespace pajak::settings
