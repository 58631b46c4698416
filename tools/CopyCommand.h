#pragma once
#include <QStringList>

// `pajak-data copy FROM TO`: copies both tables from one alias to another in one transaction
// on the target, which must hold no record.
int copyCommand(const QStringList& args);
