#pragma once
#include <QString>
#include <QStringList>

// pajak-data find TEXT: the taxpayers that TEXT finds, as the windows' find bar finds them, in
// key order: at most 50 lines, then how many more. Reads only.
int findCommand(const QString& alias, const QStringList& args);
