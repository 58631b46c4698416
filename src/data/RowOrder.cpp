#include "data/RowOrder.h"

#include <QHash>
#include <QMetaObject>

#include <algorithm>

namespace pajak {

using store::Key;

namespace {

std::atomic<quint64> g_fills{0};

// Weak pointers let an order die with its last holder. There is no lock, so calls must stay on one
// thread.
QHash<QString, std::weak_ptr<RowOrder>>& registry()
{
    static QHash<QString, std::weak_ptr<RowOrder>> orders;
    return orders;
}

} // namespace

RowOrder::RowOrder(QObject* parent) : QObject(parent) {}

quint64 RowOrder::fillsBegun() { return g_fills.load(); }

RowOrder::~RowOrder()
{
    // Set before the join so that the scan can end early; destroying a joinable std::thread would
    // terminate the program.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

std::shared_ptr<RowOrder> RowOrder::shared(const QString& identity)
{
    auto& orders = registry();
    if (auto existing = orders.value(identity).lock()) return existing;
    // Drop the entries of orders no view holds any more.
    for (auto it = orders.begin(); it != orders.end();) it = it->expired() ? orders.erase(it) : std::next(it);
    auto order = std::make_shared<RowOrder>();
    orders.insert(identity, order);
    return order;
}

void RowOrder::invalidate()
{
    ready_ = false;
    behind_ = false;
    samples_.clear();
    counts_.clear();
    starts_.clear();
    startsValid_ = false;
    total_ = 0;
    position_ = -1;
    horizon_.clear();
    ++ticket_; // a fill running now reads what is being dropped
    backgroundFailed_ = false;
    note({});
}

void RowOrder::note(const Key& key)
{
    ++serial_;
    known_.reset();
    if (key.isEmpty()) {
        notes_.clear();
        noteFrom_ = serial_;
        return;
    }
    notes_.emplace_back(serial_, key);
    if (notes_.size() > kNotesKept) {
        noteFrom_ = notes_.front().first;
        notes_.pop_front();
    }
}

bool RowOrder::mayHaveChanged(const store::Store& store, quint64 serial, const Key& key) const
{
    if (!ready_ || serial < noteFrom_ || key.isEmpty()) return true;
    for (auto it = notes_.rbegin(); it != notes_.rend() && it->first > serial; ++it)
        if (!store.less(it->second, key) && !store.less(key, it->second)) return true;
    return false;
}

void RowOrder::fill(store::Store& store)
{
    if (ready_) {
        sync(store);
        if (ready_) return;
    }
    // Waits for a running scan instead of starting a second one. The worker's queued call then
    // finds nothing to join, so filled() is emitted here.
    takeOverWorker();
    if (ready_) {
        sync(store);
        if (ready_) {
            emit filled();
            return;
        }
    }
    const quint64 ticket = ++ticket_;
    storesSinceFill_ = 0;
    ++g_fills;
    adopt(sample(store, ticket, nullptr));
    sync(store);
    if (ready_) emit filled();
}

void RowOrder::fillInBackground(std::unique_ptr<store::Store> own)
{
    if (ready_ || worker_.joinable() || !own) return;
    // A failed fill (a server that did not answer, a table locked or damaged) is tried again
    // on its own only after a while, longer after each failure in a row; retry() lets it go
    // at once.
    if (backgroundFailed_ && std::chrono::steady_clock::now() - failedAt_ < retryAfter_) return;
    cancel_ = false;
    storesSinceFill_ = 0;
    ++g_fills;
    const quint64 ticket = ++ticket_;
    worker_ = std::thread([this, ticket, s = std::move(own)]() mutable {
        Result result;
        try {
            result = sample(*s, ticket, &cancel_);
        } catch (const std::exception&) {
            result.ticket = ticket;
            result.failed = true;
        }
        s.reset(); // the connection closes on the thread that used it
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = std::move(result);
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!worker_.joinable()) return; // taken over by fill() already
                takeOverWorker();
                emit filled();
            },
            Qt::QueuedConnection);
    });
}

