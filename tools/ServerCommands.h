#pragma once
// The data tool's commands that are given a server location (a libpq URI or conninfo) as an
// argument: main() hands a command here when its argument names a server.

#include <QString>
#include <QStringList>

// True when `init` or `alias set` is given a server location.
bool isServerInit(const QStringList& args);
bool isServerAliasSet(const QStringList& args);

// `pajak-data init URI`: defines `alias` for the server and creates the tables that are missing.
int serverInitCommand(const QString& alias, const QStringList& args);
// `pajak-data alias set NAME URI`.
int serverAliasSetCommand(const QStringList& args);
