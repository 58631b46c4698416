#pragma once
// The data tool's commands for a data location on a PostgreSQL server: each main() hands a
// command here when its alias or its argument is a server.

#include <QString>
#include <QStringList>

// True when the alias is defined and points to a server.
bool isServerAlias(const QString& alias);
// True when `init` or `alias set` is given a server location (a libpq URI or conninfo).
bool isServerInit(const QStringList& args);
bool isServerAliasSet(const QStringList& args);

// `pajak-data init URI`: defines `alias` for the server and creates the tables that are missing.
int serverInitCommand(const QString& alias, const QStringList& args);
// `pajak-data alias set NAME URI`.
int serverAliasSetCommand(const QStringList& args);
// `pajak-data check` on a server alias: fields, widths, key, notification, counts; reads only.
int serverCheckCommand(const QString& alias, const QStringList& args);
// `backup` and `restore` on a server alias: the server's own tools do that.
int serverBackupCommand(const QString& alias, const QString& command);
