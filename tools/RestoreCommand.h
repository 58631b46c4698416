#pragma once
#include <QStringList>

// `pajak-data restore DIR`: puts a backup back, while no program has the location open.
int restoreCommand(const QStringList& args);
