#include "data/postgres/PgFind.h"

#include "data/postgres/Pg.h"

namespace pajak::find {

// --- the name index on a server ----------------------------------------------------------

QString serverIndexName(const schema::TableDef& def) { return QStringLiteral("pajak_find_") + def.tableName(); }

QStringList serverIndexStatements(const schema::TableDef& def)
{
    if (nameColumn(def).isEmpty()) return {};
    // "Already exists" is no news for the administrator's terminal.
    return {QStringLiteral("SET LOCAL client_min_messages = warning"), QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 gin_trgm_ops)")
                .arg(pg::quote(serverIndexName(def)), pg::quote(def.tableName()), pg::quote(nameColumn(def)))};
}

QString likePattern(const QString& part)
{
    QString p;
    for (const QChar c : part) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) p += QLatin1Char('\\');
        p += c;
    }
    return QLatin1Char('%') + p + QLatin1Char('%');
}

} // namespace pajak::find
