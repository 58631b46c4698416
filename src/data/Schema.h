#pragma once
// The two tables of the program as the data tool creates them.

#include <QList>
#include <QString>

namespace pajak::schema {

struct FieldDef {
    QString name;
    int width;
    // A narrower width that older data locations were made with and that still works, to be
    // widened with `pajak-data upgrade`; 0 when there is none.
    int olderWidth = 0;
};

struct TableDef {
    QString fileName;       // "tUser.db"
    QList<FieldDef> fields; // in the table's order
    QString primaryKey;     // a field name
    QString tableName() const { return fileName.section('.', 0, 0); }
};

const TableDef& users();     // tUser.db: Nama 15, Username 10, Password 10; key Username
const TableDef& taxpayers(); // tWajibPajak.db: NPWP 16, Nama Wajib Pajak 15, Jumlah Pajak 7; key NPWP
QList<TableDef> all();
// The location's settings (tSetting.db: Key 20, Value 200; key Key), kept beside the two
// tables; location/Settings.h reads and writes them.
const TableDef& settings();
// True for the tables whose every change the record history keeps (data/History.h).
bool hasHistory(const TableDef& def);

// The table files, as the embedded driver makes them (its SqliteSchema.cpp).
// The CREATE TABLE statement of `def` (quoted identifiers, VARCHAR(n) columns, its key).
QString createStatement(const TableDef& def);
// The same, for a table of another name (a copy being built to replace the table).
QString createStatement(const TableDef& def, const QString& tableName);

// Creates the table file with its table, the change log its views follow (as the embedded
// driver makes it) and the record history; throws EDBEngineError if the file exists.
void create(const QString& directory, const TableDef& def);

} // namespace pajak::schema
