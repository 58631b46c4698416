#include "UpgradeCommand.h"

#include "data/Text.h"
#include "data/Upgrade.h"

#include <cstdio>

int upgradeCommand(const QString& alias, const QStringList& args)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "pajak-data: %s\n", pajak::text("upgrade takes no arguments").toLocal8Bit().constData());
        return 2;
    }
    // Errors are raised to main, which reports them in one line with status 1.
    for (const QString& line : pajak::upgrade::widen(alias).done) std::printf("%s\n", line.toLocal8Bit().constData());
    return 0;
}
