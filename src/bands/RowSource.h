#pragma once
// Where a report takes its records from: how many there are, and the texts of a run of them
// by position. The report asks only for the rows it draws, so a preview can draw page N by
// reading page N's rows alone.

#include "data/Amount.h"
#include "data/Table.h"
#include "data/Text.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace pajak {

class RowSource {
public:
    virtual ~RowSource() = default;
    // The number of records; a rendering takes it once, at its start.
    virtual int count() = 0;
    // `count` records from `first` on, each as the texts of all fields in field order.
    // Fewer (or none) when the records end early.
    virtual QVector<QStringList> rows(int first, int count) = 0;
    // The index of `name` in a record's texts; throws the data layer's error when missing.
    virtual int fieldIndex(const QString& name) = 0;
    // At most how many characters field `field` holds in any record (its width); 0 when not
    // known. A report whose stretching boxes hold that many on one line pages by arithmetic.
    virtual int fieldWidth(int /*field*/) { return 0; }

    // The count when it is known without waiting; -1 while the source is still finding it
    // out, and then it calls the function given to whenCounted() once it knows.
    virtual int knownCount() { return count(); }
    // The first `count` records, read without waiting for the count.
    virtual QVector<QStringList> firstRows(int count) { return rows(0, count); }
    // `count` records following the last one the previous read gave, `next` being its
    // position plus one. A rendering that reads on where it stopped asks this, so that a
    // source read by key is not misled by records another program stores meanwhile: none is
    // left out or printed twice. By position here.
    virtual QVector<QStringList> following(int next, int count) { return rows(next, count); }
    void whenCounted(std::function<void()> counted) { counted_ = std::move(counted); }

    // The amounts of field `field` (an index from fieldIndex()) added up over every record,
    // with the records counted, all from one reading. Waits for it. By position here.
    virtual amount::Tally tally(int field)
    {
        amount::Tally t;
        for (int first = 0;;) {
            const QVector<QStringList> chunk = first == 0 ? rows(0, 512) : following(first, 512);
            for (const QStringList& r : chunk) t.add(r.value(field));
            if (chunk.size() < 512) return t;
            first += int(chunk.size());
        }
    }
    // The same without waiting: nullopt while it is being worked out (the first call starts
    // it, in the background where the source can), and then the function given to
    // whenTallied() is called once it is known. Throws what working it out met.
    virtual std::optional<amount::Tally> knownTally(int field) { return tally(field); }
    void whenTallied(std::function<void()> tallied) { tallied_ = std::move(tallied); }

protected:
    void counted()
    {
        if (counted_) counted_();
    }
    void tallied()
    {
        if (tallied_) tallied_();
    }

private:
    std::function<void()> counted_;
    std::function<void()> tallied_;
};

// A table view's records in the view's order. Counting them needs the table's row order;
// until it is known, knownCount() answers -1 (and starts it being read in the background),
// the first records are read by key, and the view's rowNumbersChanged() tells when to ask
// for the count again.
class TableRowSource : public RowSource {
public:
    explicit TableRowSource(TTable* table) : table_(table)
    {
        if (table_)
            watch_ = QObject::connect(table_, &TTable::rowNumbersChanged, table_, [this] {
                if (waiting_) {
                    waiting_ = false;
                    counted();
                }
            });
    }
    ~TableRowSource() override { QObject::disconnect(watch_); }
    TableRowSource(const TableRowSource&) = delete;
    TableRowSource& operator=(const TableRowSource&) = delete;

    int count() override { return table_ && table_->Active() ? table_->RecordCount() : 0; }
    int knownCount() override
    {
        if (!table_ || !table_->Active()) return 0;
        const int known = table_->KnownRecordCount();
        waiting_ = known < 0;
        return known;
    }
    QVector<QStringList> firstRows(int count) override
    {
        QVector<QStringList> out;
        if (!table_ || !table_->Active()) return out;
        return texts(table_->RecordsFrom(TBookmark(), true, count));
    }
    QVector<QStringList> rows(int first, int count) override
    {
        return table_ && table_->Active() ? texts(table_->RecordsAt(first, count)) : QVector<QStringList>();
    }
    QVector<QStringList> following(int next, int count) override
    {
        if (!table_ || !table_->Active()) return {};
        return last_.isEmpty() ? rows(next, count) : texts(table_->RecordsFrom(last_, false, count));
    }
    int fieldIndex(const QString& name) override
    {
        if (!table_) throw EDatabaseError(pajak::text("Field '%1' not found: the report has no data set").arg(name));
        return table_->FieldByName(name)->Index();
    }
    int fieldWidth(int field) override { return table_ && field >= 0 && field < table_->FieldCount() ? table_->Fields(field)->Size() : 0; }
    // Added up by the store, on a connection of its own, from one snapshot of the table.
    amount::Tally tally(int field) override
    {
        if (!table_ || !table_->Active()) return {};
        return table_->Tally(table_->Fields(field)->FieldName());
    }
    std::optional<amount::Tally> knownTally(int field) override
    {
        if (!table_ || !table_->Active()) return amount::Tally();
        if (const auto it = tallies_.constFind(field); it != tallies_.constEnd()) return *it;
        if (!tallyError_.isEmpty()) throw EDatabaseError(tallyError_);
        if (!tallying_.contains(field)) {
            tallying_.insert(field);
            const std::weak_ptr<int> alive = alive_;
            table_->TallyInBackground(
                table_->Fields(field)->FieldName(),
                [this, alive, field](const amount::Tally& t) {
                    if (alive.expired()) return;
                    tallies_.insert(field, t);
                    tallied();
                },
                [this, alive](const QString& error) {
                    if (alive.expired()) return;
                    tallyError_ = error;
                    tallied();
                });
        }
        return std::nullopt;
    }

private:
    // The texts of `records`, keeping the last one's bookmark for following().
    QVector<QStringList> texts(const QVector<TRecord>& records)
    {
        QVector<QStringList> out;
        out.reserve(records.size());
        for (const TRecord& r : records) out.append(r.texts);
        last_ = records.isEmpty() ? TBookmark() : records.last().bookmark;
        return out;
    }

    QPointer<TTable> table_;
    TBookmark last_; // the last record read
    QMetaObject::Connection watch_;
    bool waiting_ = false;              // knownCount() answered -1: counted() follows when the order is read
    QHash<int, amount::Tally> tallies_; // by field, once worked out
    QSet<int> tallying_;                // being worked out in the background
    QString tallyError_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // the background's answers look here first
};

// Fixed records, for tests and for drawing from memory.
class ListRowSource : public RowSource {
public:
    ListRowSource(QStringList fields, QVector<QStringList> records) : fields_(std::move(fields)), records_(std::move(records)) {}
    int count() override { return int(records_.size()); }
    QVector<QStringList> rows(int first, int count) override
    {
        if (first < 0 || first >= records_.size() || count <= 0) return {};
        return records_.mid(first, count);
    }
    int fieldIndex(const QString& name) override
    {
        const int i = int(fields_.indexOf(name));
        if (i < 0) throw EDatabaseError(pajak::text("Field '%1' not found").arg(name));
        return i;
    }
    // The longest text the records hold.
    int fieldWidth(int field) override
    {
        qsizetype longest = 0;
        for (const QStringList& r : records_) longest = std::max(longest, r.value(field).size());
        return int(std::max<qsizetype>(longest, 1));
    }

private:
    QStringList fields_;
    QVector<QStringList> records_;
};

} // namespace pajak
