#pragma once
// The names of what this program writes beside a place or in the temporary directory, and the
// removal of what an ended process of it left behind.

#include <QString>
#include <QStringList>

namespace pajak::files {

// The name pattern of a private temporary directory of this process ("pajak-data-PID-XXXXXX"
// in the temporary directory), for QTemporaryDir: the process id tells a later command whether
// the one that made it still runs.
QString privateDirTemplate();

// The name a file takes while this process writes it beside `fileName` in a directory
// (".NAME.part-PID"), before it is renamed into place.
QString partName(const QString& fileName);

// Removes what processes of this program that have ended (killed, or the power went) left
// behind: their private directories in the temporary directory and the files they were
// writing beside their places in `directories`. Only entries of this user with the names this
// program gives them, whose process no longer runs, are touched; failures are passed over.
// Returns the number of entries removed.
int removeLeftovers(const QStringList& directories);

// Removes the rollback journals in `directory` that SQLite will never read (a power cut kept
// the making of the file but not its first bytes; or the table is in WAL mode again), where no
// program holds a lock on the table. Call it only while this process has no table open there:
// looking closes a descriptor of the table, which drops this process's locks on it.
int removeStaleJournals(const QString& directory);

} // namespace pajak::files
