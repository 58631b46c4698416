#pragma once
// The embedded side of the upkeep interface (data/Upkeep.h): check's inspection of a table
// file (SqliteCheck), the backup's copy and the restore's one transaction (SqliteBackup), the
// upgrade (SqliteUpgrade), and the location's upkeep object with the NPWP change and
// sign-in's lookup (SqliteUpkeep).

#include "data/Alias.h"
#include "data/Upkeep.h"

namespace pajak::sqlite {

std::unique_ptr<upkeep::Upkeep> openUpkeep(const Alias& location);

// Check (SqliteCheck.cpp).
upkeep::TableReport check(const QString& alias, const QString& directory, const schema::TableDef& def);
upkeep::TableReport inspectFile(const QString& path, const QString& shown, const schema::TableDef& def);
bool holdsNoTable(const QString& path);
Widths declaredWidths(const QString& path, const schema::TableDef& def, Widths over);
schema::TableDef atDeclaredWidths(const QString& path, const schema::TableDef& def);

// Backup and restore (SqliteBackup.cpp).
void copyTable(const QString& from, const QString& to);
void replaceFromCopies(const QStringList& targets, const QStringList& copies, const QList<schema::TableDef>& defs,
                       const QList<qint64>& records, const QString& note);
void recoverInterrupted(const QString& directory);

// Upgrade (SqliteUpgrade.cpp).
QStringList widen(const QString& directory, const Widths& widths);
QStringList widenTo(const QString& directory, const Widths& widths, const upkeep::Progress& progress);
QStringList addFindIndexes(const QString& directory, const upkeep::Progress& progress);
QStringList addHistory(const QString& directory);

} // namespace pajak::sqlite
