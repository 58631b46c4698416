#pragma once
// The row order of one table: row numbers for the table views, without a list of every row.
//
// It keeps every kBucket-th key of the key order (a sample) and how many rows lie between
// each sample and the next. Row N is reached by a keyset read from the sample before it
// with a short offset; the row number of a key is the rows before its sample plus a count
// over one bucket. At ten million rows that is some ten thousand keys instead of ten
// million row ids, and a store, or a change another program left in the table's change log,
// moves a count by one instead of shifting a list.
//
// Filling it reads the whole key index once (Store::scanKeys), in the background on a store
// of its own; until it is filled, views work by key (first rows, next, prior, last) and only
// row numbers wait. It lives on the thread of the windows; every call that reads takes the
// calling view's store, used on that thread only.

#include "data/Store.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pajak {

class RowOrder : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBucket = 1024;

    explicit RowOrder(QObject* parent = nullptr);
    ~RowOrder() override; // stops a fill still running

    // The one order of the table with store identity `identity` in this process, shared by
    // every view of it for as long as one holds it.
    static std::shared_ptr<RowOrder> shared(const QString& identity);

    // How many times any order in this process began reading a table in full (for tests:
    // a change that the log carried must not cost one).
    static quint64 fillsBegun();

    // Row numbers are known.
    bool ready() const { return ready_; }
    bool filling() const { return worker_.joinable(); }
    // Fills the order now, on this thread (taking over a background fill that is running).
    void fill(store::Store& store);
    // Starts filling it in the background on `own`, a store of its own, unless it is ready or
    // already filling, or a background fill failed a short while ago (ten seconds after the
    // first failure, twice as long after each next one) and nothing asked for another since
    // (see retry()); filled() follows on this thread.
    void fillInBackground(std::unique_ptr<store::Store> own);
    // Applies the log entries a fill's snapshot did not hold yet, once, after the fill.
    void sync(store::Store& store);
    // Lets the next fillInBackground() try again after a failed one.
    void retry() { backgroundFailed_ = false; }
    // Forgets the order: it is read again at the next fill.
    void invalidate();

    // The rest needs ready(). The number of rows.
    qint64 count() const { return total_; }
    // The row number `key` has, or would have (the rows before it).
    qint64 rowOf(store::Store& store, const store::Key& key);
    // Up to `count` rows from row `first` on, read from the nearer of the two samples around
    // them.
    QVector<store::Row> rows(store::Store& store, qint64 first, int count);
    // Up to `count` rows from `key` on (with it), read together with the row number `key` has
    // (in one round trip on a server): rowOf(key) then gives it without a read, until the
    // order changes.
    QVector<store::Row> rowsFrom(store::Store& store, const store::Key& key, int count);

    // Counts every change the order took in (its own stores', the log's, a new reading):
    // what a view remembers beside the record it read.
    quint64 serial() const { return serial_; }
    // False only when the order can tell that no change it took in after `serial` was to the
    // row with `key`: then a record read with that key at `serial` is still as stored, as far
    // as the log has told. True when it cannot tell (the order was read again since, or it
    // no longer remembers that far back).
    bool mayHaveChanged(const store::Store& store, quint64 serial, const store::Key& key) const;

    // A row with `key` was inserted or removed (by this process, in the log's absence).
    void inserted(store::Store& store, const store::Key& key);
    void removed(store::Store& store, const store::Key& key);
    // Applies what the table's change log lists after the order's position. Returns false
    // when it cannot (no log, or the log no longer reaches back): the order is then dropped,
    // to be filled again.
    // With `window` (its from and count), the store may read that window in the same round
    // trip; the row number of its `from` is then known as after rowsFrom().
    bool catchUp(store::Store& store, store::WindowRead* window = nullptr);
    // Whether the order follows the table through its change log; without one every change
    // by another program means a new fill.
    bool followsLog() const { return position_ >= 0; }

signals:
    // A fill ended (the order is ready, or the fill failed and it is not).
    void filled();
    // Rows were inserted or removed.
    void changed();

private:
    struct Result {
        std::vector<store::Key> samples;
        store::Scan scan;
        bool failed = false;
        quint64 ticket = 0;
    };

    static Result sample(store::Store& store, quint64 ticket, const std::atomic<bool>* cancel);
    std::size_t bucketOf(const store::Store& store, const store::Key& key) const;
    void restart() const;
    void split(store::Store& store, std::size_t bucket);
    void place(store::Store& store, store::Change::Kind kind, const store::Key& key);
    void adopt(Result result);
    void takeOverWorker();
    // A change taken in, for mayHaveChanged(); `key` empty: the whole order moved.
    void note(const store::Key& key);

    bool ready_ = false;
    bool behind_ = false;  // filled from a snapshot: the log's later entries are still to apply
    qint64 position_ = -1; // change-log position applied; -1 without a log
    QByteArray horizon_;   // with it, for a server's log
    qint64 total_ = 0;
    std::vector<store::Key> samples_; // [0] is the start (empty key); [b] the first key of bucket b
    std::vector<qint64> counts_;
    mutable std::vector<qint64> starts_; // row number of each bucket's first row
    mutable bool startsValid_ = false;
    quint64 storesSinceFill_ = 0;   // stores this process made while a log-less fill ran
    bool backgroundFailed_ = false; // not tried again on its own for a while (see fillInBackground)
    std::chrono::steady_clock::time_point failedAt_;
    static constexpr std::chrono::seconds kRetryFailedFill{10};
    static constexpr std::chrono::seconds kRetryFailedFillAtMost{320};
    std::chrono::seconds retryAfter_ = kRetryFailedFill;

    quint64 serial_ = 0;   // changes taken in (see serial())
    quint64 noteFrom_ = 0; // the serial after which `notes_` holds every change
    // The latest changes' keys, with their serials.
    std::deque<std::pair<quint64, store::Key>> notes_;
    static constexpr std::size_t kNotesKept = 4096;
    struct KnownRow {
        store::Key key;
        qint64 row = 0;
        quint64 serial = 0; // valid while serial_ is this
    };
    std::optional<KnownRow> known_; // the row number read with the last rowsFrom()

    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::optional<Result> done_; // a finished background fill, under mutex_
    quint64 ticket_ = 0;         // the fill whose result is wanted
};

} // namespace pajak
