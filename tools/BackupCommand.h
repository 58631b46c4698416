#pragma once
#include <QStringList>

// `pajak-data backup DIR`: a consistent copy of both tables, while Pajak may be running.
int backupCommand(const QStringList& args);
