/*
 * Sends each bulk operation to the server driver or the embedded one, looking the alias up anew on
 * every call and keeping nothing in between.
 */
#include "data/Bulk.h"

#include "data/Alias.h"
#include "data/postgres/PgBulk.h"
#include "data/sqlite/SqliteBulk.h"

namespace pajak::bulk {

// The one place the bulk work picks its engine, by the alias's driver, as store::open does.

std::unique_ptr<Reader> openReader(const QString& alias, const QString& what)
{
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) return postgres::openReader(a, what);
    // The embedded driver takes the alias by name and has no use for `what`, which only the server
    // side receives.
    return sqlite::openReader(alias);
}

std::unique_ptr<Writer> openWriter(const QString& alias, const QList<Target>& targets, const QString& what, const Told& made)
{
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) return postgres::openWriter(a, targets, what, made);
    return sqlite::openWriter(alias, targets, made);
}

QString tableShown(const QString& alias, const schema::TableDef& def)
{
    // Only engine errors are swallowed, so that naming a table inside a message doesn't replace
    // the error being reported; other exceptions pass through.
    try {
        if (aliases::resolveAny(alias).isServer()) return def.tableName();
    } catch (const EDBEngineError&) {
    }
    return def.fileName;
}

StoredSettings readSettings(const QString& alias)
{
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) return postgres::readSettings(a);
    return sqlite::readSettings(alias);
}

void writeSettings(const QString& alias, const QMap<QString, QString>& changes, const QStringList& removed)
{
    // This return ends the function, so the settings go to one engine and never to both.
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) return postgres::writeSettings(a, changes, removed);
    sqlite::writeSettings(alias, changes, removed);
}

} // namespace pajak::bulk
