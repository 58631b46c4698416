#pragma once
// The embedded store driver: one table in one SQLite table file ("tUser.db" holding table
// "tUser"), through SQLite's C API.
//
// Rows are keyed by the table's primary key, or by rowid where it declares none (or an
// INTEGER key). Each store has its own connection (NOMUTEX: never shared between threads),
// in WAL mode with synchronous=FULL and no memory map.
//
// Change log: a table "pajak_changes" in the same file, written by triggers on the table, so
// that every writer (this program, another one, the sqlite3 shell) leaves the keys it
// inserted, removed or changed. `pajak-data init` makes it with the table. Opening never
// writes: a file made before the log existed (or by a tool that makes none) gets it at the
// first store through a view, inside that store's transaction; until then changesSince() says the order must be read again. The log
// keeps the latest changes only; a reader that fell further behind reads the
// whole order again.

#include "data/Store.h"

namespace pajak::sqlite {

// Opens `fileName` in `directory`, the data location of alias `alias` (for messages).
std::unique_ptr<store::Store> openTable(const QString& alias, const QString& directory, const QString& fileName, const QString& viewName,
                                        int busyTimeout);

// The name of the change-log table in every table file.
QString changeLogTable();
// How many of the latest changes the log keeps.
constexpr qint64 kChangeLogKept = 50000;

// The statements that make the change log of `table` (quoted), each one "if not exists":
// the log table and the triggers that fill it. `keyExprs` is the table's order key as the
// triggers name it on OLD and NEW: its quoted key columns, or rowid. A view's first store
// and the making of a new table file both make it from here.
QString changeLogScript(const QString& table, const QStringList& keyExprs);
// The statement that keeps the latest kChangeLogKept changes of the log in the attached
// database `schema` ("main" for the file itself), for a writer that stored many at once.
QString changeLogPrune(const QString& schema = QStringLiteral("main"));

} // namespace pajak::sqlite
