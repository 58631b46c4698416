#pragma once
// The store interface: what a table view (TTable) asks of the engine that holds its table.
//
// A view keeps the rules (state, fields, cuts, the pending record, the current record); a
// store does the storage work: it opens one table, describes its columns and key, reads rows
// in key order, finds a row by key, inserts, updates, and tells what other writers changed.
// There is one driver per engine (src/data/sqlite: the embedded table files; a server driver
// fits the same interface), chosen by the alias's driver name in store::open().
//
// Everything is in keys, never in row numbers: a store cannot number ten million rows
// cheaply, and neither can a server. Row numbers come from the one row order per table per
// process (RowOrder), which samples the key order and reaches a row by a keyset read from
// the nearest sample: read(sample, Inclusive, offset, count). A driver must therefore make
// these cheap through an index on the key:
//   - read() from a key, with a small offset, a few dozen rows (one index range read);
//   - count() between two keys that are at most a few thousand rows apart;
//   - find() by key.
// Only scanKeys() and tally() read the whole table. scanKeys() once per table per process, on
// a background thread on a store of its own (openAnother()) for the lists, or on the caller's
// thread when the caller waits for row numbers (TTable::RecordCount, as the report and the
// tests do); tally() for a report's totals, on a store of its own as well.
// Changes reach that order through changesSince(), in keys, without another full read.
//
// Threads: a Store object is used by one thread at a time and never shared; a second thread
// opens its own with openAnother(). (The embedded driver opens SQLite with NOMUTEX.)
//
// Errors: every failure is raised as EDBEngineError with a plain English text naming the
// table (for example "Table tUser.db is locked by another program", "Key violation: a
// record with NPWP '123' already exists in table tWajibPajak.db"). The view adds nothing to
// these texts. A failed insert or update leaves nothing of itself in the table.

#include "data/Amount.h"
#include "data/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pajak::store {

// The order key of one row: the values of the table's primary-key columns, in the key's
// column order. A value is a QString (text), a qint64 (integer), a double, a QByteArray
// (blob) or a null QVariant. The embedded driver keys a table without a declared key, or
// with an INTEGER key, by its rowid (one qint64). A key identifies one row for as long as
// that row keeps its key; an update that changes key columns gives the row a new key.
// An empty Key is "no key": before the first row, or after the last.
using Key = QVariantList;

struct Column {
    QString name;
    // The column's type in the words of the field errors: "String" for text, otherwise
    // "Integer", "Float", "Boolean", "Date", "Time", "DateTime", "BCD", "Currency", "Blob",
    // "Unknown".
    QString type;
    int width = 0;       // characters, for a text column that declares one; 0 otherwise
    int keyPosition = 0; // 1-based place in the primary key; 0 when not part of it
};

// One row: its key and the texts of the bound fields (see bindFields), NULL as "".
struct Row {
    Key key;
    QStringList texts;
};

// Where a keyset read starts, relative to its `from` key.
enum class Bound {
    Start,     // from the first row (Forward) or the last row (Backward); `from` unused
    Inclusive, // from the row with key `from` itself, if it exists
    Exclusive, // from the row just after (Forward) or before (Backward) `from`
};
enum class Direction { Forward, Backward };

// One change another writer (or this process) made, as its change log lists it.
struct Change {
    enum Kind { Inserted, Removed, Updated }; // Updated: texts changed, key kept
    Kind kind;
    Key key;
};

// What changesSince() found. When `complete` is false the store cannot list every change
// since the position asked for (the table keeps no change log, it was cut short, or the
// table was replaced): whoever keeps an order of the table must read it again with
// scanKeys().
struct ChangeBatch {
    bool complete = false;
    qint64 position = 0; // pass to the next changesSince()
    QByteArray horizon;  // with it
    QVector<Change> changes;
};

// A list's window, read again after the changes it takes in: readCounting() from `from`,
// `count` rows, with the rows counted from `countFrom`; `read` once it was.
struct WindowRead {
    Key from;
    int count = 0;
    Key countFrom;
    bool read = false;
    QVector<Row> rows;
    qint64 counted = 0;
};

// What scanKeys() read, all from one consistent snapshot of the table.
struct Scan {
    qint64 rows = 0;      // rows in the table
    qint64 position = -1; // the change-log position of the snapshot; -1 when the table keeps no log
    QByteArray horizon;   // what else a log whose numbers are not in commit order needs (a server's)
    bool cancelled = false;
};

