#include "CheckCommand.h"
#include "Tool.h"

#include "data/Alias.h"
#include "location/Maintenance.h"
#include "data/Schema.h"
#include "location/Settings.h"
#include "data/Text.h"

#include <QDir>
#include <QFileInfo>

using namespace pajak;

int checkCommand(const QStringList& args)
{
    if (!args.isEmpty()) return tool::usage(pajak::text("check takes no arguments"), "check");
    // An alias that cannot be resolved is one error for the location, not one per table.
    aliases::resolve(tool::kAlias);
    QStringList problems;
    // The letterhead settings too, once the office set any: the report cannot print without them.
    QList<schema::TableDef> defs = schema::all();
    if (QFileInfo::exists(QDir(aliases::resolve(tool::kAlias)).filePath(settings::fileName()))) defs << settings::definition();
    for (const schema::TableDef& def : defs) {
        const maintenance::TableReport report = maintenance::check(tool::kAlias, def);
        problems << report.problems << report.historyProblems;
        for (const QString& note : report.notes) tool::out(note);
        for (const QString& line : report.history) tool::out(line);
        // The integrity check's findings are many lines: they go to standard output, the
        // summary of each to the one error line.
        for (const QString& line : report.details) tool::out(line);
        // Records stored before the register's rules (or by another program): worth fixing, yet
        // every program shows them as they are, so they do not fail the check.
        for (const QString& line : report.warnings) tool::out(line);
        if (report.problems.isEmpty() && report.historyProblems.isEmpty())
            tool::out(pajak::text("%1: %2 records, ok").arg(def.fileName).arg(report.records));
    }
    if (problems.isEmpty()) return tool::kOk;
    // A fault of the location (its directory missing) is the same for both tables: once.
    problems.removeDuplicates();
    // One line: every problem found, so that a single run tells the whole story.
    return tool::fail(problems.join(QStringLiteral("; ")));
}
