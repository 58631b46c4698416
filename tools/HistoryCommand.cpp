/*
 * Prints the record history to the terminal or exports it to a file. The listing first gathers the
 * optional key and start date into one query, then prints a heading line for each entry handed to
 * its callback, followed by that entry's field changes. The export passes the alias and the
 * absolute file path straight on. In both, a library exception ends as one error line.
 */
#include "HistoryCommand.h"

#include "Tool.h"

#include "data/Exception.h"
#include "data/History.h"
#include "data/Text.h"
#include "exchange/Export.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

using namespace pajak;

namespace {
const char* const kSynopsis = "history [KEY] [--since DATE]";
const char* const kExportSynopsis = "export history FILE.csv|FILE.xlsx";
} // namespace

int historyCommand(const QString& alias, const QStringList& args)
{
    history::Query q;
    // The key and --since may come in either order; a repeated --since replaces the earlier date,
    // while a second key is refused.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--since")) {
            if (i + 1 >= args.size()) return tool::usage(pajak::text("history: --since needs a date (YYYY-MM-DD)"), kSynopsis);
            // A date of the office's own calendar: from its local midnight on.
            const QDate day = QDate::fromString(args[++i], Qt::ISODate);
            if (!day.isValid()) return tool::usage(pajak::text("history: '%1' is not a date (YYYY-MM-DD)").arg(args[i]), kSynopsis);
            // At UTC+7, 2024-03-05 becomes 2024-03-04T17:00:00.000Z, so the text may carry the day
            // before.
            q.since = day.startOfDay().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
        } else if (q.key.isEmpty()) {
            q.key = args[i];
        } else {
            return tool::usage(pajak::text("history takes one key"), kSynopsis);
        }
    }
    try {
        qint64 n = 0;
        history::each(alias, q, [&](const history::Entry& e) {
            ++n;
            const QString when = e.when().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // An entry without a key would leave a blank at the end, which trimmed() removes.
            tool::out(QStringLiteral("%1  %2  %3  %4 %5").arg(when, history::whoText(e), e.table, history::kindText(e.kind), e.key).trimmed());
            for (const history::FieldChange& f : e.fields()) {
                // Tested first, so that a withheld field shows neither its old nor its new value,
                // whatever the entry's kind.
                if (f.withheld) tool::out(QStringLiteral("    %1: %2").arg(f.field, pajak::text("changed")));
                // A server statement's own entry counts no records: what it did, alone.
                else if (e.kind == QLatin1String("B") && f.after.isEmpty())
                    tool::out(QStringLiteral("    %1").arg(f.field));
                else if (e.kind == QLatin1String("B"))
                    tool::out(pajak::text("    %1: %2 records").arg(f.field, f.after));
                else
                    tool::out(QStringLiteral("    %1: '%2' -> '%3'").arg(f.field, f.before, f.after));
            }
        });
        // n counts entries, not printed lines; an empty history still ends with kOk.
        if (n == 0) tool::out(pajak::text("No history entries"));
        return tool::kOk;
    } catch (const Exception& e) {
        return tool::fail(QStringLiteral("history: ") + e.message());
    }
}

int exportHistoryCommand(const QString& alias, const QStringList& args)
{
    if (args.size() != 1) return tool::usage(pajak::text("export history needs a file"), kExportSynopsis);
    const QString file = tool::absolute(args[0]);
    try {
        const qint64 n = exporting::exportHistory(alias, file);
        tool::out(pajak::text("history: exported %1 lines to %2").arg(n).arg(file));
        return tool::kOk;
    } catch (const Exception& e) {
        return tool::fail(QStringLiteral("export: ") + e.message());
    }
}
