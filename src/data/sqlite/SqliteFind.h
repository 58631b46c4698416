#pragma once
// The name index for finding in a table file (data/Find.h holds the rules of what is found):
// an FTS5 table of trigrams kept by triggers.

#include "data/Find.h"

#include <functional>

struct sqlite3;

namespace pajak::find {

// --- the name index in a table file ------------------------------------------------------

// The FTS5 table in every table file that holds its name column.
QString sqliteIndexTable();
// The statements that make the name index of `def`'s table and the triggers that keep it,
// each "if not exists", without filling it (a new table file is empty).
QString sqliteIndexScript(const schema::TableDef& def);
// The FTS5 query that finds `part` as it stands: one quoted string, its quotes doubled, so that
// query words and signs in it find themselves.
QString ftsPhrase(const QString& part);
// Adds to the connection `db` the SQL function named by sqliteContainsName(): (text, part)
// is 1 when text contains part regardless of letter case, as Qt compares them (the rule the
// store applies to rows it reads in key order). Not for the file's schema: only statements
// of the connection itself may call it.
QString sqliteContainsName();
bool sqliteAddContains(sqlite3* db);
// True when the file open as `db` holds the name index of `def` with its triggers.
bool sqliteHasIndex(sqlite3* db, const schema::TableDef& def);
// What is wrong with the name index in `db` (a copy that may be written): nothing, or that it
// is out of step with the table. `missing` is set when there is none.
QStringList sqliteCheckIndex(sqlite3* db, const schema::TableDef& def, bool* missing);
// Adds the name index to the table file at `path`, filled from its records, in one
// transaction; `progress` is told (rows done, rows in all) as it goes. Returns what it did.
QString sqliteAddIndex(const QString& path, const schema::TableDef& def, const std::function<void(qint64 done, qint64 total)>& progress);
// The names of the triggers that keep the name index.
QStringList sqliteIndexTriggers();

// The name index of a table that was empty, filled by a load that went in with the triggers
// off (the bulk writer): its records are indexed by one statement, with the index's merging
// held back meanwhile, in the caller's transaction. A table without the index (or without
// its insert trigger, which the records would have passed) is left so.
class SqliteIndexLoad {
public:
    // The file attached to `db` as `schemaName`. Keeps what the index's own settings were.
    SqliteIndexLoad(sqlite3* db, const QString& schemaName, const schema::TableDef& def);
    SqliteIndexLoad(const SqliteIndexLoad&) = delete;
    SqliteIndexLoad& operator=(const SqliteIndexLoad&) = delete;
    // Indexes every record in the table; the records that come after it go in through the
    // triggers, which then fill the index themselves. Returns SQLite's code.
    int fill();
    // Puts the index's settings back as they were. Returns SQLite's code.
    int finish();

private:
    sqlite3* db_;
    QString fts_, config_, table_, column_;
    QList<QPair<QString, QString>> settings_; // the index's own rows for the settings changed (quoted values)
    bool present_ = false;
    bool held_ = false; // the settings changed
};

} // namespace pajak::find
