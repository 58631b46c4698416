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

// The rows of `a` and `b`, each in key order, in key order, a row in both once, up to `limit`
// of them: what a store's firstMatches gives for a prefix and a part together.
QVector<store::Row> merged(const store::Store& store, const QVector<store::Row>& a, const QVector<store::Row>& b, int limit);

// Every match in key order, up to `limit` of them, and how many there are beyond (counted up
// to `countLimit` more; -1 when there were more than that): the same rows as `next` from the
// table's start gives, read in a few bounded statements. A name part on a store without the
// name index throws the error that says to upgrade.
struct Listing {
    QVector<store::Row> rows;
    qint64 more = 0;
};
Listing list(store::Store& store, const Request& request, int limit, qint64 countLimit = 1000000);
// What `pajak-data find` lists: this many lines, and what lies beyond counted up to this many
// more ("more than" beyond), so that the count reads a bounded number of matches at any size.
constexpr int kListedLines = 50;
constexpr qint64 kCountedMore = 500;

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
