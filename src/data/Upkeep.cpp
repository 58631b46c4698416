#include "data/Upkeep.h"

#include "data/postgres/PgUpkeep.h"
#include "data/sqlite/SqliteUpkeep.h"

namespace pajak::upkeep {

// The one place the upkeep picks its engine, by the alias's driver, as store::open and the
// bulk work do.

std::unique_ptr<Upkeep> open(const QString& alias) { return open(aliases::resolveAny(alias)); }

std::unique_ptr<Upkeep> open(const Alias& alias)
{
    if (alias.isServer()) return postgres::openUpkeep(alias);
    return sqlite::openUpkeep(alias);
}

// Backup and restore are work on table files alone (a server's own tools do it there).

TableReport inspectFile(const QString& path, const QString& shown, const schema::TableDef& def)
{
    return sqlite::inspectFile(path, shown, def);
}

bool holdsNoTable(const QString& path) { return sqlite::holdsNoTable(path); }

schema::TableDef atDeclaredWidths(const QString& path, const schema::TableDef& def) { return sqlite::atDeclaredWidths(path, def); }

void copyTableFile(const QString& from, const QString& to) { sqlite::copyTable(from, to); }

void replaceFromCopies(const QStringList& targets, const QStringList& copies, const QList<schema::TableDef>& defs,
                       const QList<qint64>& records, const QString& note)
{
    sqlite::replaceFromCopies(targets, copies, defs, records, note);
}

} // namespace pajak::upkeep