// Reads the key index once, keeping every kBucket-th key after the first.
RowOrder::Result RowOrder::sample(store::Store& store, quint64 ticket, const std::atomic<bool>* cancel)
{
    Result result;
    result.ticket = ticket;
    result.scan = store.scanKeys(
        kBucket,
        [&](qint64 row, const Key& key) {
            if (row > 0) result.samples.push_back(key);
            return true;
        },
        cancel);
    return result;
}

// Waits for a background fill and adopts what it read.
void RowOrder::takeOverWorker()
{
    if (!worker_.joinable()) return;
    worker_.join();
    std::optional<Result> result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result.swap(done_);
    }
    if (result) adopt(std::move(*result));
}

void RowOrder::adopt(Result result)
{
    if (result.failed) {
        // The first failure waits kRetryFailedFill, each one after it twice as long as the last.
        retryAfter_ = backgroundFailed_ ? std::min(retryAfter_ * 2, kRetryFailedFillAtMost) : kRetryFailedFill;
        backgroundFailed_ = true;
        failedAt_ = std::chrono::steady_clock::now();
    }
    if (result.ticket != ticket_ || result.failed || result.scan.cancelled) return;
    // Without a log, a store this process made meanwhile may or may not be in the snapshot.
    if (result.scan.position < 0 && storesSinceFill_ > 0) return;
    samples_.clear();
    samples_.reserve(result.samples.size() + 1);
    samples_.emplace_back();
    for (Key& k : result.samples) samples_.push_back(std::move(k));
    counts_.assign(samples_.size(), kBucket);
    counts_.back() = result.scan.rows - kBucket * qint64(samples_.size() - 1);
    total_ = result.scan.rows;
    position_ = result.scan.position;
    horizon_ = result.scan.horizon;
    startsValid_ = false;
    ready_ = true;
    behind_ = position_ >= 0;
    note({});
}

void RowOrder::sync(store::Store& store)
{
    if (ready_ && behind_) {
        behind_ = false;
        catchUp(store);
    }
}

// Does its work only after a count has changed, so a batch of changes costs one pass over the
// buckets.
void RowOrder::restart() const
{
    if (startsValid_) return;
    starts_.resize(counts_.size());
    qint64 start = 0;
    for (std::size_t b = 0; b < counts_.size(); ++b) {
        starts_[b] = start;
        start += counts_[b];
    }
    startsValid_ = true;
}

std::size_t RowOrder::bucketOf(const store::Store& store, const Key& key) const
{
    // The last bucket whose first key is not after `key`; bucket 0 holds what sorts first.
    auto it = std::upper_bound(samples_.begin() + 1, samples_.end(), key,
                               [&](const Key& k, const Key& sample) { return store.less(k, sample); });
    // The search skips the empty key, so the result is at least 0; a key equal to a sample belongs
    // to that sample's bucket.
    return std::size_t(it - samples_.begin()) - 1;
}

qint64 RowOrder::rowOf(store::Store& store, const Key& key)
{
    sync(store);
    if (!ready_ || key.isEmpty()) return 0;
    if (known_ && known_->serial == serial_ && known_->key == key) return known_->row;
    restart();
    const std::size_t b = bucketOf(store, key);
    const qint64 within = store.count(b == 0 ? Key() : samples_[b], key);
    return std::clamp<qint64>(starts_[b] + within, 0, total_);
}

QVector<store::Row> RowOrder::rows(store::Store& store, qint64 first, int count)
{
    sync(store);
    if (!ready_ || first < 0 || first >= total_ || count <= 0) return {};
    restart();
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), first);
    const std::size_t b = std::size_t(it - starts_.begin()) - 1;
    const int n = int(std::min<qint64>(count, total_ - first));
    // The rows a read skips are walked one by one in the key index (a server's OFFSET too):
    // rows in the back half of a bucket are read backwards from the next sample (or the end),
    // which halves the walk on average. Not in the first bucket, nor from a NULL key, which
    // sort first and a backward read from a key leaves out (another writer may store one in
    // a table file).
    const qint64 ahead = first - starts_[b];
    const qint64 next = b + 1 < samples_.size() ? starts_[b + 1] : total_;
    const qint64 behind = next - (first + n);
    const bool nullKey = std::any_of(samples_[b].begin(), samples_[b].end(), [](const QVariant& v) { return v.isNull(); });
    if (b > 0 && !nullKey && behind >= 0 && behind < ahead) {
        QVector<store::Row> out = b + 1 < samples_.size()
                                      ? store.read(samples_[b + 1], store::Bound::Exclusive, behind, n, store::Direction::Backward)
                                      : store.read({}, store::Bound::Start, behind, n, store::Direction::Backward);
        std::reverse(out.begin(), out.end());
        return out;
    }
    return store.read(samples_[b], b == 0 ? store::Bound::Start : store::Bound::Inclusive, ahead, n);
}

