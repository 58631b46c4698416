#pragma once
// A table view: one window's open cursor on one table, with a current record, a state and
// at most one pending record. The view holds the rules; the storage work is its store's
// (Store.h, one driver per engine), and each view has a store, and a connection, of its own.

#include "data/Exception.h"
#include "data/Field.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

namespace pajak {

enum class TDataSetState { dsInactive, dsBrowse, dsInsert, dsEdit };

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
    TField* FieldByName(const QString& fieldName) const;  // throws when missing

    // Navigation. Rows are numbered from 0 in the table's order (primary key, else storing
    // order). First, Next, Prior and Last move by key and need no row numbers; the first
    // call that needs a row number reads the table's row order (RowOrder) once.
    void First();
    void Next();
    void Prior();
    void Last();
    void MoveTo(int row);
    int CurrentRow();          // -1 on an empty view
    int RecordCount();
    bool IsEmpty();
    bool Eof() const;          // true after Next() from the last record, or on an empty view
    bool Bof() const;

    // Reads `count` rows from `first` on, each as the texts of all view fields, without
    // moving the current record.
    QVector<QStringList> Rows(int first, int count);

    // Takes in what other views or programs stored since this view last looked (through the
    // table's change log, or by reading the order again), keeping the same current record.
    void Refresh();

    // The record operations, with the rules on pending records of the view contract.
    void Append();
    void Edit();
    void Post();
    void Cancel();

    // Texts of the current (browse) or pending (insert, edit) record, by field index.
    QString FieldText(int index) const;
    void SetFieldText(int index, const QString& text);

    // How long a store waits for a lock held elsewhere before it fails.
    static void setBusyTimeout(int milliseconds);
    static int busyTimeout();
    // Called after every successful Open; lets tests see the order in which views open.
    static void setOpenObserver(std::function<void(const TTable&)> observer);

signals:
    // The set or order of rows changed (a store, a refresh that found changes, open, close).
    void recordsChanged();
    // The current record moved, or its texts changed.
    void currentChanged();
    void stateChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class TField;
};

} // namespace pajak
