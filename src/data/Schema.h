#pragma once
// The two tables of the program as the data tool creates them.

#include <QList>
#include <QString>

namespace pajak::schema {

struct FieldDef {
    QString name;
    int width;
};

struct TableDef {
    QString fileName;        // "tUser.db"
    QList<FieldDef> fields;  // in the table's order
    QString primaryKey;      // a field name
    QString tableName() const { return fileName.section('.', 0, 0); }
};

const TableDef& users();      // tUser.db: Nama 15, Username 10, Password 10; key Username
const TableDef& taxpayers();  // tWajibPajak.db: NPWP 15, Nama Wajib Pajak 15, Jumlah Pajak 7; key NPWP
QList<TableDef> all();

// The CREATE TABLE statement of `def` (quoted identifiers, VARCHAR(n) columns, its key).
QString createStatement(const TableDef& def);

// Creates the table file with its table; throws EDBEngineError if the file exists.
void create(const QString& directory, const TableDef& def);

} // namespace pajak::schema
