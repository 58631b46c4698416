#pragma once

#include <QString>
#include <QStringList>

// `pajak-data history [KEY] [--since DATE]`: the record history, newest first, in local time.
int historyCommand(const QString& alias, const QStringList& args);
// `pajak-data export history FILE.csv|FILE.xlsx`.
int exportHistoryCommand(const QString& alias, const QStringList& args);
