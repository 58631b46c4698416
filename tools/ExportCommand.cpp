/*
 * Writes one table to a spreadsheet or CSV file and reports the record count. The arguments are
 * checked first, so a wrong table name or file ending is answered with the usage before the export
 * begins. A library exception on the way becomes one error line and the exit status.
 */
#include "ExportCommand.h"

#include "Progress.h"
#include "Tool.h"

#include "data/Bulk.h"
#include "data/Exception.h"
#include "data/Rules.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "data/Widths.h"
#include "exchange/Export.h"

#include <QDir>

#include <cstdio>

int exportCommand(const QString& alias, const QStringList& args)
{
    using namespace pajak;
    const char* synopsis = "export tUser|tWajibPajak FILE.csv|FILE.xlsx";
    if (args.size() != 2) return tool::usage(pajak::text("export needs a table and a file"), synopsis);
    const schema::TableDef* def = nullptr;
    // Either the table's name or its file name is accepted, in exact case; def stays null when
    // neither matches.
    for (const schema::TableDef* d : {&schema::users(), &schema::taxpayers()})
        if (args[0] == d->tableName() || args[0] == d->fileName) def = d;
    if (!def) return tool::usage(pajak::text("export: unknown table '%1'").arg(args[0]), synopsis);
    if (!exporting::formatOf(args[1])) return tool::usage(pajak::text("export: the file name must end in .csv or .xlsx"), synopsis);
    const QString file = tool::absolute(args[1]);
    try {
        ProgressLine line;
        const QString shown = bulk::tableShown(alias, *def);
        // At the location's widths: a sheet's columns as wide as a wide location's names.
        const schema::TableDef located = rules::withWidths(*def, widthsOf(alias));
        // The lambda borrows line and shown, so both must outlive the export call.
        const qint64 n = exporting::exportTable(alias, located, file, [&](qint64 done, qint64 total) {
            line.show(pajak::text("Exporting %1").arg(shown), done, total);
        });
        line.finish();
        tool::out(pajak::text("%1: exported %2 records to %3").arg(shown).arg(n).arg(file));
        return 0;
    } catch (const Exception& e) {
        return tool::fail(QStringLiteral("export: ") + e.message());
    }
}
