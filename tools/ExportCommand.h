#pragma once
// `pajak-data export TABLE FILE`: writes tUser or tWajibPajak out as FILE.csv or FILE.xlsx.

#include <QString>
#include <QStringList>

// `args` are the arguments after "export"; `alias` is the data location. Returns the exit status.
int exportCommand(const QString& alias, const QStringList& args);
