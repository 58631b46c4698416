/*
 * Keeps the fixed table definitions as function-local statics, built on the first call and handed
 * out by reference, so a caller may hold on to one while the program runs. The list from all()
 * instead carries copies, and leaves the settings table out.
 */
#include "data/Schema.h"

#include <QStringList>

namespace pajak::schema {

const TableDef& settings()
{
    static const TableDef def{QStringLiteral("tSetting.db"),
                              {{QStringLiteral("Key"), 20}, {QStringLiteral("Value"), 200}},
                              QStringLiteral("Key")};
    return def;
}

const TableDef& users()
{
    static const TableDef def{QStringLiteral("tUser.db"),
                              {{QStringLiteral("Nama"), 15}, {QStringLiteral("Username"), 10}, {QStringLiteral("Password"), 10}},
                              QStringLiteral("Username")};
    return def;
}

const TableDef& taxpayers()
{
    static const TableDef def{QStringLiteral("tWajibPajak.db"),
                              // The national format has 16 digits; locations made before it hold 15.
                              {{QStringLiteral("NPWP"), 16, 15}, {QStringLiteral("Nama Wajib Pajak"), 15}, {QStringLiteral("Jumlah Pajak"), 7}},
                              QStringLiteral("NPWP")};
    return def;
}

QList<TableDef> all() { return {users(), taxpayers()}; }

// Compares file names alone, so a copy of a definition with other widths still counts as the same
// table. The settings table gives false.
bool hasHistory(const TableDef& def) { return def.fileName == users().fileName || def.fileName == taxpayers().fileName; }

} // namespace pajak::schema
