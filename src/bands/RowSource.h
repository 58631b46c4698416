#pragma once
// Where a report takes its records from: how many there are, and the texts of a run of them
// by position. The report asks only for the rows it draws, so a preview can draw page N by
// reading page N's rows alone.

#include "data/Table.h"
#include "data/Text.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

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

protected:
    void counted()
    {
        if (counted_)
            counted_();
    }

private:
    std::function<void()> counted_;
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
        if (!table_ || !table_->Active())
            return 0;
        const int known = table_->KnownRecordCount();
        waiting_ = known < 0;
        return known;
    }
    QVector<QStringList> firstRows(int count) override
    {
        QVector<QStringList> out;
        if (!table_ || !table_->Active())
            return out;
        return texts(table_->RecordsFrom(TBookmark(), true, count));
    }
    QVector<QStringList> rows(int first, int count) override
    {
        return table_ && table_->Active() ? texts(table_->RecordsAt(first, count)) : QVector<QStringList>();
    }
    QVector<QStringList> following(int next, int count) override
    {
        if (!table_ || !table_->Active())
            return {};
        return last_.isEmpty() ? rows(next, count) : texts(table_->RecordsFrom(last_, false, count));
    }
    int fieldIndex(const QString& name) override
    {
        if (!table_)
            throw EDatabaseError(pajak::text("Field '%1' not found: the report has no data set").arg(name));
        return table_->FieldByName(name)->Index();
    }

private:
    // The texts of `records`, keeping the last one's bookmark for following().
    QVector<QStringList> texts(const QVector<TRecord>& records)
    {
        QVector<QStringList> out;
        out.reserve(records.size());
        for (const TRecord& r : records)
            out.append(r.texts);
        last_ = records.isEmpty() ? TBookmark() : records.last().bookmark;
        return out;
    }

    QPointer<TTable> table_;
    TBookmark last_;  // the last record read
    QMetaObject::Connection watch_;
    bool waiting_ = false;  // knownCount() answered -1: counted() follows when the order is read
};

// Fixed records, for tests and for drawing from memory.
class ListRowSource : public RowSource {
public:
    ListRowSource(QStringList fields, QVector<QStringList> records)
        : fields_(std::move(fields)), records_(std::move(records)) {}
    int count() override { return int(records_.size()); }
    QVector<QStringList> rows(int first, int count) override
    {
        if (first < 0 || first >= records_.size() || count <= 0)
            return {};
        return records_.mid(first, count);
    }
    int fieldIndex(const QString& name) override
    {
        const int i = int(fields_.indexOf(name));
        if (i < 0)
            throw EDatabaseError(pajak::text("Field '%1' not found").arg(name));
        return i;
    }

private:
    QStringList fields_;
    QVector<QStringList> records_;
};

} // namespace pajak
