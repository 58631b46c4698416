#pragma once
// Storing many records at once into the tables of a data location, all or nothing: the data
// layer's entry point for bringing in records from elsewhere (the office's old table files).

#include "data/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace pajak::bulk {

// One table's records from somewhere, one at a time, each as the texts of the table's fields
// in the table's order.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual QString origin() const = 0;      // where the rows come from, for messages
    virtual qint64 count() const = 0;        // how many it will give; -1 when it cannot tell
    virtual bool next(QStringList& row) = 0; // false after the last; throws when the source is damaged
};

struct Load {
    const schema::TableDef* table = nullptr;
    RowSource* rows = nullptr;
};

// Called now and then while storing, and once at the end of each table.
using Progress = std::function<void(const schema::TableDef& table, qint64 done, qint64 total)>;

// Adds every record of every load to the tables of `alias` in one transaction for the whole
// location: either every record is stored or none is, and the tables are then as they were.
// Each record must fit its table as a store through a view would keep it whole: no text
// wider than its field, no control character, and the register's rules (data/Rules.h): an
// NPWP in its printed form is stored as its digits, one that is not 15 or 16 digits, an
// amount that is not whole rupiah or an empty name refuses the load. A password is stored
// as its hash, an empty one stays empty. A key already in the table, or given twice, refuses the whole load;
// the error names the first such key. Throws EDBEngineError with one line; returns the
// number of records stored per load.
QList<qint64> addRecords(const QString& alias, const QList<Load>& loads, const Progress& progress = {});

} // namespace pajak::bulk
