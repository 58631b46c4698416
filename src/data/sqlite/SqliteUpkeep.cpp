/*
 * Does the upkeep of one alias whose tables are SQLite files: openUpkeep() hands out an object
 * that passes checking, widening, history and index work on to this namespace's free functions and
 * does the rest here. The NPWP change keeps one connection and one write transaction from
 * construction to commit(); destroying it earlier rolls everything back. Sign-in's password
 * lookups run on a snapshot of the users file instead, while its failed attempts are counted in
 * the location's settings. Column widths come from what the files declare, so that a widened
 * location is measured against its own widths.
 */
#include "data/sqlite/SqliteUpkeep.h"

#include "data/Exception.h"
#include "data/Init.h"
#include "data/Rules.h"
#include "data/Session.h"
#include "data/Text.h"
#include "data/Widths.h"
#include "data/files/Causes.h"
#include "data/files/Leftovers.h"
#include "data/files/Snapshot.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/SqliteBulk.h"
#include "data/sqlite/SqliteHistory.h"
#include "data/sqlite/TableFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace pajak::sqlite {

// The widths the table file at `path` (holding `def`'s table) declares, over `w`: only the
// designed and the wide ones are a location's; any other is a fault check reports against
// the designed ones. Read immutably: no journal, index or lock file is made beside the file.
Widths declaredWidths(const QString& path, const schema::TableDef& def, Widths w)
{
    TableFile db(path, SQLITE_OPEN_READONLY, TableFile::Name::Immutable, -1);
    sql::Statement st;
    if (!db.isOpen() || st.prepare(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)")) != SQLITE_OK)
        throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(files::shortPath(path), db.error()));
    sql::bindText(st, 1, def.tableName());
    while (sqlite3_step(st) == SQLITE_ROW) w.takeDeclared(sql::text(st, 0), sql::declaredWidth(sql::text(st, 1)));
    // Comes after the loop because it depends on the final user name width. It replaces whatever
    // width the Password column itself declared.
    w.password = Widths::passwordFor(w.userName);
    return w;
}

schema::TableDef atDeclaredWidths(const QString& path, const schema::TableDef& def)
{
    // A file that cannot be read is left to the inspection, which names what is wrong with it.
    try {
        return rules::withWidths(def, declaredWidths(path, def, Widths::designed()));
    } catch (const EDBEngineError&) {
        return def;
    }
}

