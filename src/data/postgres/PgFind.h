#pragma once
// The name index for finding on a server (data/Find.h holds the rules of what is found): a
// GIN index of pg_trgm's trigrams over the name column, folded to lower case under the
// server's ICU root collation, so that letter case is folded beyond ASCII ("CAFÉ" finds
// "Café") as the table files' trigram index folds it. A server without ICU, or an index made
// by an earlier version over the column itself, folds ASCII letters only (ILIKE) until
// upgrade makes it again.

#include "data/Find.h"

namespace pajak::pg {
class Connection;
}

namespace pajak::find {

// --- the name index on a server --------------------------------------------------------

// The pg_trgm index of `def`'s name column: "pajak_find_tWajibPajak".
QString serverIndexName(const schema::TableDef& def);
// Whether the server has the ICU root collation that folds case beyond ASCII.
bool serverFoldsCase(pg::Connection& c);
// The folded text of column `columnSql` (quoted) as the index holds it and finding compares
// it, each function and collation named with its schema.
QString serverFolded(const QString& columnSql);
// The statements that make it, each "if not exists": the extension (a trusted one, which the
// database's owner may create) and a GIN index of trigrams over the folded name column, or
// over the column itself where the server cannot fold (`folds` false).
QStringList serverIndexStatements(const schema::TableDef& def, bool folds);
// How the index of `def` is made now: missing, over the column itself (an earlier version's,
// or a server without ICU), or over the folded column.
enum class ServerIndex { Missing, Plain, Folded };
ServerIndex serverIndexKind(pg::Connection& c, const schema::TableDef& def);
// The LIKE pattern that finds `part` anywhere, its own %, _ and \ escaped.
QString likePattern(const QString& part);

} // namespace pajak::find
