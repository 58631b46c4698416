#pragma once
// The store's bulk work, one interface over both engines: reading a whole table in key order
// from one consistent snapshot, writing many rows into a location's tables in one
// transaction, and the location's settings table. Export, import, copy and the settings use
// it and never ask which engine holds the location; the embedded side is the embedded
// driver's SqliteBulk, the server's is the server driver's PgBulk.

#include "data/Exception.h"
#include "data/Schema.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pajak::bulk {

// --- reading ---------------------------------------------------------------------------------

// One table's records in key order, as read when they were asked for (see Reader).
class TableRows {
public:
    virtual ~TableRows() = default;
    // The next record's texts (UTF-8, the fields asked for in their order); false after the
    // last. A stored text that is not UTF-8 comes as the views read it (U+FFFD).
    virtual bool next(QList<QByteArray>& texts) = 0;
    // How many records there are, of the same moment as the rows; -1 until known (at the
    // latest after the first next()).
    virtual qint64 total() const = 0;
};

// Reads a location's tables without writing anything there: on a server every table from
// one snapshot, a table file from a private copy of one moment. Memory stays flat however
// large the table.
class Reader {
public:
    virtual ~Reader() = default;
    // The records of `def` with `fields`, which must be there and be text, as a view opening
    // the table requires. One table's rows at a time.
    virtual std::unique_ptr<TableRows> rows(const schema::TableDef& def, const QList<schema::FieldDef>& fields) = 0;
};

// `what` names the reading in a server's errors ("the export of tUser"). Throws
// EDBEngineError.
std::unique_ptr<Reader> openReader(const QString& alias, const QString& what);

// The table of `def` in the location of `alias` as messages name it: its file's name in a
// directory of table files ("tWajibPajak.db"), the table's own on a server ("tWajibPajak").
// The file's name when the alias cannot be read (its own error comes from what is done next).
QString tableShown(const QString& alias, const schema::TableDef& def);

// --- writing ---------------------------------------------------------------------------------

// What a writer would not store; whoever gave the rows says why in its own words. Its
// message is the engine's own, for a refusal the caller has no words for.
class Refused : public EDBEngineError {
public:
    enum Kind {
        KeyThere, // the key is in the table already
        KeyTwice, // the key was given twice
        TooWide,  // a text does not fit its field (a server checks that)
        Denied,   // the location's role may not add records
        Locked,   // another desk holds the table
        Failed,   // any other failure of the store; the message says which
    };
    Refused(Kind kind, int table, qint64 first, qint64 last, QString key, QString where, QString message)
        : EDBEngineError(std::move(message)), kind(kind), table(table), first(first), last(last), key(std::move(key)),
          where(std::move(where))
    {
    }
    Kind kind;
    int table;     // which of the writer's tables
    qint64 first;  // the numbers of the records concerned (as add() was given them): first to
    qint64 last;   // last, or record `first` alone when `last` is -1
    QString key;   // the key of a KeyThere or KeyTwice
    QString where; // the location, as messages show it
};

// One table of a writer: its definition, and where its rows come from (for messages).
struct Target {
    const schema::TableDef* table = nullptr;
    QString origin;
    // A record whose key is stored already changes the stored one at commit() (an entry of
    // its own in the record history: before, after and who) instead of being refused; one the
    // same as stored is left as it is.
    bool update = false;
    // Every record refused for its key is told, not only the first: add() throws for it and
    // goes on, or keyRefusals() lists those found only together.
    bool everyKey = false;
};

// What commit() does, or would do, with one table's records.
struct Outcome {
    qint64 added = 0;
    qint64 changed = 0;
    qint64 unchanged = 0; // given, and the same as stored
};

// Rows written into the tables of a location in one transaction: either every one is stored
// or none is, and the tables are then as they were (the table files byte for byte when a
// refusal comes before commit()). On a server the rows go with COPY, and the change log
// gets one "table loaded" entry for each table instead of one for every record; no desk
// stores into the tables meanwhile.
class Writer {
public:
    virtual ~Writer() = default;
    // Throws EDBEngineError naming the table's place when one of the tables holds a record.
    virtual void requireEmpty() = 0;
    // Record number `n` (counted from 1 per table) for table `table`, its texts in the
    // table's order, already checked by the caller. Tables come one after the other. Throws
    // Refused (a key there already or given twice, found at once or at the latest by
    // commit()) or EDBEngineError.
    // With the target's `everyKey`, a Refused for a key (KeyThere, KeyTwice) leaves the
    // writer usable: that record is not kept, the others are.
    virtual void add(int table, const QStringList& row, qint64 n) = 0;
    // The records refused for their key that add() could not tell at once (a server finds
    // them together), by their numbers: at most `limit`, with `total` set to how many in all.
    // Call after the last add(); writes nothing.
    virtual QList<Refused> keyRefusals(int limit, qint64& total) = 0;
    // Per target, what commit() does with the records added so far. Reads only.
    virtual QList<Outcome> outcome() = 0;
    // Stores every row added, with one entry per table in the record history that says what
    // was done (`notes`, one per target: "import from …", "copy") and to how many records: a
    // bulk command is one act, and an entry per record would double a load of millions
    // (data/History.h). Throws Refused or EDBEngineError when it could not, and then nothing
    // was stored.
    virtual void commit(const QStringList& notes) = 0;
};

// What a writer tells of the tables it made (one line each).
using Told = std::function<void(const QString& line)>;

// Opens `targets` of the location of `alias` for one write transaction; `what` names the
// writing in a server's errors. With `made`, what the location lacks is made first as init
// makes it (the table files before the transaction, a server's tables in it) and each line
// of it told (a server's once committed). Throws EDBEngineError, naming a table held by
// another program.
std::unique_ptr<Writer> openWriter(const QString& alias, const QList<Target>& targets, const QString& what, const Told& made = {});

// --- the settings table ------------------------------------------------------------------

struct StoredSettings {
    QMap<QString, QString> values; // empty when none was ever set
    QString where;                 // the settings' place, for messages ("file …/tSetting.db")
};

// Every stored setting, unchecked. Reads only: a location without settings is left without.
StoredSettings readSettings(const QString& alias);
// Stores `changes` (key to text) and removes `removed` in one transaction, making the
// settings table (owner-only file) when it is missing. Throws EDBEngineError naming the
// cause; then nothing is stored.
void writeSettings(const QString& alias, const QMap<QString, QString>& changes, const QStringList& removed);

} // namespace pajak::bulk
