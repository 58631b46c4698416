#pragma once
#include <QString>
#include <QStringList>

// `pajak-data npwp16 [--prefix-zero] FILE`: the taxpayers' new NPWPs from FILE, all or none.
int npwp16Command(const QString& alias, const QStringList& args);
