/*
 * Asks for the server refusal before it looks at the arguments, then makes the directory an
 * absolute path and prints the lines the backup returns.
 */
#include "BackupCommand.h"

#include "Tool.h"

#include "data/Alias.h"
#include "data/Text.h"
#include "location/Maintenance.h"

using namespace pajak;

int backupCommand(const QStringList& args)
{
    maintenance::refuseOnServer(tool::kAlias, upkeep::FileJob::Backup);
    if (args.size() != 1 || args[0].isEmpty()) return tool::usage(pajak::text("backup needs one directory"), "backup DIR");
    for (const QString& line : maintenance::backup(tool::kAlias, tool::absolute(args[0]))) tool::out(line);
    return tool::kOk;
}
