/*
 * Checks the location, then the arguments, and prints each line the restore gives back.
 */
#include "RestoreCommand.h"

#include "Tool.h"

#include "data/Alias.h"
#include "data/Text.h"
#include "location/Maintenance.h"

using namespace pajak;

int restoreCommand(const QStringList& args)
{
    maintenance::refuseOnServer(tool::kAlias, upkeep::FileJob::Restore);
    // An empty argument is turned away here because tool::absolute would make the current
    // directory of it.
    if (args.size() != 1 || args[0].isEmpty()) return tool::usage(pajak::text("restore needs one directory"), "restore DIR");
    for (const QString& line : maintenance::restore(tool::kAlias, tool::absolute(args[0]))) tool::out(line);
    return tool::kOk;
}
