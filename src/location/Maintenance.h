#pragma once
// What the data tool does to table files beyond the views: checking them against their
// definitions, looking up a user's stored password, backing up and restoring a location.
// Checking and looking up only read: every file of the location, journals included, stays
// byte-identical.

#include "data/Schema.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace pajak::maintenance {

struct TableReport {
    QString fileName;
    QStringList problems; // empty when the file matches its definition and is sound
    QStringList notes;    // what works but is worth knowing (a field of an older width)
    QStringList details;  // the integrity check's own findings, when it found any
    QStringList warnings; // stored records that fail the register's rules (data/Rules.h), per rule
    QStringList history;  // the record history: missing, or entries another program wrote not sealed yet
    // An entry of the record history that no longer follows from those before it: fails the
    // check, yet the file is sound, so a backup or a restore still takes it (the copy keeps
    // the evidence).
    QStringList historyProblems;
    qint64 records = -1; // -1 when it could not be counted
};

// Compares `def`'s file of `alias` with the definition (fields, widths, key) and runs
// SQLite's integrity check, on a copy taken by reading only; a sound file's records are then
// read against the register's rules, for warnings.
TableReport check(const QString& alias, const schema::TableDef& def);

// The stored Password of `username` in the users' table of `alias`; nullopt when there is
// no such user. Throws EDBEngineError when the table cannot be read.
std::optional<QString> storedPassword(const QString& alias, const QString& username);

// Writes a consistent copy of each table of `alias`, and of its settings file when it has
// one, into `directory` (made owner-only when missing), while programs may be storing: each
// copy is written beside its name and renamed over it once whole and flushed. A settings
// file an earlier backup left there is removed when the location has none. Only an earlier
// backup is replaced: the data location of any alias, a table a program has open, or a file
// of a table's name that is no table file (the office's old files) refuses the backup before
// anything is written. Returns a line per file written.
QStringList backup(const QString& alias, const QString& directory);

// Puts the copies in `directory` back into the location of `alias`: refuses while a program
// has a table open there, checks each copy first, removes the old journals and replaces each
// table by rename; the settings file too when the backup has one (without one, the
// location's settings stay as they are). Returns a line per file restored.
QStringList restore(const QString& alias, const QString& directory);

// What ended processes of this program left behind (see files::removeLeftovers), in the
// temporary directory and in the data location of `alias` when it is one of table files.
// Quiet: an alias that cannot be resolved only narrows where it looks. Every command, and
// Pajak, runs it at start, before any table is open.
void removeLeftovers(const QString& alias);

} // namespace pajak::maintenance
