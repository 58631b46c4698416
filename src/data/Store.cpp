#include "data/Store.h"

#include "data/Alias.h"
#include "data/Text.h"
#include "data/postgres/PgStore.h"
#include "data/sqlite/SqliteStore.h"

namespace pajak::store {

namespace {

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
        if (const auto a = aliases::find(alias); a && a->isServer()) postgres::dialAhead(a->location, busyTimeout, int(tables.size()));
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
