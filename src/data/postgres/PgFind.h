#pragma once
// The name index for finding on a server (data/Find.h holds the rules of what is found): a
// GIN index of pg_trgm's trigrams over the name column.

#include "data/Find.h"

namespace pajak::find {

// --- the name index on a server --------------------------------------------------------

// The pg_trgm index of `def`'s name column: "pajak_find_tWajibPajak".
QString serverIndexName(const schema::TableDef& def);
// The statements that make it, each "if not exists": the extension (a trusted one, which the
// database's owner may create) and a GIN index of trigrams over the name column.
QStringList serverIndexStatements(const schema::TableDef& def);
// The LIKE pattern that finds `part` anywhere, its own %, _ and \ escaped.
QString likePattern(const QString& part);

} // namespace pajak::find
