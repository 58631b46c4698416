#pragma once
// Joins a table view to the controls that show it (the data grid, the report).

#include "data/Table.h"

#include <QObject>
#include <QPointer>

namespace pajak {

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr, const QString& name = QStringLiteral("DataSource1")) : QObject(parent)
    {
        setObjectName(name);
    }

    TTable* DataSet() const { return table_; }
    void setDataSet(TTable* table)
    {
        if (table_ == table) return;
        if (table_) disconnect(table_, nullptr, this, nullptr);
        table_ = table;
        if (table_) {
            connect(table_, &TTable::recordsChanged, this, &TDataSource::recordsChanged);
            connect(table_, &TTable::currentChanged, this, &TDataSource::currentChanged);
            connect(table_, &TTable::stateChanged, this, &TDataSource::stateChanged);
            connect(table_, &TTable::rowNumbersChanged, this, &TDataSource::rowNumbersChanged);
        }
        emit dataSetChanged();
    }

signals:
    void dataSetChanged();
    void recordsChanged();
    void currentChanged();
    void stateChanged();
    void rowNumbersChanged();

private:
    QPointer<TTable> table_;
};

// What a window does with its view while it is created: points `table` at `tableName` in
// the data location of `alias` (the window's own choice), joins `source` to it and opens it.
inline void openView(TTable* table, TDataSource* source, const QString& alias, const QString& tableName)
{
    table->setDatabaseName(alias);
    table->setTableName(tableName);
    source->setDataSet(table);
    table->Open();
}

} // namespace pajak
