#pragma once
// Widening the fields of a data location made with older widths (the NPWP of 15 characters
// before the national 16-digit format), in place and all or nothing.

#include <QString>
#include <QStringList>

namespace pajak::upgrade {

struct Result {
    QStringList done;  // one line per table: what was widened, or that it was already current
};

// Widens every field of the location of `alias` whose declared width is its definition's
// older width. Each table is rebuilt in one transaction with its records (and their rowids),
// its key, indexes and triggers unchanged; a failure leaves the table as it was. Throws
// EDBEngineError naming the cause.
Result widen(const QString& alias);

} // namespace pajak::upgrade
