/*
 * Searches the taxpayer table for one text and prints the matches as aligned columns. A table view
 * with three fields is opened first, because the finder is built on that view and turns the typed
 * text into a request. The request and the finder's store then go to the listing, which returns
 * the rows and a figure for the rest.
 */
#include "FindCommand.h"

#include "Tool.h"

#include "data/Field.h"
#include "data/Find.h"
#include "data/Table.h"
#include "data/Text.h"

using namespace pajak;

int findCommand(const QString& alias, const QStringList& args)
{
    if (args.size() != 1) return tool::usage(text("find needs one TEXT"), "find TEXT");
    const QString typed = args.first();
    if (!find::acceptable(typed)) return tool::usage(text("find: the text holds a control character"), "find TEXT");
    TTable view(nullptr, QStringLiteral("Table1"));
    new TStringField(&view, QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 16);
    new TStringField(&view, QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15);
    new TStringField(&view, QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7);
    view.setDatabaseName(alias);
    view.setTableName(schema::taxpayers().fileName);
    view.Open();
    TFinder finder(view);
    const find::Request request = finder.request(typed);
    if (request.isEmpty()) return tool::usage(text("find: nothing to find in '%1'").arg(typed), "find TEXT");
    const find::Listing found = find::list(finder.store(), request, find::kListedLines, find::kCountedMore);
    for (const store::Row& row : found.rows)
        tool::out(QStringLiteral("%1  %2  %3").arg(row.texts.value(0), -16).arg(row.texts.value(1), -15).arg(row.texts.value(2)));
    // A negative figure means there are more than kCountedMore, so only that lower bound can be
    // told.
    if (found.more < 0)
        tool::out(text("... and more than %1 more").arg(find::kCountedMore));
    else if (found.more > 0)
        tool::out(text("... and %1 more").arg(found.more));
    // Finding nothing is no error: the exit status stays kOk.
    if (found.rows.isEmpty()) tool::out(text("Not found: %1").arg(typed));
    return tool::kOk;
}
