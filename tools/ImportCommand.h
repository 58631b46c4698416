#pragma once
// `pajak-data import DIR`: brings the office's old table files (tUser.db, tWajibPajak.db in
// the old Paradox format) from DIR into the tables of the data location, all or nothing.

#include <QString>
#include <QStringList>

// `args` are the arguments after "import"; `alias` is the data location. Returns the exit status.
int importCommand(const QString& alias, const QStringList& args);