class Store {
public:
    virtual ~Store() = default;

    // --- describing ---------------------------------------------------------------------

    // The table's name for messages: the view's TableName on table files ("tWajibPajak.db"),
    // the table's own on a server ("tWajibPajak").
    virtual QString tableName() const = 0;
    // Equal for every store of the same table, in this process or another (the table file's
    // path, or server and table). Views with equal identities share one row order.
    virtual QString identity() const = 0;
    // The table's columns, in the table's order.
    virtual QList<Column> columns() const = 0;
    // The fields every read returns and every insert or update writes, by column name, in
    // this order. Called once, after open and before any read or store. Opening only looks
    // at the table; what a store sets up in it (the embedded driver's journal mode and
    // change log) it sets up here, once the view has accepted the columns, so that a table
    // the view refuses stays untouched.
    virtual void bindFields(const QStringList& names) = 0;
    // True when `a` sorts before `b` in the order read() gives. A view's order compares keys
    // it already holds with this, so it must agree with the engine's own comparison.
    virtual bool less(const Key& a, const Key& b) const = 0;

    // --- reading, in key order ----------------------------------------------------------

    // Up to `count` rows: skip `offset` rows from where `bound` and `from` say, then read on
    // in `direction`. Rows come back in the direction of reading (a Backward read gives the
    // last row first).
    virtual QVector<Row> read(const Key& from, Bound bound, qint64 offset, int count, Direction direction = Direction::Forward) = 0;
    // read() forward from `from` (offset 0) together with count(countFrom, from): the rows,
    // and the number of rows from `countFrom` up to `from`, in one round trip where the store
    // can (a server's pipeline). The default asks one after the other.
    virtual std::pair<QVector<Row>, qint64> readCounting(const Key& from, Bound bound, int count, const Key& countFrom)
    {
        QVector<Row> rows = read(from, bound, 0, count, Direction::Forward);
        return {std::move(rows), this->count(countFrom, from)};
    }
    // The row with key `key`, if it exists now.
    virtual std::optional<Row> find(const Key& key) = 0;
    // The number of rows with from <= key < to; an empty `from` is the start, an empty `to`
    // the end.
    virtual qint64 count(const Key& from, const Key& to) = 0;
    // Reads every key in key order from one snapshot, calling `sample` with row 0, row
    // `every`, row 2 * `every`, ... and their keys. Stops early (cancelled) when `cancel`
    // becomes true or `sample` returns false. Costs one pass over the key index; for a
    // background thread on a store of its own.
    virtual Scan scanKeys(qint64 every, const std::function<bool(qint64 row, const Key& key)>& sample,
                          const std::atomic<bool>* cancel = nullptr)
        = 0;

    // --- finding (the rules are in Find.h) ------------------------------------------------

    // The first row after `from` (without it; an empty `from`: the first row, or the last one
    // Backward) in `direction` whose key, one text column, begins with `prefix`: one seek on
    // the key index.
    virtual std::optional<Row> seekPrefix(const QString& prefix, const Key& from, Direction direction) = 0;
    // True when the store keeps the name index over `column` (an FTS5 trigram table in the
    // table file, a pg_trgm index on the server).
    virtual bool hasNameIndex(const QString& column) = 0;
    // The first row after `from` in `direction` whose `column` (a bound field) contains
    // `part`, of three characters or more, regardless of letter case, through the name index;
    // never a read of every row. nullopt when there is none, or when `cancel` became true.
    virtual std::optional<Row> findContaining(const QString& column, const QString& part, const Key& from, Direction direction,
                                              const std::atomic<bool>* cancel = nullptr)
        = 0;
    // How many rows match: whose key, one text column, begins with `prefix` (when not empty), or
    // whose `column` contains `part` (when not empty; three characters or more, through the
    // name index). Counted up to `cap` in one statement that reads at most that many matches:
    // more than `cap` gives cap + 1.
    virtual qint64 countMatches(const QString& prefix, const QString& column, const QString& part, qint64 cap) = 0;
    // The first `limit` rows in key order whose key begins with `prefix` or whose `column`
    // contains `part` (either may be empty), a row matching both ways once: the rows that
    // seekPrefix and findContaining meet one after the other from the table's start, taken in
    // a few statements (the name index's matches sorted when they are few, else the key order
    // read from the start with the name tested, a bounded number of rows).
    virtual QVector<Row> firstMatches(const QString& prefix, const QString& column, const QString& part, int limit) = 0;

