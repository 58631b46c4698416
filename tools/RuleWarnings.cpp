/*
 * Reads a table on the server through a cursor and feeds its rows as text to an audit, whose
 * warnings are the result.
 */
#include "RuleWarnings.h"

#include "data/Rules.h"

using namespace pajak;

QStringList serverRuleWarnings(pg::Connection& c, const schema::TableDef& def)
{
    // The SELECT follows the order of def.fields, so position j in a row is field j.
    QStringList columns;
    for (const schema::FieldDef& f : def.fields) columns << pg::quote(f.name);
    rules::Audit audit(def);
    // A cursor in a read-only transaction: a large table is read in parts, never whole.
    pg::Transaction t(c, "BEGIN READ ONLY");
    c.exec(QStringLiteral("DECLARE \"rule_rows\" NO SCROLL CURSOR FOR SELECT %1 FROM %2")
               .arg(columns.join(QStringLiteral(", ")), pg::quote(def.tableName())));
    QStringList row;
    while (true) {
        const pg::Result r = c.exec(QStringLiteral("FETCH 5000 FROM \"rule_rows\""));
        // 12000 records take four fetches: 5000, 5000, 2000 and an empty one.
        if (r.rows() == 0) break;
        for (int i = 0; i < r.rows(); ++i) {
            row.clear();
            for (int j = 0; j < r.columns(); ++j) row << r.text(i, j);
            audit.add(row);
        }
    }
    return audit.warnings();
}