namespace {

// --- the NPWP change -----------------------------------------------------------------------

class FileRegister : public upkeep::NpwpRegister {
public:
    // Opens the taxpayers file, takes the write lock and prepares the two statements that holds()
    // and change() run again for each number. A failure at any step throws, so a constructed
    // object always has its transaction open.
    explicit FileRegister(const QString& alias)
    {
        const schema::TableDef& def = schema::taxpayers();
        path_ = files::tableFile(alias, aliases::resolve(alias), def.fileName);
        // An existing file only: the location's tables are never made here.
        file_ = std::make_unique<sqlite::TableFile>(path_, SQLITE_OPEN_READWRITE);
        // Taken before the open check, because fail() reads the error code and message through
        // this handle.
        db_ = file_->db();
        if (!file_->isOpen()) fail(text("Cannot open table file %1").arg(path_));
        // Has to come before BEGIN: SQLite does not let the synchronous level change inside a
        // transaction.
        exec("PRAGMA synchronous=FULL");
        // IMMEDIATE takes the write lock now and not at the first UPDATE. No other connection can
        // then store between a holds() answer and the change() that relies on it, and a busy file
        // is reported before any work is done.
        exec("BEGIN IMMEDIATE");
        open_ = true;
        // An entry per changed record, written by the trigger as for any key change (so that
        // the new NPWP's trail finds the record), and one for the whole change beside them.
        if (history::sqliteHas(db_)) {
            history_ = std::make_unique<history::Writer>(db_);
            if (history_->enter(session::who()) != SQLITE_OK) fail(text("Cannot store into table file %1").arg(path_));
        }
        const QString table = sql::quote(def.tableName()), npwp = sql::quote(QStringLiteral("NPWP"));
        // In both statements ?1 is the number to look for; ?2, in the update only, is the number
        // that takes its place.
        if (holds_.prepare(db_, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1").arg(table, npwp)) != SQLITE_OK
            || update_.prepare(db_, QStringLiteral("UPDATE %1 SET %2 = ?2 WHERE %2 = ?1").arg(table, npwp)) != SQLITE_OK)
            fail(text("Cannot read table file %1").arg(path_));
    }
    // The history writer and both statements go before the rollback, so that nothing prepared is
    // still in use on the connection when the transaction ends. After a successful commit() open_
    // is false and nothing is rolled back.
    ~FileRegister() override
    {
        history_.reset();
        holds_.finalize();
        update_.finalize();
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Gives 0 when the table has no NPWP column, since the query then returns no row.
    int npwpWidth() override
    {
        sql::Statement stmt;
        if (stmt.prepare(db_, QStringLiteral("SELECT type FROM pragma_table_info(?1) WHERE name = 'NPWP'")) != SQLITE_OK)
            fail(text("Cannot read table file %1").arg(path_));
        sql::bindText(stmt, 1, schema::taxpayers().tableName());
        return sqlite3_step(stmt) == SQLITE_ROW ? sql::declaredWidth(sql::text(stmt, 0)) : 0;
    }
    // Runs on the connection that makes the changes, so it sees them before they are committed:
    // once change("A", "B") has moved a record, holds("A") is false and holds("B") is true. The
    // guard resets the statement so that the next call can bind and step it again.
    bool holds(const QString& npwp) override
    {
        sql::ResetGuard guard(holds_);
        sql::bindText(holds_, 1, npwp);
        const int rc = sqlite3_step(holds_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(text("Cannot read table file %1").arg(path_));
        return rc == SQLITE_ROW;
    }
    void change(const QString& from, const QString& to) override
    {
        sql::ResetGuard guard(update_);
        sql::bindText(update_, 1, from);
        sql::bindText(update_, 2, to);
        if (sqlite3_step(update_) != SQLITE_DONE) fail(text("Cannot store into table file %1").arg(path_));
        // Counts the calls that succeeded; commit() writes the total into the history's summary
        // entry.
        ++changed_;
    }
    void commit() override
    {
        // The summary and the seal are written before COMMIT so that they stand or fall with the
        // changes they describe. If either fails, the exception leaves open_ set and the
        // destructor rolls back.
        if (history_
            && (history_->summary(schema::taxpayers().tableName(), pajak::text("npwp16: NPWP changed"), changed_) != SQLITE_OK
                || history_->seal() != SQLITE_OK))
            fail(text("Cannot store into table file %1").arg(path_));
        history_.reset();
        exec("COMMIT");
        // Cleared only once COMMIT has succeeded; after a failed one, such as on a full disk, the
        // destructor still rolls back.
        open_ = false;
    }

private:
    void exec(const char* statement)
    {
        if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) != SQLITE_OK) fail(text("Cannot store into table file %1").arg(path_));
    }
    // Call it straight after the statement that failed: code and message are read from the
    // connection, and a later call on it would replace them.
    [[noreturn]] void fail(const QString& what) const
    {
        // The mask reduces an extended result code to its primary one: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xff is 5, SQLITE_BUSY. A null handle means SQLite could not even
        // allocate the connection, hence SQLITE_NOMEM.
        const int rc = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_NOMEM;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw EDBEngineError(what + text(": the table is locked by another program"));
        if (rc == SQLITE_FULL) throw EDBEngineError(what + text(": disk full"));
        throw EDBEngineError(QStringLiteral("%1: %2").arg(what, db_ ? sql::errmsg(db_) : QStringLiteral("out of memory")));
    }

    QString path_;
    std::unique_ptr<sqlite::TableFile> file_;
    // Borrowed from file_, which owns the connection.
    sqlite3* db_ = nullptr;
    // True from BEGIN until COMMIT succeeds; tells the destructor whether there is a transaction
    // to undo.
    bool open_ = false;
    sql::Statement holds_, update_; // after db_: finalized first
    // Null when the table keeps no history; commit() then writes no summary.
    std::unique_ptr<history::Writer> history_;
    qint64 changed_ = 0;
};

// --- sign-in's lookup ----------------------------------------------------------------------

const char* const kCountUsers = "SELECT count(*),"
                                " coalesce(sum(CASE WHEN substr(\"Password\", 1, 7) = '$argon2' THEN 1 ELSE 0 END), 0),"
                                " coalesce(sum(CASE WHEN coalesce(\"Password\", '') = '' THEN 1 ELSE 0 END), 0)"
                                " FROM \"tUser\"";
const char* const kPasswordOf = "SELECT \"Password\" FROM \"tUser\" WHERE \"Username\" = ?1";

// The register's file read through a consistent private copy: the location gets nothing
// written into it, not even a reader's lock files.
class EmbeddedRegister {
public:
    explicit EmbeddedRegister(const QString& alias)
    {
        const schema::TableDef& def = schema::users();
        const QString path = files::tableFile(alias, aliases::resolve(alias), def.fileName);
        // Errors name the location's own file through this, not the snapshot that is actually
        // opened.
        shown_ = files::shortPath(path);
        snapshot_ = std::make_unique<files::Snapshot>(path);
        db_ = std::make_unique<TableFile>(snapshot_->path(), SQLITE_OPEN_READONLY, TableFile::Name::ReadOnly, -1);
        if (!db_->isOpen()) fail();
    }

