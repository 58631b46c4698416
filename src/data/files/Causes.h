#pragma once
// Naming why a file of a data location cannot be used: the real cause behind a system error,
// a path short enough for a message, the path limits, and finding a table file.

#include <QString>

namespace pajak::files {

// `path` shortened in the middle to about `max` characters, so that a message stays one
// readable line whatever a configuration file holds.
QString shortPath(const QString& path, int max = 200);

// `directory` is on a file system mounted read-only (a CD, a write-protected stick, an
// archive mounted so): nothing there can change, and no journal can be made beside a table.
bool onReadOnlyMedium(const QString& directory);

// The cause behind a system error number, in the words the data layer's messages use
// ("permission denied", "the file system is read-only", "disk full").
QString causeOf(int error);

// Refuses a data location whose table files (with the longest name SQLite gives a file beside
// one, a super-journal's) would have a path longer than SQLite takes: throws EDBEngineError
// naming the limit, in bytes of the path as the system spells it. The embedded driver knows
// the limit (its TableFile.cpp).
void checkPathLength(const QString& directory);

// The full path of table file `fileName` in the data location `directory` of `alias`, once
// the directory is searchable and the file exists and can be read; otherwise throws
// EDBEngineError naming the real cause.
QString tableFile(const QString& alias, const QString& directory, const QString& fileName);

// Why SQLite could not open or use `path` in `directory` when it failed with system error
// `error` (the system's error number behind SQLite's failure): a text naming the cause and the file, or empty when
// nothing more is known than SQLite's own message.
QString openCause(const QString& directory, const QString& path, int error);

} // namespace pajak::files
