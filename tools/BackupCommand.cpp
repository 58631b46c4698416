#include "BackupCommand.h"
#include "Tool.h"

#include "data/Alias.h"
#include "data/Maintenance.h"

using namespace pajak;

int backupCommand(const QStringList& args)
{
    if (args.size() != 1 || args[0].isEmpty()) return tool::usage(QStringLiteral("backup needs one directory"), "backup DIR");
    for (const QString& line : maintenance::backup(tool::kAlias, tool::absolute(args[0]))) tool::out(line);
    return tool::kOk;
}
