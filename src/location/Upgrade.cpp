/*
 * Passes each upgrade request to the upkeep object opened for the alias and wraps what comes back
 * as a Result. No state is kept between calls, and nothing is caught here, so an error reaches the
 * caller.
 */
#include "location/Upgrade.h"

#include "data/Upkeep.h"

namespace pajak::upgrade {

Result widen(const QString& alias) { return {upkeep::open(alias)->widen()}; }

Result widenTo(const QString& alias, const Widths& widths, const std::function<void(const QString& table, qint64 done, qint64 total)>& progress)
{
    return {upkeep::open(alias)->widenTo(widths, progress)};
}

Result addFindIndexes(const QString& alias, const std::function<void(const QString& table, qint64 done, qint64 total)>& progress)
{
    return {upkeep::open(alias)->addFindIndexes(progress)};
}

Result addHistory(const QString& alias) { return {upkeep::open(alias)->addHistory()}; }

Result bringUpToDate(const QString& alias) { return {upkeep::open(alias)->bringUpToDate()}; }

} // namespace pajak::upgrade
