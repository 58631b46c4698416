#pragma once
// What ended processes of this program left behind, removed at start.

#include <QString>

namespace pajak::maintenance {

// What ended processes of this program left behind (see files::removeLeftovers), in the
// temporary directory and in the data location of `alias` when it is one of table files,
// with what a bulk command killed in its transaction left there rolled back. Quiet: an alias
// that cannot be resolved only narrows where it looks. Every command, and Pajak, runs it at
// start, before any table is open.
void removeLeftovers(const QString& alias);

} // namespace pajak::maintenance
