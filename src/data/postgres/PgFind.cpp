/*
 * Builds and inspects the trigram index on a table's name column. Whether the server has the ICU
 * collation decides if the folded or the bare column is indexed, and serverIndexKind() reads that
 * choice back from the index definition.
 */
#include "data/postgres/PgFind.h"

#include "data/postgres/Pg.h"

namespace pajak::find {

// --- the name index on a server ----------------------------------------------------------

QString serverIndexName(const schema::TableDef& def) { return QStringLiteral("pajak_find_") + def.tableName(); }

bool serverFoldsCase(pg::Connection& c)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_collation WHERE collname = 'und-x-icu' "
                                 "AND collnamespace = 'pg_catalog'::pg_catalog.regnamespace"))
               .rows()
           > 0;
}

QString serverFolded(const QString& columnSql)
{
    // PostgreSQL uses an expression index only for a query repeating the same expression, and
    // serverIndexKind() looks for this collation's name.
    return QStringLiteral("pg_catalog.lower(%1 COLLATE pg_catalog.\"und-x-icu\")").arg(columnSql);
}

QStringList serverIndexStatements(const schema::TableDef& def, bool folds)
{
    // No name column, no statements; otherwise they run in order within one transaction, as SET
    // LOCAL ends with it.
    if (nameColumn(def).isEmpty()) return {};
    const QString column = pg::quote(nameColumn(def));
    // "Already exists" is no news for the administrator's terminal.
    return {QStringLiteral("SET LOCAL client_min_messages = warning"), QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin ((%3) gin_trgm_ops)")
                .arg(pg::quote(serverIndexName(def)), pg::quote(def.tableName()), folds ? serverFolded(column) : column)};
}

ServerIndex serverIndexKind(pg::Connection& c, const schema::TableDef& def)
{
    // quote_ident keeps the name's capitals; to_regclass gives NULL for an absent index, so no row
    // comes back.
    const pg::Result r = c.exec(QStringLiteral("SELECT pg_catalog.strpos(pg_catalog.pg_get_indexdef(to_regclass(quote_ident($1))), "
                                               "'und-x-icu') > 0 WHERE to_regclass(quote_ident($1)) IS NOT NULL"),
                                {serverIndexName(def)});
    if (r.rows() == 0) return ServerIndex::Missing;
    return r.text(0, 0) == QLatin1String("t") ? ServerIndex::Folded : ServerIndex::Plain;
}

QString likePattern(const QString& part)
{
    QString p;
    for (const QChar c : part) {
        // Backslash is LIKE's default escape: "5%_a" becomes "%5\%\_a%", while an empty part gives
        // "%%", matching any non-null text.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) p += QLatin1Char('\\');
        p += c;
    }
    return QLatin1Char('%') + p + QLatin1Char('%');
}

} // namespace pajak::find
