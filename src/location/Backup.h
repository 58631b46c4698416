#pragma once
// Backing up a location of table files: a consistent copy of each table, written beside the
// backup's place and renamed into it once whole.

#include "data/Schema.h"
#include "data/Upkeep.h"

#include <QString>
#include <QStringList>

namespace pajak::maintenance {

// Writes a consistent copy of each table of `alias`, and of its settings file when it has
// one, into `directory` (made owner-only when missing), while programs may be storing: each
// copy is written beside its name and renamed over it once whole and flushed. A settings
// file an earlier backup left there is removed when the location has none. Only an earlier
// backup is replaced: the data location of any alias, a table a program has open, or a file
// of a table's name that is no table file (the office's old files) refuses the backup before
// anything is written. Returns a line per file written.
QStringList backup(const QString& alias, const QString& directory);

// Throws EDBEngineError naming the server's own tool when `alias` points to a server, where
// `job` is that tool's; quiet otherwise (an alias that cannot be resolved included: the
// command says what is wrong with it).
void refuseOnServer(const QString& alias, upkeep::FileJob job);

// `a` and `b` name the same directory.
bool sameDirectory(const QString& a, const QString& b);
// "4 records", or "2 settings" for the settings file, as backup and restore say them.
QString countText(const schema::TableDef& def, qint64 records);

} // namespace pajak::maintenance
