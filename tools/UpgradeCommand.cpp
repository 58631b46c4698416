#include "UpgradeCommand.h"

#include "data/Text.h"
#include "location/Upgrade.h"

#include <cstdio>
#include <unistd.h>

int upgradeCommand(const QString& alias, const QStringList& args)
{
    // --wide: names of 60 characters, amounts of 15 digits (see data/Widths.h).
    const bool wide = args == QStringList{QStringLiteral("--wide")};
    if (!args.isEmpty() && !wide) {
        std::fprintf(stderr, "pajak-data: %s\n", pajak::text("upgrade takes no arguments but --wide").toLocal8Bit().constData());
        return 2;
    }
    // Indexing ten million names takes a while: a terminal sees how far it is.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const auto progress = [terminal](const QString& table, qint64 done, qint64 total) {
        if (!terminal || total <= 0) return;
        std::fprintf(stderr, "\r%s: %lld of %lld", table.toLocal8Bit().constData(), static_cast<long long>(done),
                     static_cast<long long>(total));
        if (done >= total) std::fprintf(stderr, "\n");
        std::fflush(stderr);
    };
    // Errors are raised to main, which reports them in one line with status 1.
    for (const QString& line : pajak::upgrade::widen(alias).done) std::printf("%s\n", line.toLocal8Bit().constData());
    if (wide) {
        // The widths alone: the plain upgrade brings the rest up to date (looking the name
        // index over reads every record, which widening does not need).
        if (terminal) std::fprintf(stderr, "%s\n", pajak::text("Widening the tables...").toLocal8Bit().constData());
        for (const QString& line : pajak::upgrade::widenTo(alias, pajak::Widths::wide(), progress).done)
            std::printf("%s\n", line.toLocal8Bit().constData());
        return 0;
    }
    for (const QString& line : pajak::upgrade::addHistory(alias).done) std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    for (const QString& line : pajak::upgrade::addFindIndexes(alias, progress).done) std::printf("%s\n", line.toLocal8Bit().constData());
    // On a server, bringing the location up to date is what init does there: what is missing
    // or of an earlier kind (the change log, its trigger) is made anew in place.
    for (const QString& line : pajak::upgrade::bringUpToDate(alias).done) std::printf("%s\n", line.toLocal8Bit().constData());
    return 0;
}
