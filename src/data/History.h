#pragma once
// The history of every record: one entry for each insert, update and removal of a record in
// the users' and the taxpayers' tables, whoever makes it, written by triggers so that no
// writer can go around it. Never pruned.
//
// An entry holds when (UTC), who, the table, the record's key, and each field that changed
// with its text before and after (the Password only as "changed", never its hash), as a JSON
// array of [field, before, after] or [field, null, null, 1] for a withheld field.
//
// Who. On table files, a one-row table "pajak_who" in the same file: this program fills it
// in its own write transaction before its write and empties it before the commit, so no
// other connection ever sees a row there. A trigger cannot call a function of this program
// (another program such as the sqlite3 shell would fail with "no such function") nor read a
// TEMP table, so this is what every writer survives: the entries of another program name no
// user (who is empty) and say so when shown. On the server: the transaction-local setting
// whoSetting(), and the server's session_user as the role.
//
// Nobody at a desk can rewrite it. Each entry is chained to the entry before it of the same
// record (table and key): hash = SHA-256 of the previous entry's hash and the entry's own
// columns (see canonical()). A per-record chain keeps the desks' commits apart on a server:
// the row lock that orders two stores of one record orders their entries too, and stores of
// different records never wait for each other. On a server the trigger seals each entry
// itself (sha256() in SQL); SQLite has no hash in plain SQL, so this program seals the
// entries it finds unsealed in each of its own write transactions, other programs' entries
// included, and `check` counts those not sealed yet. Triggers refuse an UPDATE and a DELETE
// of an entry (except the one sealing of an unsealed one); on the server desks' roles have
// no right on the table at all: the trigger function is SECURITY DEFINER, and they read it
// through readFunction().
//
// Bulk commands (import, copy, upgrade, npwp16) write one summary entry per table and
// command, kind 'B', that says what was done and to how many records: an entry per record
// would double the work of a load of millions, and such a command is one act of one person.

#include "data/Schema.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace pajak::pg {
class Connection;
}

namespace pajak::history {

QString tableName();    // "pajak_history"
QString whoTable();     // "pajak_who"
QString whoSetting();   // "pajak.who"
QString readFunction(); // "pajak_history_read"

struct FieldChange {
    QString field;
    QString before, after;
    bool withheld = false; // a Password: only that it changed
};

struct Entry {
    qint64 seq = 0;
    QString at;      // UTC, "2027-01-04T10:00:00.123Z"
    QString who;     // the program's user; empty when the writer named none
    QString role;    // the server's session_user; empty on table files
    QString table;   // "tUser"
    QString kind;    // "I" added, "U" changed, "D" removed, "B" a bulk command's summary
    QString key;     // the record's key; the summary's: empty
    QString changes; // JSON, as stored
    QString hash;    // empty while not sealed
    QList<FieldChange> fields() const;
    QDateTime when() const; // in UTC
};

// The text an entry's hash is made from, and the hash (hex SHA-256).
QByteArray canonical(const QString& previousHash, const Entry& e);
QString hashOf(const QString& previousHash, const Entry& e);

// --- table files ------------------------------------------------------------------------

// The statements that make the history of `def`'s table in its file, each "if not exists".
QString sqliteScript(const schema::TableDef& def);
// True when the file open as `db` (schema "main") holds the history with its triggers.
bool sqliteHas(sqlite3* db, const QString& schemaName = QStringLiteral("main"));
// The same as a statement giving one row, 1 or 0, for a store that asks before each write.
QString sqliteHasStatement(const QString& schemaName = QStringLiteral("main"));

// What this program does in each of its write transactions on a table file with history:
// enter() before its writes names who; seal() before the commit seals the unsealed
// entries and empties the name again. Return SQLite's result code.
class Writer {
public:
    // `schemaName`: the file's name on `db` ("main", or the name it was attached as).
    explicit Writer(sqlite3* db, const QString& schemaName = QStringLiteral("main"));
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // `bulk`: the rows of this transaction are summarised (summary()), not entered one by one.
    int enter(const QString& who, bool bulk = false);
    int summary(const QString& table, const QString& what, qint64 records);
    int seal();

private:
    struct Statements;
    sqlite3* db_;
    std::unique_ptr<Statements> s_;
    QString h_, w_; // the history and the who table, qualified
};

// --- the server -------------------------------------------------------------------------

// The statements that make what is missing of the history in the connection's current
// schema `schemaName` (owned by the role that runs them; desks get no right on the table).
QStringList serverStatements(pg::Connection& c, const QString& schemaName);
bool serverHas(pg::Connection& c);
// In a server transaction before its writes: who.
void serverEnter(pg::Connection& c, const QString& who);
// In a server transaction: a bulk command's summary entry.
void serverSummary(pg::Connection& c, const QString& table, const QString& what, qint64 records);

// --- reading and checking -----------------------------------------------------------------

struct Query {
    QString table; // empty: both
    QString key;   // empty: every record
    QString since; // UTC ISO text; empty: from the start
    int limit = 0; // 0: all
};
// Newest first. Throws EDBEngineError when the location cannot be read.
QList<Entry> read(const QString& alias, const Query& q);
// Calls `each` newest first, for a long history.
void each(const QString& alias, const Query& q, const std::function<void(const Entry&)>& each);

struct ChainReport {
    bool present = false;
    qint64 entries = 0;
    qint64 unsealed = 0;
    std::optional<qint64> broken; // the first entry (by number) whose hash does not hold
};
ChainReport sqliteVerify(sqlite3* db);
// The entries of `table`.
ChainReport serverVerify(pg::Connection& c, const QString& table);

// Shown to people: the field's before/after, the kind and the who, translated.
QString kindText(const QString& kind);
QString whoText(const Entry& e);

} // namespace pajak::history