    // The amounts of column `column` added up (its texts of digits) and the rows counted, all
    // from one snapshot. One pass over the table: for a background thread on a store of its
    // own, or for a caller that waits (a report printed in part). Throws what a read throws.
    virtual amount::Tally tally(const QString& column, const std::atomic<bool>* cancel = nullptr) = 0;

    // --- storing: each call is one transaction, committed when it returns -----------------

    // How long a store waits for a lock held elsewhere before it fails.
    virtual void setBusyTimeout(int milliseconds) = 0;
    // Inserts a row with the bound fields' texts (an empty text is stored as an empty text,
    // not NULL); returns its key.
    virtual Key insert(const QStringList& texts) = 0;
    // Changes the row with key `key` to `texts`, provided that it still holds `original`
    // (the texts this view read it with): if another writer changed it since, nothing is
    // written and ERecordChanged is raised ("Record was changed by another user since it was
    // read (table tWajibPajak.db)"; "... deleted ..." when it is gone, or when a driver cannot
    // tell a row whose key another writer changed from a removed one). Returns the row's key,
    // which differs from `key` when the update changed key columns.
    virtual Key update(const Key& key, const QStringList& original, const QStringList& texts) = 0;

    // --- change detection ---------------------------------------------------------------

    // Cheap (no read of the table): false when no other connection can have committed a
    // change since the last call; true when one may have.
    virtual bool changed() = 0;
    // The changes committed after change-log position `position` (from scanKeys() or a
    // previous ChangeBatch), oldest first, this process's own included.
    virtual ChangeBatch changesSince(qint64 position) = 0;
    // The same for a log whose entries are not numbered in commit order (a server's): the
    // horizon is what the reader had seen there, from the same Scan or ChangeBatch.
    virtual ChangeBatch changesAfter(qint64 position, const QByteArray& horizon)
    {
        (void)horizon;
        return changesSince(position);
    }
    // changesAfter() with `window` read in the same round trip where the store can (a
    // server's pipeline), after the log; the default leaves it unread.
    virtual ChangeBatch changesAfter(qint64 position, const QByteArray& horizon, WindowRead& window)
    {
        (void)window;
        return changesAfter(position, horizon);
    }
    // A descriptor that becomes readable when another writer may have committed (a server's
    // notifications), for a socket notifier; -1 when the store has none and changed() is to
    // be asked instead.
    virtual int changeDescriptor() const { return -1; }
    // How often, in milliseconds, a view that browses asks changed() to take in what other
    // writers stored (the store's own way of hearing of them: a server's notifications, a
    // table file's data version); 0 when nobody else can change the table.
    virtual int watchInterval() const { return 0; }
    // Sends what this store has yet to tell the other desks of its own stores (a server
    // store tells them at most every so often while it stores in quick succession); called
    // now and then by whoever watches changeDescriptor().
    virtual void announcePending() {}

    // Another store on the same table, with a connection of its own (for a background
    // thread). It may be used on another thread than this one.
    virtual std::unique_ptr<Store> openAnother() const = 0;
};

// Told while a store waits for a lock held by another writer: true before each further try
// (every few milliseconds, up to the busy timeout), then false once the wait is over. Not
// called when the lock is free at once. Set through TTable::setLockWaitObserver; a driver
// that waits for a lock calls it from the thread of the store that waits.
void setLockWaitObserver(std::function<void(bool waiting)> observer);
const std::function<void(bool waiting)>& lockWaitObserver();

// Says that views are about to open on `alias`, one on each of `tables` (a name again for
// each view): their connections are begun now, side by side, instead of one after the other
// as each view opens (a server's; table files need nothing). Never throws: a location that
// cannot be reached is reported by the views.
void openingSoon(const QString& alias, const QStringList& tables, int busyTimeout);

// Opens the table file (or server table) `tableName` in the data location of `alias`,
// through the alias's driver. `viewName` prefixes the errors that concern the view's
// own settings ("Table1: No table file given"). `busyTimeout`: how long opening waits for a
// lock held elsewhere (milliseconds), and the store's timeout until setBusyTimeout().
std::unique_ptr<Store> open(const QString& alias, const QString& tableName, const QString& viewName, int busyTimeout);

} // namespace pajak::store