    // Runs `sql` with `param` bound to ?1 when given; `row` sees each row.
    void each(const QString& sql, const QString* param, const std::function<void(sqlite3_stmt*)>& row)
    {
        sql::Statement st;
        if (st.prepare(*db_, sql) != SQLITE_OK) fail();
        if (param) sql::bindText(st, 1, *param);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        if (rc != SQLITE_DONE) fail();
    }

private:
    [[noreturn]] void fail() const
    {
        const QString why = db_ ? db_->error() : pajak::text("out of memory");
        throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(shown_, why));
    }

    QString shown_;
    std::unique_ptr<files::Snapshot> snapshot_; // removed after the connection closes
    std::unique_ptr<TableFile> db_;
};

// --- the location ----------------------------------------------------------------------------

class FileUpkeep : public upkeep::Upkeep {
public:
    explicit FileUpkeep(Alias location) : a_(std::move(location)) {}

    QString describe() const override { return a_.location; }

    using upkeep::Upkeep::init;
    void init(const upkeep::Say& say, const Widths& widths) override { init::embedded(a_.name, QString(), say, widths); }

    Widths widths() override
    {
        // One value is carried through all the tables, each file's declared widths being laid over
        // what the earlier ones gave.
        Widths w;
        for (const schema::TableDef& def : schema::all()) w = declaredWidths(files::tableFile(a_.name, directory(), def.fileName), def, w);
        return w;
    }

    QStringList checkLocation() override { return {}; }
    QList<schema::TableDef> checkedTables() override
    {
        // An alias that cannot be resolved is one error for the location, not one per table.
        const QString dir = directory();
        // At the location's own widths: a wide location's are what it should have.
        QList<schema::TableDef> defs;
        const Widths widths = widthsOf(a_.name);
        for (const schema::TableDef& def : schema::all()) defs << rules::withWidths(def, widths);
        // The letterhead settings too, once the office set any: the report cannot print without them.
        if (QFileInfo::exists(QDir(dir).filePath(schema::settings().fileName))) defs << schema::settings();
        return defs;
    }
    upkeep::TableReport check(const schema::TableDef& def) override { return sqlite::check(a_.name, directory(), def); }

    void history(const history::Query& q, const std::function<void(const history::Entry&)>& each, bool live) override
    {
        history::sqliteEach(a_.name, directory(), q, each, live);
    }

    QStringList widen() override { return sqlite::widen(directory(), widthsOf(a_.name)); }
    QStringList widenTo(const Widths& widths, const upkeep::Progress& progress) override
    {
        const QStringList done = sqlite::widenTo(directory(), widths, progress);
        // Comes after the files declare the new widths, so that a later widthsOf(), as in
        // checkedTables() and widen(), does not answer with the old ones.
        forgetWidths();
        return done;
    }
    QStringList addFindIndexes(const upkeep::Progress& progress) override { return sqlite::addFindIndexes(directory(), progress); }
    QStringList addHistory() override { return sqlite::addHistory(directory()); }
    QStringList bringUpToDate() override { return {}; }

    std::unique_ptr<upkeep::NpwpRegister> npwpRegister() override { return std::make_unique<FileRegister>(a_.name); }

