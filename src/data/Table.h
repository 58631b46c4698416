#pragma once
// A table view: one window's open cursor on one table, with a current record, a state and
// at most one pending record. The view holds the rules; the storage work is its store's
// (Store.h, one driver per engine), and each view has a store, and a connection, of its own.

#include "data/Amount.h"
#include "data/Exception.h"
#include "data/Field.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace pajak {

enum class TDataSetState { dsInactive, dsBrowse, dsInsert, dsEdit };

// Identifies a record of a view for as long as it keeps its key: the record's key values,
// as its store gives them (store::Key in Store.h).
using TBookmark = QVariantList;

// A record as the grid reads it: where it is, and its texts.
struct TRecord {
    TBookmark bookmark;
    QStringList texts;
};

class TTable : public QObject {
    Q_OBJECT
public:
    explicit TTable(QObject* parent = nullptr, const QString& name = QStringLiteral("Table1"));
    ~TTable() override;

    // Where the table lives: an alias ("ZR") and a file name ("tUser.db").
    QString DatabaseName() const;
    void setDatabaseName(const QString& alias);
    QString TableName() const;
    void setTableName(const QString& fileName);

    // Resolves the alias, opens the file, checks a fixed field list against the table and
    // makes the first record current. Reads no more than that one record.
    void Open();
    // Closes the view; a record still pending is dropped.
    void Close();
    bool Active() const;
    TDataSetState State() const;

    // The view's fields: the fixed list, or after Open every field of the table.
    int FieldCount() const;
    TField* Fields(int index) const;
    TField* FieldByName(const QString& fieldName) const; // throws when missing

    // Navigation. Rows are numbered from 0 in the table's order (primary key, else storing
    // order). First, Next, Prior and Last move by key and need no row numbers. MoveTo,
    // CurrentRow, RecordCount and Rows need them: they wait for the table's row order
    // (RowOrder, one per table in the process), reading it on this thread when no one has
    // yet, which costs one pass over the table's key. Windows use the calls below instead.
    void First();
    void Next();
    void Prior();
    void Last();
    void MoveTo(int row);
    int CurrentRow(); // -1 on an empty view
    int RecordCount();
    bool IsEmpty();
    bool Eof() const; // true after Next() from the last record, or on an empty view
    bool Bof() const;

    // Reads `count` rows from `first` on, each as the texts of all view fields, without
    // moving the current record.
    QVector<QStringList> Rows(int first, int count);
    // The same rows with their bookmarks, for a reader that goes on from the last one by key.
    QVector<TRecord> RecordsAt(int first, int count);

    // --- Reading without row numbers: nothing here waits for the table's row order. -------

    // The current record's bookmark; empty on an empty view.
    TBookmark Bookmark() const;
    // Makes the record `bookmark` names current, or the one now in its place when it has gone.
    void GotoBookmark(const TBookmark& bookmark);
    // The same with a record just read from this view (RecordsFrom, RecordsBefore): made
    // current as read, without reading it again.
    void GotoRecord(const TRecord& record);
    // Up to `count` records in the table's order from `from` on (with it, or after it when
    // `inclusive` is false); an empty `from` starts at the first record.
    // With the row numbers known, a read with `from` learns its row number as well (in the
    // same round trip on a server), and KnownRowOf(from) right after costs no read.
    QVector<TRecord> RecordsFrom(const TBookmark& from, bool inclusive, int count);
    // Up to `count` records just before `before` (without it), in the table's order; an empty
    // `before` gives the last records.
    QVector<TRecord> RecordsBefore(const TBookmark& before, int count);
    // True when `a` comes before `b` in the table's order.
    bool BookmarkLess(const TBookmark& a, const TBookmark& b) const;

    // Row numbers without waiting: true when the row order is known. When it is not, this
    // starts reading it in the background; rowNumbersChanged() follows when it is read.
    bool RowNumbersKnown();
    // -1 while the row order is not known.
    int KnownRecordCount();
    int KnownRowOf(const TBookmark& bookmark);
    // Records from row `first` on; empty while the row order is not known.
    QVector<TRecord> KnownRecordsAt(int first, int count);

    // The amounts of field `fieldName` added up over every record, with the records counted,
    // from one snapshot of the table, on a connection of its own. Waits for one pass over the
    // table; throws the store's error.
    amount::Tally Tally(const QString& fieldName);
    // The same on a thread of its own: `done` follows on this view's thread with the tally,
    // or `failed` with the error's text; neither once the view is gone.
    void TallyInBackground(const QString& fieldName, std::function<void(const amount::Tally&)> done,
                           std::function<void(const QString& error)> failed);

    // Takes in what other views or programs stored since this view last looked (through the
    // table's change log, or by reading the order again), keeping the same current record.
    // The current record is read again unless the log tells that nobody changed it.
    void Refresh();

    // The record operations, with the rules on pending records of the view contract.
    void Append();
    // Begins a change of the current record from the record as it is stored now, and
    // remembers it as read. Raises ERecordChanged when the record has been removed since
    // this view last read it.
    void Edit();
    // Stores the pending record. A change is refused with ERecordChanged ("Record was
    // changed by another user since it was read", or "... deleted ...") when the stored row
    // no longer holds what Edit read: nothing is written and the edit stays pending; Cancel,
    // Refresh and a new Edit begin again from what is stored now. Once the store has
    // committed it returns normally, whatever placing the record among the rows meets.
    void Post();
    void Cancel();

    // Texts of the current (browse) or pending (insert, edit) record, by field index.
    QString FieldText(int index) const;
    void SetFieldText(int index, const QString& text);

    // How long a store waits for a lock held elsewhere before it fails.
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();
    // Told while a store waits for a lock held by another program: with true before each
    // further try (every few milliseconds, up to the busy timeout), then once with false when
    // the wait is over, whatever its outcome. Not called when the lock is free at once. The
    // window layer shows a wait cursor and lets the windows paint; the observer must not use
    // the waiting view. Empty by default.
    static void setLockWaitObserver(std::function<void(bool waiting)> observer);
    // Called after every successful Open; lets tests see the order in which views open.
    static void setOpenObserver(std::function<void(const TTable&)> observer);

signals:
    // The set or order of rows changed (a store, a refresh that found changes, open, close).
    void recordsChanged();
    // The current record moved, or its texts changed.
    void currentChanged();
    void stateChanged();
    // The row order became known, or the number of rows or their numbers changed.
    void rowNumbersChanged();

private:
    // Refresh() without asking again for a reading of the order that failed: the watch's.
    void takeInChanges();

    // The field objects' side of the view (Field.cpp).
    void addField(TField* field);
    int fieldIndexOf(const TField* field) const;
    void setPendingFieldText(const TField* field, const QString& value);
    // The field's text as stored when the edit began; empty unless editing.
    QString originalFieldText(const TField* field) const;
    void checkEditing() const; // throws unless in insert or edit

    struct Impl;
    std::unique_ptr<Impl> d;
    friend class TField;
    friend class TFinder; // opens another store on the table (Find.h)
};

} // namespace pajak
