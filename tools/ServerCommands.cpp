#include "ServerCommands.h"
#include "RuleWarnings.h"
#include "Tool.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Init.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"

#include <cstdio>

using namespace pajak;

namespace {

using tool::fail;
using tool::out;

int usage(const QString& line)
{
    std::fprintf(stderr, "pajak-data: %s\n", line.toLocal8Bit().constData());
    return tool::kUsageError;
}

// Where the check landed among the servers the location names, and whether a store
// reported as stored there would survive the loss of that server: lines to print, warnings
// among them (which never fail the check: the tables are sound).
QStringList failoverReport(pg::Connection& c, const QString& uri)
{
    QStringList lines;
    const pg::Result r = c.exec(
        QStringLiteral("SELECT pg_is_in_recovery(), current_setting('synchronous_commit'), current_setting('synchronous_standby_names'), "
                       // Every role sees a row for each standby connected, if not its details.
                       "(SELECT count(*) FROM pg_stat_replication)"));
    const QString server = c.server();
    if (r.text(0, 0) == QLatin1String("t")) {
        lines << pajak::text("Warning: reached the database server %1, a standby: it takes no stores; name the primary "
                             "in the location, or add target_session_attrs=read-write to it")
                     .arg(server);
        return lines;
    }
    const QString commit = r.text(0, 1), names = r.text(0, 2).trimmed();
    const int standbys = r.text(0, 3).toInt();
    const int servers = pg::serverCount(uri);
    lines << (standbys > 0
                  ? pajak::text("Reached the database server %1, the primary; standbys streaming from it: %2").arg(server).arg(standbys)
                  : pajak::text("Reached the database server %1, the primary").arg(server));
    if (standbys > 0 && servers == 1)
        lines << pajak::text("Warning: the location names one server while standbys stream from it (%1): after a failover "
                             "the desks cannot reach the promoted one; name them all (host=primary,standby) with "
                             "target_session_attrs=read-write")
                     .arg(standbys);
    // "off" loses the latest commits even without a failover; "local" waits for no standby.
    if (commit == QLatin1String("off") || (commit == QLatin1String("local") && (standbys > 0 || servers > 1)))
        lines << pajak::text("Warning: synchronous_commit is %1 for this role and database: a store reported as stored may "
                             "be lost at a failover; set it to on")
                     .arg(commit);
    if (standbys > 0 && names.isEmpty())
        lines << pajak::text("Warning: synchronous_standby_names is empty while standbys stream from the primary (%1): "
                             "they follow it asynchronously, and a store reported as stored may be lost at a failover; "
                             "name them there")
                     .arg(standbys);
    if (!names.isEmpty() && standbys == 0)
        lines << pajak::text("Warning: synchronous_standby_names names standbys, yet none is connected to the primary: "
                             "every store waits until one is");
    return lines;
}

} // namespace

bool isServerAlias(const QString& alias)
{
    const auto a = aliases::find(alias);
    return a && a->isServer();
}

bool isServerInit(const QStringList& args)
{
    // `init` with no argument keeps the alias as it is; for a server alias that means the server.
    return (args.size() == 1 && pg::looksLikeServer(args[0])) || (args.isEmpty() && isServerAlias(tool::kAlias));
}

bool isServerAliasSet(const QStringList& args)
{
    return args.size() == 3 && args[0] == QLatin1String("set") && pg::looksLikeServer(args[2]);
}

int serverInitCommand(const QString& alias, const QStringList& args)
{
    const auto existing = aliases::find(alias);
    const QString uri = args.isEmpty() && existing ? existing->location : args.value(0);
    pg::checkLocation(uri); // a password is refused before anything is written or sent
    if (existing && existing->location != uri)
        return fail(text("alias %1 already points to %2; kept it (change it with: pajak-data alias set %1 %3)")
                        .arg(alias, existing->isServer() ? pg::describe(existing->location) : existing->location, init::shellWord(uri)));
    pg::Connection c(uri, QStringLiteral("init"));
    QStringList report;
    pg::schema::createMissing(c, &report);
    for (const QString& line : report) out(line);
    // The alias comes last: an init that failed half-way is then simply run again.
    if (existing) {
        out(pajak::text("Kept alias %1 -> %2").arg(existing->name, pg::describe(uri)));
    } else {
        aliases::set(Alias{alias, QStringLiteral("postgresql"), uri});
        out(pajak::text("Defined alias %1 -> %2 (in %3)").arg(alias, pg::describe(uri), aliases::configFile()));
    }
    return 0;
}

int serverAliasSetCommand(const QStringList& args)
{
    const QString name = args[1];
    const QString uri = args[2];
    aliases::set(Alias{name, QStringLiteral("postgresql"), uri});
    out(pajak::text("Alias %1 -> %2").arg(name, pg::describe(uri)));
    return 0;
}

int serverCheckCommand(const QString& alias, const QStringList& args)
{
    if (!args.isEmpty()) return usage(pajak::text("check takes no arguments"));
    const Alias a = aliases::resolveAny(alias);
    pg::Connection c(a.location, QStringLiteral("check"));
    QStringList problems;
    try {
        c.connect();
    } catch (const Exception& e) {
        return fail(e.message());
    }
    try {
        for (const QString& line : failoverReport(c, a.location)) out(line);
    } catch (const Exception& e) {
        return fail(e.message());
    }
    for (const schema::TableDef& def : schema::all()) {
        const pg::schema::TableReport report = pg::schema::check(c, def);
        problems << report.problems;
        for (const QString& note : report.notes) out(note);
        if (report.problems.isEmpty()) {
            // Records stored before the register's rules: warned of, never failing the check.
            for (const QString& warning : serverRuleWarnings(c, def)) out(warning);
            out(pajak::text("%1: %2 records, ok (on %3)").arg(def.tableName()).arg(report.records).arg(pg::describe(a.location)));
        }
    }
    if (problems.isEmpty()) return 0;
    return fail(problems.join(QStringLiteral("; ")));
}

int serverBackupCommand(const QString& alias, const QString& command)
{
    const Alias a = aliases::resolveAny(alias);
    const QString where = pg::describe(a.location);
    if (command == QLatin1String("backup"))
        return fail(pajak::text("alias %1 points to the database server %2: back it up with the server's own tool, "
                                "for example: pg_dump --format=custom --file=pajak.dump \"URI\" (see the README, \"Several desks\")")
                        .arg(alias, where));
    return fail(pajak::text("alias %1 points to the database server %2: restore a server backup with pg_restore, "
                            "for example: pg_restore --dbname=\"URI\" --clean --if-exists pajak.dump (see the README, \"Several desks\")")
                    .arg(alias, where));
}