    // Returns how many wrong attempts in a row `key` now has. A right one removes the entry and
    // returns 0.
    int signInTried(const QString& key, bool right) override
    {
        // One program at a time stores into a location of table files: read, then write.
        const QMap<QString, QString> stored = sqlite::readSettings(a_.name).values;
        if (right) {
            // Without an entry there is nothing to clear, so an ordinary sign-in does not write to
            // the settings.
            if (stored.contains(key)) sqlite::writeSettings(a_.name, {}, {key});
            return 0;
        }
        // The stored value is the count, a space and the time of the last attempt. From "2 <time>"
        // the first section is "2", giving 3; a missing or unreadable value converts to 0 and a
        // negative one is raised to 0, so both give 1.
        const int count = std::max(0, stored.value(key).section(QLatin1Char(' '), 0, 0).toInt()) + 1;
        sqlite::writeSettings(
            a_.name, {{key, QStringLiteral("%1 %2").arg(count).arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))}}, {});
        return count;
    }

    // `found` is not called at all when no user has that name.
    void storedPassword(const QString& username, const std::function<void(const char*, std::size_t)>& found) override
    {
        EmbeddedRegister reg(a_.name);
        reg.each(QString::fromLatin1(kPasswordOf), &username, [&](sqlite3_stmt* st) {
            // The text is asked for before its length, so that the length is that of the UTF-8
            // form. The bytes belong to SQLite and last only for the callback; a NULL password
            // arrives as a null pointer with length 0.
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            found(bytes, std::size_t(sqlite3_column_bytes(st, 0)));
        });
    }
    upkeep::PasswordCounts passwords() override
    {
        upkeep::PasswordCounts u;
        EmbeddedRegister reg(a_.name);
        // An aggregate without GROUP BY returns exactly one row, even for an empty table. There
        // the sums would be NULL, which the query's outer coalesce turns into 0.
        reg.each(QString::fromLatin1(kCountUsers), nullptr, [&](sqlite3_stmt* st) {
            u.total = sqlite3_column_int64(st, 0);
            u.hashed = sqlite3_column_int64(st, 1);
            u.empty = sqlite3_column_int64(st, 2);
        });
        return u;
    }
    std::optional<QString> setting(const QString& key) override
    {
        const QString file = QDir(directory()).filePath(schema::settings().fileName);
        // Checked first, so that a location without a settings file answers "not set" and not with
        // an open error.
        if (!QFileInfo::exists(file)) return std::nullopt;
        TableFile db(file, SQLITE_OPEN_READONLY);
        const auto fail = [&]() {
            throw EDBEngineError(
                pajak::text("Settings file %1 %2%3").arg(file, pajak::text("cannot be read"), QStringLiteral(": ") + db.error()));
        };
        if (!db.isOpen()) fail();
        sql::Statement st;
        if (st.prepare(db, QStringLiteral("SELECT \"Value\" FROM \"tSetting\" WHERE \"Key\" = ?1")) != SQLITE_OK) {
            // A file made but never given its table holds no settings.
            if (db.error().startsWith(QLatin1String("no such table"))) return std::nullopt;
            fail();
        }
        sql::bindText(st, 1, key);
        const int rc = sqlite3_step(st);
        std::optional<QString> value;
        // A row sets the optional even if its text is empty; only a missing key leaves it without
        // a value.
        if (rc == SQLITE_ROW) value = sql::text(st, 0);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
        return value;
    }

    QString tableDirectory(upkeep::FileJob) override { return directory(); }
    QStringList directories() override { return {a_.location}; }
    void recoverInterrupted() override
    {
        // Both steps below may have to change files in the directory, which a read-only medium
        // does not allow.
        if (files::onReadOnlyMedium(a_.location)) return;
        // Recovery runs before the journals are cleared away: a rollback journal is what SQLite
        // undoes a half-finished transaction with.
        sqlite::recoverInterrupted(a_.location);
        files::removeStaleJournals(a_.location);
    }

private:
    // Resolved anew at each call and not kept, so an alias that no longer resolves shows up at the
    // operation that needs it.
    QString directory() const { return aliases::resolve(a_.name); }

    Alias a_;
};

} // namespace

// The object keeps its own copy of the alias, so `location` need not outlive it.
std::unique_ptr<upkeep::Upkeep> openUpkeep(const Alias& location) { return std::make_unique<FileUpkeep>(location); }

} // namespace pajak::sqlite
