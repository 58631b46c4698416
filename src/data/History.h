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
// Bulk commands (import, copy, upgrade) write one summary entry per table and command, kind
// 'B', that says what was done and to how many records: an entry per record would double the
// work of a load of millions, and such a command is one act of one person. npwp16 changes
// keys, which a record's trail follows: it writes an entry per changed record beside its
// summary. A key change is one entry under the new key that names the old (its key field's
// before and after), so that the trail (read()) follows the record.

#include "data/Schema.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pajak::history {

QString tableName();    // "pajak_history"
QString whoTable();     // "pajak_who"
QString whoSetting();   // "pajak.who"
QString readFunction(); // "pajak_history_read"
QString keyIndex();     // "pajak_history_key": (table, key, number), one record's chain after the other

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

// What an entry holds of a change, as SQL for an engine's trigger: an item for each field
// whose value differs between `oldRef` and `newRef` ("OLD", "NEW" or "NULL"), NULL for the
// others; each [field, before, after], or [field, null, null, 1] for a withheld field.
// `array` and `differs` are the engine's words for a JSON array and for "is distinct from".
QStringList changeItems(const schema::TableDef& def, const QString& oldRef, const QString& newRef, const QString& array,
                        const QString& differs);
// A field whose values stay out of the history: only that it changed (the users' Password).
bool withheld(const schema::TableDef& def, const schema::FieldDef& f);

// --- reading and checking -----------------------------------------------------------------

struct Query {
    QString table; // empty: both
    QString key;   // empty: every record
    QString since; // UTC ISO text; empty: from the start
    int limit = 0; // 0: all
};
// Newest first. With a key, the record's whole trail: at a key change (one entry under the
// new key that names the old) the entries made under the old key go on from there. Throws
// EDBEngineError when the location cannot be read.
QList<Entry> read(const QString& alias, const Query& q);
// Calls `each` newest first, for a long history.
void each(const QString& alias, const Query& q, const std::function<void(const Entry&)>& each);

struct ChainReport {
    bool present = false;
    qint64 entries = 0;
    qint64 unsealed = 0;
    std::optional<qint64> broken; // the first entry (by number) whose hash does not hold
};
// How a chain is verified: the entries given one record's chain after the other (by table,
// key, number), each with whether its key is NULL (a summary's) and whether it is sealed.
// An entry whose hash does not follow from the one before it, or a sealed one after an
// unsealed one of its record, breaks it.
class Chain {
public:
    void setPresent(bool present) { report_.present = present; }
    void add(const Entry& e, bool keyNull, bool sealed);
    const ChainReport& report() const { return report_; }

private:
    ChainReport report_;
    QString lastTable_, lastKey_, previous_;
    bool first_ = true, lastNull_ = false, pendingBefore_ = false;
};

// Shown to people: the field's before/after, the kind and the who, translated.
QString kindText(const QString& kind);
QString whoText(const Entry& e);

} // namespace pajak::history
