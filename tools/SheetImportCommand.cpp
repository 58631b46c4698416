/*
 * Decides whether an import call means a spreadsheet, and runs that import. The command parses its
 * options into one Options value, makes the path absolute and leaves reading and writing to
 * importSheet, whose Result it turns into text. Bad rows and refusals go to standard error and end
 * in the data error status, while the summary goes to standard output. Malformed arguments end in
 * a usage error before the file is touched.
 */
#include "SheetImportCommand.h"

#include "Progress.h"
#include "Tool.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "exchange/SheetImport.h"
#include "exchange/sheets/Sheet.h"

#include <QFileInfo>

#include <cstdio>

namespace {

using namespace pajak;

constexpr const char* kSynopsis = "import FILE [--sheet NAME] [--check] [--update]";

// Passes on the data error status of tool::fail so that callers can return it directly. Its text
// promises that nothing changed, so it fits only failures that left the tables alone.
int refuse(const QString& line) { return tool::fail(text("import refused, nothing was changed: ") + line); }

} // namespace

bool asksForSheet(const QStringList& args)
{
    for (const QString& a : args) {
        // An option decides by itself: import --check without a file still counts as a sheet
        // import and gets the usage line about the missing file.
        if (a == QLatin1String("--sheet") || a == QLatin1String("--check") || a == QLatin1String("--update")) return true;
        // A file of any other ending is no directory of old table files either: the sheets'
        // refusal names what import reads.
        if ((sheets::formatOf(a) || QFileInfo(tool::absolute(a)).isFile()) && !QFileInfo(tool::absolute(a)).isDir()) return true;
    }
    // A directory ends up here even when it is named like old.xlsx, unless an option came with it.
    return false;
}

int sheetImportCommand(const QString& alias, const QStringList& args)
{
    sheetimport::Options options;
    QString file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--check")) {
            options.check = true;
        } else if (a == QLatin1String("--update")) {
            options.update = true;
        } else if (a == QLatin1String("--sheet")) {
            // The increment steps over the name, which the loop would otherwise take for the file.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) return tool::usage(text("--sheet needs the sheet's name"), kSynopsis);
            options.sheet = args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            // Tested before the file branch, so a mistyped option is not taken for a file name. A
            // file whose name starts with two dashes can be given as ./--name.
            return tool::usage(text("unknown option %1").arg(a), kSynopsis);
        } else if (file.isEmpty() && !a.isEmpty()) {
            file = a;
        } else {
            // A second file lands here, and so does an empty argument wherever it stands.
            return tool::usage(text("import takes one file"), kSynopsis);
        }
    }
    if (file.isEmpty()) return tool::usage(text("import needs a file (.xlsx, .ods, .xls or .csv)"), kSynopsis);
    const QString path = tool::absolute(file);
    try {
        ProgressLine line;
        const sheetimport::Result r = sheetimport::importSheet(alias, path, options, [&](qint64 rows, qint64 done, qint64 total) {
            line.showShare(text("Reading %1").arg(QFileInfo(path).fileName()), rows, done, total);
        });
        // Ends the progress line before any result is printed. When importSheet throws, the
        // destructor does the same while the try block is left, so the refusal also starts on its
        // own line.
        line.finish();
        if (!r.note.isEmpty()) tool::out(QStringLiteral("%1: %2").arg(r.origin, r.note));
        if (r.refusedTotal > 0) {
            // Every bad row on a line of its own, after the one line a script reads.
            const int status = refuse(text("%1 has %2 bad rows").arg(r.origin).arg(r.refusedTotal));
            for (const QString& bad : r.refused) std::fprintf(stderr, "  %s\n", bad.toLocal8Bit().constData());
            // The list may hold fewer rows than were refused: with 250 refused and 100 listed, the
            // last line says 150 more.
            if (r.refusedTotal > r.refused.size())
                std::fprintf(stderr, "  %s\n", text("... and %1 more").arg(r.refusedTotal - r.refused.size()).toLocal8Bit().constData());
            return status;
        }
        const QString& table = r.shown;
        // Tested before update on its own, so --check together with --update reports what would be
        // added and changed, not what was.
        if (options.check) {
            tool::out(options.update
                          ? text("%1: checked %2: %3 records would be added, %4 changed and %5 left unchanged; nothing was written")
                                .arg(table, r.origin)
                                .arg(r.added)
                                .arg(r.changed)
                                .arg(r.unchanged)
                          : text("%1: checked %2: %3 records would be imported; nothing was written").arg(table, r.origin).arg(r.added));
        } else if (options.update) {
            tool::out(text("%1: from %2: %3 records added, %4 changed, %5 left unchanged")
                          .arg(table, r.origin)
                          .arg(r.added)
                          .arg(r.changed)
                          .arg(r.unchanged));
        } else {
            tool::out(text("%1: imported %2 records from %3").arg(table).arg(r.added).arg(r.origin));
        }
        return tool::kOk;
    } catch (const Exception& e) {
        return refuse(e.message());
    }
}
