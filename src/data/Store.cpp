#include "data/Store.h"

#include "data/Alias.h"
#include "data/Text.h"
#include "data/Upkeep.h"
#include "data/postgres/PgStore.h"
#include "data/postgres/PgUpkeep.h"
#include "data/sqlite/SqliteStore.h"
#include "data/sqlite/SqliteUpkeep.h"

namespace pajak::store {

namespace {

// Built on first use. It stays empty until an observer is set, and calling an empty std::function
// throws, so it has to be tested before a call.
std::function<void(bool)>& observerSlot()
{
    static std::function<void(bool)> observer;
    return observer;
}

} // namespace

void setLockWaitObserver(std::function<void(bool waiting)> observer) { observerSlot() = std::move(observer); }
const std::function<void(bool waiting)>& lockWaitObserver() { return observerSlot(); }

void openingSoon(const QString& alias, const QStringList& tables, int busyTimeout)
{
    try {
        // Table files are left to open as before: opening them ahead measured no quicker.
        if (const auto a = aliases::find(alias); a && a->isServer()) postgres::dialAhead(a->location, busyTimeout, tables);
    } catch (const std::exception&) {
        // The views say what is wrong with the location.
    }
}

std::unique_ptr<Store> open(const QString& alias, const QString& tableName, const QString& viewName, int busyTimeout)
{
    if (tableName.isEmpty()) throw EDBEngineError(viewName + pajak::text(": No table file given (TableName is empty)"));
    if (const Alias a = aliases::resolveAny(alias); a.isServer())
        return postgres::openTable(a.name, a.location, tableName, viewName, busyTimeout);
    const QString directory = aliases::resolve(alias);
    return sqlite::openTable(alias, directory, tableName, viewName, busyTimeout);
}

} // namespace pajak::store

namespace pajak::upkeep {

// The upkeep's engine, picked here beside the views' by the alias's driver, as the bulk work
// picks its own.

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
