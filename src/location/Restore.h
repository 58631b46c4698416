#pragma once
// Putting a backup of table files back into a location, in one transaction over its files.

#include <QString>
#include <QStringList>

namespace pajak::maintenance {

// Puts the copies in `directory` back into the location of `alias`: refuses while a program
// has a table open there, checks each copy first, then replaces the content of every table
// in one transaction over the files (the record history kept, with one entry more saying
// that the records came back); the settings file too when the backup has one (without one,
// the location's settings stay as they are). Returns a line per file restored.
QStringList restore(const QString& alias, const QString& directory);

} // namespace pajak::maintenance
