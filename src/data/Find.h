#pragma once
// Finding a record from what a clerk types: the rules that decide what is searched, the name
// index each store keeps for it, and the search itself over a store, in key order.
//
// For taxpayers, a text made only of digits, dots, dashes and spaces is an NPWP: the
// separators are dropped and the digits are the start of the key (a key seek). Anything else
// is a part of the name, anywhere in it, regardless of letter case (through the name index).
// For users, the text is the start of the Username or a part of the Nama.

#include "data/Schema.h"
#include "data/Store.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

struct sqlite3;

namespace pajak::find {

// What a typed text asks of a table.
struct Request {
    QString prefix; // the start of the key; empty: not asked
    QString part;   // a part of the name column; empty: not asked
    QString column; // the name column that `part` is looked for in
    int field = -1; // that column's place among the store's bound fields
    bool isEmpty() const { return prefix.isEmpty() && part.isEmpty(); }
};

// The name column of `def` that the name index covers; empty for a table without one.
QString nameColumn(const schema::TableDef& def);
// The table definition of a view's table file name; nullptr for a file that is not ours.
const schema::TableDef* definitionOf(const QString& fileName);

// False when `typed` holds a control character (or a text direction control): refused, as
// the fields refuse them.
bool acceptable(const QString& typed);
// What `typed` asks of the table of `def`, whose rows come with the fields `boundFields`;
// empty when it asks nothing.
Request parse(const schema::TableDef& def, const QStringList& boundFields, const QString& typed);

// A part of one or two characters, which a trigram index cannot serve: the store reads the
// rows in key order for it (in the background, in a window).
bool needsReading(const Request& request);

enum class Outcome { Found, NotFound, Wrapped, NeedsUpgrade, Cancelled };

struct Result {
    Outcome outcome = Outcome::NotFound;
    store::Row row; // the record found (Found, Wrapped)
};

// The first match after `from` (without it) in `direction`, going round to the table's other
// end when there is none before it (Wrapped). An empty `from` starts at the table's end.
// A name part on a store without the name index gives NeedsUpgrade; a prefix alone still
// works there. Stops early with Cancelled when `cancel` becomes true.
Result next(store::Store& store, const Request& request, const store::Key& from, store::Direction direction,
            const std::atomic<bool>* cancel = nullptr);

// Every match in key order, up to `limit` of them, and how many there are beyond (counted up
// to `countLimit` more; -1 when there were more than that).
struct Listing {
    QVector<store::Row> rows;
    qint64 more = 0;
};
Listing list(store::Store& store, const Request& request, int limit, qint64 countLimit = 1000000);

// --- the name index in a table file ------------------------------------------------------

// The FTS5 table in every table file that holds its name column.
QString sqliteIndexTable();
// The statements that make the name index of `def`'s table and the triggers that keep it,
// each "if not exists", without filling it (a new table file is empty).
QString sqliteIndexScript(const schema::TableDef& def);
// The FTS5 query that finds `part` as it stands: one quoted string, its quotes doubled, so that
// query words and signs in it find themselves.
QString ftsPhrase(const QString& part);
// True when the file open as `db` holds the name index of `def` with its triggers.
bool sqliteHasIndex(sqlite3* db, const schema::TableDef& def);
// What is wrong with the name index in `db` (a copy that may be written): nothing, or that it
// is out of step with the table. `missing` is set when there is none.
QStringList sqliteCheckIndex(sqlite3* db, const schema::TableDef& def, bool* missing);
// Adds the name index to the table file at `path`, filled from its records, in one
// transaction; `progress` is told (rows done, rows in all) as it goes. Returns what it did.
QString sqliteAddIndex(const QString& path, const schema::TableDef& def, const std::function<void(qint64 done, qint64 total)>& progress);

// --- the name index on a server --------------------------------------------------------

// The pg_trgm index of `def`'s name column: "pajak_find_tWajibPajak".
QString serverIndexName(const schema::TableDef& def);
// The statements that make it, each "if not exists": the extension (a trusted one, which the
// database's owner may create) and a GIN index of trigrams over the name column.
QStringList serverIndexStatements(const schema::TableDef& def);
// The LIKE pattern that finds `part` anywhere, its own %, _ and \ escaped.
QString likePattern(const QString& part);

} // namespace pajak::find

namespace pajak {

class TTable;

// A find on a connection of its own to a view's table: made on the view's thread, then used
// on one thread at a time (a window's finds run in the background), never touching the view.
class TFinder {
public:
    explicit TFinder(const TTable& view);
    // What `typed` asks of the view's table; empty for a table that is not ours.
    find::Request request(const QString& typed) const { return def_ ? find::parse(*def_, fields_, typed) : find::Request(); }
    find::Result next(const find::Request& request, const store::Key& from, store::Direction direction,
                      const std::atomic<bool>* cancel = nullptr)
    {
        return find::next(*store_, request, from, direction, cancel);
    }
    store::Store& store() { return *store_; }

private:
    std::unique_ptr<store::Store> store_;
    const schema::TableDef* def_ = nullptr;
    QStringList fields_;
};

} // namespace pajak
