#pragma once
// Widening the fields of a data location made with older widths (the NPWP of 15 characters
// before the national 16-digit format), in place and all or nothing.

#include "data/Widths.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace pajak::upgrade {

struct Result {
    QStringList done; // one line per table: what was widened, or that it was already current
};

// Widens every field of the location of `alias` whose declared width is its definition's
// older width (nothing on a server, whose widths init makes). Each table is rebuilt in one transaction with its records (and their rowids),
// its key, indexes and triggers unchanged; a failure leaves the table as it was. Throws
// EDBEngineError naming the cause.
Result widen(const QString& alias);

// Widens the location of `alias` to `widths` (`upgrade --wide`: names 60, amounts 15 digits,
// users' names 40, a typed password of 64), in place and every record kept; a field wider
// already is kept. On table files both in one transaction: a kill or a full disk leaves both
// as they were. On a server the columns change in place, rewriting nothing. `progress` is
// told each table as it is done.
Result widenTo(const QString& alias, const Widths& widths, const std::function<void(const QString& table, qint64 done, qint64 total)>& progress);

// Adds the name index for finding to every table of the location of `alias` that lacks it,
// or makes it again where it is out of step: each table in one transaction, filled from its
// records. `progress` is told (table file, records done, records in all) as it goes. On a
// server: the pg_trgm extension and the GIN indexes, in one transaction.
Result addFindIndexes(const QString& alias, const std::function<void(const QString& table, qint64 done, qint64 total)>& progress);

// Adds the record history (data/History.h) to every table file of the location of `alias`
// that lacks it, each in one transaction; the records already there get no entries. Nothing
// on a server, where init brings it.
Result addHistory(const QString& alias);

// What else an upgrade brings up to date: on a server, what init makes anew in place (the
// change log, its triggers, what is missing); nothing for table files.
Result bringUpToDate(const QString& alias);

} // namespace pajak::upgrade
