/*
 * Recognises the init and alias set calls whose argument names a server, and runs them on an alias
 * built with the postgresql driver.
 */
#include "ServerCommands.h"

#include "Tool.h"

#include "data/Alias.h"
#include "data/Text.h"
#include "data/Upkeep.h"

using namespace pajak;

bool isServerInit(const QStringList& args) { return args.size() == 1 && aliases::looksLikeServer(args[0]); }

bool isServerAliasSet(const QStringList& args)
{
    // The arguments still begin with the word set, so the server is the third: set NAME URI.
    return args.size() == 3 && args[0] == QLatin1String("set") && aliases::looksLikeServer(args[2]);
}

int serverInitCommand(const QString& alias, const QStringList& args)
{
    upkeep::open(Alias{alias, QStringLiteral("postgresql"), args.value(0)})->init(tool::out);
    return tool::kOk;
}

int serverAliasSetCommand(const QStringList& args)
{
    // Indexes without a size check, so isServerAliasSet must have accepted the arguments first.
    const Alias alias{args[1], QStringLiteral("postgresql"), args[2]};
    aliases::set(alias);
    tool::out(pajak::text("Alias %1 -> %2").arg(alias.name, aliases::describe(alias)));
    return tool::kOk;
}
