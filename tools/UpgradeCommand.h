#pragma once
#include <QStringList>

// `pajak-data upgrade`: widens the fields of a location made with older widths.
int upgradeCommand(const QString& alias, const QStringList& args);
