#pragma once
#include <QStringList>

// `pajak-data check`: both tables of the location, read only.
int checkCommand(const QStringList& args);
