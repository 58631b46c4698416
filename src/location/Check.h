#pragma once
// Checking a location's tables against their definitions. Reads only: every file of the
// location, journals included, stays byte-identical.

#include "data/Schema.h"
#include "data/Upkeep.h"

namespace pajak::maintenance {

using TableReport = upkeep::TableReport;

// Compares `def`'s table of `alias` with the definition (fields, widths, key) and runs the
// engine's integrity check, on a copy taken by reading only for table files; a sound
// table's records are then read against the register's rules, for warnings. What cannot be
// read is a problem of the report.
TableReport check(const QString& alias, const schema::TableDef& def);

} // namespace pajak::maintenance