QVector<store::Row> RowOrder::rowsFrom(store::Store& store, const Key& key, int count)
{
    sync(store);
    if (!ready_ || key.isEmpty()) return store.read(key, key.isEmpty() ? store::Bound::Start : store::Bound::Inclusive, 0, count);
    restart();
    const std::size_t b = bucketOf(store, key);
    auto [rows, within] = store.readCounting(key, store::Bound::Inclusive, count, b == 0 ? Key() : samples_[b]);
    known_ = KnownRow{key, std::clamp<qint64>(starts_[b] + within, 0, total_), serial_};
    return rows;
}

// Takes the key 1024 rows into the bucket as a new sample: 2049 rows become 1024 and 1025. If no
// row is there, the bucket stays whole.
void RowOrder::split(store::Store& store, std::size_t b)
{
    const auto at = store.read(samples_[b], b == 0 ? store::Bound::Start : store::Bound::Inclusive, kBucket, 1);
    if (at.isEmpty()) return;
    samples_.insert(samples_.begin() + std::ptrdiff_t(b) + 1, at.first().key);
    counts_.insert(counts_.begin() + std::ptrdiff_t(b) + 1, counts_[b] - kBucket);
    counts_[b] = kBucket;
    startsValid_ = false;
}

// Before the order is ready the store is only counted, so that adopt can refuse a log-less
// snapshot that may have missed it.
void RowOrder::inserted(store::Store& store, const Key& key)
{
    if (!ready_) {
        ++storesSinceFill_;
        return;
    }
    place(store, store::Change::Inserted, key);
    emit changed();
}

void RowOrder::removed(store::Store& store, const Key& key)
{
    if (!ready_) {
        ++storesSinceFill_;
        return;
    }
    place(store, store::Change::Removed, key);
    emit changed();
}

void RowOrder::place(store::Store& store, store::Change::Kind kind, const Key& key)
{
    note(key);
    if (kind == store::Change::Updated) return;
    const std::size_t b = bucketOf(store, key);
    startsValid_ = false;
    if (kind == store::Change::Inserted) {
        ++counts_[b];
        ++total_;
        if (counts_[b] > 2 * kBucket) split(store, b);
        return;
    }
    if (counts_[b] > 0) {
        --counts_[b];
        --total_;
    }
    if (counts_[b] == 0 && b > 0) {
        samples_.erase(samples_.begin() + std::ptrdiff_t(b));
        counts_.erase(counts_.begin() + std::ptrdiff_t(b));
    }
}

bool RowOrder::catchUp(store::Store& store, store::WindowRead* window)
{
    if (!ready_) return false;
    if (position_ < 0) {
        invalidate();
        return false;
    }
    std::size_t bucket = 0;
    if (window) {
        bucket = bucketOf(store, window->from);
        window->countFrom = bucket == 0 ? Key() : samples_[bucket];
    }
    const store::ChangeBatch batch = window ? store.changesAfter(position_, horizon_, *window) : store.changesAfter(position_, horizon_);
    if (!batch.complete) {
        invalidate();
        return false;
    }
    bool moved = false;
    for (const store::Change& c : batch.changes) {
        place(store, c.kind, c.key);
        moved = moved || c.kind != store::Change::Updated;
    }
    position_ = batch.position;
    horizon_ = batch.horizon;
    if (window && window->read) {
        // Counted from the sample before the changes: still the window's, unless they split or
        // emptied a bucket on the way.
        bucket = bucketOf(store, window->from);
        if ((bucket == 0 ? Key() : samples_[bucket]) == window->countFrom) {
            restart();
            known_ = KnownRow{window->from, std::clamp<qint64>(starts_[bucket] + window->counted, 0, total_), serial_};
        }
    }
    if (moved) emit changed();
    return true;
}

} // namespace pajak
