#include "CheckCommand.h"

#include "Tool.h"

#include "data/Schema.h"
#include "data/Text.h"
#include "data/Exception.h"
#include "data/Upkeep.h"
#include "data/Widths.h"
#include "location/SignIn.h"

using namespace pajak;

int checkCommand(const QStringList& args)
{
    if (!args.isEmpty()) return tool::usage(pajak::text("check takes no arguments"), "check");
    const std::unique_ptr<upkeep::Upkeep> location = upkeep::open(tool::kAlias);
    // Where the check landed, before the tables (a server's failover).
    for (const QString& line : location->checkLocation()) tool::out(line);
    // The widths the location's tables declare, which every part of the program follows.
    const Widths widths = widthsOf(tool::kAlias);
    tool::out(pajak::text("Widths: Nama %1, Nama Wajib Pajak %2, Jumlah Pajak %3 digits, passwords typed up to %4 characters (%5)")
                  .arg(widths.userName)
                  .arg(widths.taxpayerName)
                  .arg(widths.amount)
                  .arg(widths.password)
                  .arg(widths.isWide() ? pajak::text("wide") : pajak::text("as designed")));
    QStringList problems;
    // An alias that cannot be resolved is one error for the location, not one per table.
    for (const schema::TableDef& def : location->checkedTables()) {
        const upkeep::TableReport report = location->check(def);
        problems << report.problems << report.historyProblems;
        for (const QString& note : report.notes) tool::out(note);
        for (const QString& line : report.history) tool::out(line);
        // The integrity check's findings are many lines: they go to standard output, the
        // summary of each to the one error line.
        for (const QString& line : report.details) tool::out(line);
        // Records stored before the register's rules (or by another program): worth fixing, yet
        // every program shows them as they are, so they do not fail the check.
        for (const QString& line : report.warnings) tool::out(line);
        if (report.problems.isEmpty() && report.historyProblems.isEmpty()) tool::out(report.sound);
    }
    // Who of the register cannot sign in (no password, or a clear text of older data): the
    // administrator's to mend, never told at the sign-in dialog.
    try {
        const signin::Users users = signin::users(tool::kAlias);
        if (users.total > users.hashed)
            tool::out(pajak::text("Users who cannot sign in: %1 of %2 (without a password, or with a clear-text one of older data)")
                          .arg(users.total - users.hashed)
                          .arg(users.total));
    } catch (const Exception&) {
        // The register's own line above says why it cannot be read.
    }
    if (problems.isEmpty()) return tool::kOk;
    // A fault of the location (its directory missing) is the same for both tables: once.
    problems.removeDuplicates();
    // One line: every problem found, so that a single run tells the whole story.
    return tool::fail(problems.join(QStringLiteral("; ")));
}
