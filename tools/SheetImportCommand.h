#pragma once
// `pajak-data import FILE [--sheet NAME] [--check] [--update]`: a received spreadsheet
// (.xlsx, .ods, .xls, .csv) into the users' or the taxpayers' table, all or nothing.

#include <QString>
#include <QStringList>

// Whether `args` (after "import") ask for a spreadsheet rather than a directory of old files.
bool asksForSheet(const QStringList& args);
// Returns the exit status.
int sheetImportCommand(const QString& alias, const QStringList& args);
