/*
 * Carries out the upkeep jobs on tables held by a PostgreSQL server: checking them and the
 * server's failover setup, setting up and widening tables, building name indexes, changing an
 * NPWP, and answering questions about users, settings and history. openUpkeep hands out a
 * ServerUpkeep, which keeps just the alias name and the location and connects when a job needs it.
 * The check shares one connection between the location and its tables, while other jobs open their
 * own. Jobs that alter existing columns, indexes or records do so in one transaction, so a failure
 * before the commit leaves the database as it was. Jobs that belong to table files, such as backup
 * by directory, either do nothing here or throw a message naming the server's own tool.
 */
#include "data/Widths.h"
#include "data/postgres/PgUpkeep.h"

#include "data/Exception.h"
#include "data/Init.h"
#include "data/Rules.h"
#include "data/Session.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/PgBulk.h"
#include "data/postgres/PgFind.h"
#include "data/postgres/PgHistory.h"
#include "data/postgres/ServerSchema.h"

#include <libpq-fe.h>

namespace pajak::postgres {

namespace {

// --- check -----------------------------------------------------------------------------------

// Where the check landed among the servers the location names, and whether a store
// reported as stored there would survive the loss of that server: lines to print, warnings
// among them (which never fail the check: the tables are sound).
QStringList failoverReport(pg::Connection& c, const QString& uri)
{
    QStringList lines;
    // One statement fetches all four values, so they describe the same server at the same moment.
    // current_setting gives the values in force for this session, including any set for the role
    // or the database, which is why a warning below speaks of both.
    const pg::Result r = c.exec(
        QStringLiteral("SELECT pg_is_in_recovery(), current_setting('synchronous_commit'), current_setting('synchronous_standby_names'), "
                       // Every role sees a row for each standby connected, if not its details.
                       "(SELECT count(*) FROM pg_stat_replication)"));
    const QString server = c.server();
    // PostgreSQL sends a boolean as the text t or f. On a standby the report ends here, since the
    // remaining lines judge the settings of a primary.
    if (r.text(0, 0) == QLatin1String("t")) {
        lines << pajak::text("Warning: reached the database server %1, a standby: it takes no stores; name the primary "
                             "in the location, or add target_session_attrs=read-write to it")
                     .arg(server);
        return lines;
    }
    const QString commit = r.text(0, 1), names = r.text(0, 2).trimmed();
    const int standbys = r.text(0, 3).toInt();
    // Counted from the location's text, not asked of the server: it tells whether a desk has
    // another host to turn to. For example, one host named, two standbys connected,
    // synchronous_commit at local and no synchronous names give four lines: the server reached,
    // then the warnings for the location, the commit and the names.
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
    // Without names in synchronous_standby_names a commit waits for no standby, even with
    // synchronous_commit on, so this is tested apart from the commit setting.
    if (standbys > 0 && names.isEmpty())
        lines << pajak::text("Warning: synchronous_standby_names is empty while standbys stream from the primary (%1): "
                             "they follow it asynchronously, and a store reported as stored may be lost at a failover; "
                             "name them there")
                     .arg(standbys);
    // The opposite case: the server holds a synchronous commit until a named standby confirms it,
    // and none is there to do so.
    if (!names.isEmpty() && standbys == 0)
        lines << pajak::text("Warning: synchronous_standby_names names standbys, yet none is connected to the primary: "
                             "every store waits until one is");
    return lines;
}

// One warning line per field that stored records of `def` fail; reads only.
QStringList serverRuleWarnings(pg::Connection& c, const schema::TableDef& def)
{
    // The columns are selected in the order of def.fields because the audit receives bare values,
    // with nothing but their position to tell the fields apart.
    QStringList columns;
    for (const schema::FieldDef& f : def.fields) columns << pg::quote(f.name);
    rules::Audit audit(def, def.tableName());
    // A cursor in a read-only transaction: a large table is read in parts, never whole.
    pg::Transaction t(c, "BEGIN READ ONLY");
    // A cursor declared without HOLD exists only inside its transaction, so t must outlive the
    // loop. The fetches all read the snapshot taken here, so stores made meanwhile don't change
    // what is audited.
    c.exec(QStringLiteral("DECLARE \"rule_rows\" NO SCROLL CURSOR FOR SELECT %1 FROM %2")
               .arg(columns.join(QStringLiteral(", ")), pg::quote(def.tableName())));
    QStringList row;
    while (true) {
        // The loop ends at the first empty fetch, not at a short one: 12000 records come as 5000,
        // 5000, 2000 and 0 rows. An empty table ends it at once, and the audit then has seen no
        // row.
        const pg::Result r = c.exec(QStringLiteral("FETCH 5000 FROM \"rule_rows\""));
        if (r.rows() == 0) break;
        for (int i = 0; i < r.rows(); ++i) {
            row.clear();
            for (int j = 0; j < r.columns(); ++j) row << r.text(i, j);
            audit.add(row);
        }
    }
    return audit.warnings();
}

// --- the NPWP change -------------------------------------------------------------------------

class ServerRegister : public upkeep::NpwpRegister {
public:
    // The connection, the transaction and the lock are all taken here, so an object that exists
    // already holds the table. It should live no longer than the change needs, because desks
    // cannot store until it commits or is destroyed.
    explicit ServerRegister(const Alias& location) : uri_(location.location), c_(location.location, QStringLiteral("the NPWP change"))
    {
        // The lock wait is bounded by the busy timeout, while 0 leaves statements without a limit
        // of their own.
        c_.setTimeouts(TTable::busyTimeout(), 0);
        c_.begin();
        // No desk stores into the table meanwhile (reading goes on): a new NPWP checked as
        // free stays free until the change commits.
        try {
            c_.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table()));
        } catch (const pg::ServerError& e) {
            // 55P03 is PostgreSQL's code for a lock not available in time. Only that becomes the
            // message about another user; a lost connection or any other error goes on unchanged,
            // so that its real cause is reported.
            if (e.connectionLost() || e.sqlState() != QLatin1String("55P03")) throw;
            throw EDBEngineError(text("Table %1 is locked by another user on %2; try again when their work is done")
                                     .arg(schema::taxpayers().fileName, pg::describe(uri_)));
        }
        // The server's trigger writes an entry for each record changed, naming this user.
        history::serverEnter(c_, session::who());
    }
    // Whatever commit() has not made final is undone here, so leaving through an exception keeps
    // no half-finished change.
    ~ServerRegister() override { c_.rollback(); }
    int npwpWidth() override
    {
        // Reads the width the column really has on this server, which may differ from the built-in
        // definition. The result is 0 when the current schema shows this role no such column.
        const pg::Result r = c_.exec(QStringLiteral("SELECT character_maximum_length FROM information_schema.columns "
                                                    "WHERE table_schema = current_schema() AND table_name = $1 AND column_name = 'NPWP'"),
                                     {schema::taxpayers().tableName()});
        return r.rows() > 0 ? r.text(0, 0).toInt() : 0;
    }
    bool holds(const QString& npwp) override
    {
        // Runs inside the open transaction, so it also sees what change() has done before the
        // commit: after A is changed to B, A is free and B is held.
        return c_.execPrepared("npwp_holds", QStringLiteral("SELECT 1 FROM %1 WHERE \"NPWP\" = $1").arg(table()), {npwp}).rows() > 0;
    }
    void change(const QString& from, const QString& to) override
    {
        try {
            // A number that no record holds updates nothing and raises no error. After a server
            // error the transaction accepts no further statements, so the caller has to give up
            // the whole change, not just this number.
            c_.execPrepared("npwp_change", QStringLiteral("UPDATE %1 SET \"NPWP\" = $2 WHERE \"NPWP\" = $1").arg(table()), {from, to});
        } catch (const pg::ServerError& e) {
            // 42501 is PostgreSQL's code for insufficient privilege. The role could open the table
            // and still lack the right to update it, so this shows up only at the first change.
            if (e.sqlState() == QLatin1String("42501"))
                throw EDBEngineError(text("Permission denied: the role may not change records of table %1 on %2")
                                         .arg(schema::taxpayers().tableName(), pg::describe(uri_)));
            throw;
        }
    }
    void commit() override { c_.commit(); }

private:
    static QString table() { return pg::quote(schema::taxpayers().tableName()); }
    QString uri_;
    pg::Connection c_;
};

// --- the location ----------------------------------------------------------------------------

const char* const kCountUsers = "SELECT count(*),"
                                " coalesce(sum(CASE WHEN substr(\"Password\", 1, 7) = '$argon2' THEN 1 ELSE 0 END), 0),"
                                " coalesce(sum(CASE WHEN coalesce(\"Password\", '') = '' THEN 1 ELSE 0 END), 0)"
                                " FROM \"tUser\"";
// The name travels as a parameter and is never pasted into the statement, so quotes in it do no
// harm to the SQL.
const char* const kPasswordOf = "SELECT \"Password\" FROM \"tUser\" WHERE \"Username\" = $1";

class ServerUpkeep : public upkeep::Upkeep {
public:
    explicit ServerUpkeep(const Alias& location) : name_(location.name), uri_(location.location) {}

    QString describe() const override { return pg::describe(uri_); }

    using upkeep::Upkeep::init;
    void init(const upkeep::Say& say, const Widths& widths) override
    {
        const auto existing = aliases::find(name_);
        // This has to come before the comparison below as well, because that message prints the
        // location in full as part of a command to copy.
        pg::checkLocation(uri_); // a password is refused before anything is written or sent
        if (existing && existing->location != uri_)
            throw EDBEngineError(text("alias %1 already points to %2; kept it (change it with: pajak-data alias set %1 %3)")
                                     .arg(name_, aliases::describe(*existing), init::shellWord(uri_)));
        pg::Connection c(uri_, QStringLiteral("init"));
        QStringList report;
        // The report is collected first and said afterwards, so nothing is printed about the
        // tables if this step throws.
        pg::schema::createMissing(c, &report, widths);
        for (const QString& line : report) say(line);
        // The alias comes last: an init that failed half-way is then simply run again.
        if (existing) {
            say(pajak::text("Kept alias %1 -> %2").arg(existing->name, describe()));
        } else {
            aliases::set(Alias{name_, QStringLiteral("postgresql"), uri_});
            say(pajak::text("Defined alias %1 -> %2 (in %3)").arg(name_, describe(), aliases::configFile()));
        }
    }

    QStringList checkLocation() override
    {
        pg::Connection& c = checking();
        // Connecting explicitly makes an unreachable server fail here, before any table is
        // checked. The same connection then serves check(), so the tables are read on the server
        // that was reported.
        c.connect();
        return failoverReport(c, uri_);
    }
    Widths widths() override
    {
        pg::Connection c(uri_, pajak::text("the widths"));
        // For a varchar, atttypmod is the declared length plus 4: 24 means 20 characters, and -1,
        // no limit, becomes 0. quote_ident keeps the capitals in the table names, which
        // to_regclass would otherwise fold to lower case. A missing table gives NULL there and
        // simply contributes no rows.
        const pg::Result cols = c.exec(QStringLiteral("SELECT a.attname, CASE WHEN a.atttypmod > 4 THEN a.atttypmod - 4 ELSE 0 END "
                                                      "FROM pg_attribute a WHERE a.attrelid IN (to_regclass(quote_ident($1)), to_regclass(quote_ident($2))) "
                                                      "AND a.attnum > 0 AND NOT a.attisdropped"),
                                       {schema::users().tableName(), schema::taxpayers().tableName()});
        Widths w;
        for (int i = 0; i < cols.rows(); ++i) w.takeDeclared(cols.text(i, 0), cols.text(i, 1).toInt());
        // The password's width follows from the user name's, so it is set after the loop has taken
        // in the declared name width, replacing whatever was read for the password.
        w.password = Widths::passwordFor(w.userName);
        return w;
    }

    QList<schema::TableDef> checkedTables() override
    {
        // At the location's own widths: a wide location's are what it should have.
        QList<schema::TableDef> defs;
        const Widths widths = widthsOf(name_);
        for (const schema::TableDef& def : schema::all()) defs << rules::withWidths(def, widths);
        return defs;
    }
    upkeep::TableReport check(const schema::TableDef& def) override
    {
        pg::Connection& c = checking();
        const pg::schema::TableReport found = pg::schema::check(c, def);
        upkeep::TableReport report;
        report.fileName = def.fileName;
        report.problems = found.problems;
        report.notes = found.notes;
        // The audit selects every field of def by name, so it runs only once the structure is
        // known to match; a missing column would make its SELECT fail.
        report.records = found.records;
        // Records stored before the register's rules: warned of, never failing the check.
        if (report.problems.isEmpty()) report.warnings = serverRuleWarnings(c, def);
        // Filled in whatever the check found, so it means something only together with an empty
        // list of problems.
        report.sound = pajak::text("%1: %2 records, ok (on %3)").arg(def.tableName()).arg(report.records).arg(describe());
        return report;
    }

    void history(const history::Query& q, const std::function<void(const history::Entry&)>& each, bool) override
    {
        pg::Connection c(uri_, pajak::text("the history"));
        history::serverEach(c, describe(), q, each);
    }

    QStringList widen() override { return {}; }
    QStringList widenTo(const Widths& widths, const upkeep::Progress& progress) override
    {
        // A wider varchar changes the catalog alone: the server rewrites no row and rebuilds
        // no index. The change holds the table's lock only for that moment; it waits a
        // little for the desks' stores to end and is tried again rather than queue every
        // desk behind it for long.
        pg::Connection c(uri_, pajak::text("the upgrade"));
        // Every attempt is a fresh transaction over all the tables, since a lock timeout aborts
        // the one it happens in. There is no pause between attempts: the lock wait itself, up to 2
        // seconds, spaces them out, and the fifteenth failure is passed on.
        for (int attempt = 1;; ++attempt) {
            try {
                QStringList done;
                pg::Transaction t(c);
                // SET LOCAL lasts until the end of the transaction, so it must be repeated in each
                // attempt.
                c.exec(QStringLiteral("SET LOCAL lock_timeout = '2s'"));
                for (const schema::TableDef& def : schema::all()) {
                    const pg::Result cols = c.exec(QStringLiteral("SELECT a.attname, CASE WHEN a.atttypmod > 4 THEN a.atttypmod - 4 ELSE 0 END "
                                                                  "FROM pg_attribute a WHERE a.attrelid = to_regclass(quote_ident($1)) "
                                                                  "AND a.attnum > 0 AND NOT a.attisdropped"),
                                                   {def.tableName()});
                    // A table that exists has columns, so no rows means no table. The exception
                    // leaves before the commit, and tables altered earlier in this transaction
                    // stay as they were.
                    if (cols.rows() == 0)
                        throw EDBEngineError(pajak::text("Table %1 not found on the database server %2").arg(def.tableName(), describe()));
                    QStringList alters, widened;
                    for (int i = 0; i < cols.rows(); ++i) {
                        const QString name = cols.text(i, 0);
                        const int declared = cols.text(i, 1).toInt();
                        // The password column is left out by giving it no wanted width.
                        const int wanted = name == QLatin1String("Password") ? 0 : widths.of(name);
                        // Columns are only ever widened: with 30 wanted, one declared 20 is
                        // altered and one declared 30 or 40 is skipped. A column without a wanted
                        // width is skipped too.
                        if (wanted <= 0 || declared >= wanted) continue;
                        // The collation has to be repeated, because ALTER COLUMN TYPE without it
                        // falls back to the type's default, and text keys are compared in "C".
                        alters << QStringLiteral("ALTER COLUMN %1 TYPE VARCHAR(%2) COLLATE \"C\"").arg(pg::quote(name)).arg(wanted);
                        widened << pajak::text("'%1' from %2 to %3").arg(name).arg(declared).arg(wanted);
                    }
                    // All columns of a table go into one statement, so its lock is asked for once;
                    // a table that is wide enough is not locked at all.
                    if (!alters.isEmpty()) c.exec(QStringLiteral("ALTER TABLE %1 %2").arg(pg::quote(def.tableName()), alters.join(QStringLiteral(", "))));
                    if (progress) progress(def.fileName, 1, 1);
                    done << (widened.isEmpty() ? pajak::text("%1: wide already, not changed").arg(def.fileName)
                                               : pajak::text("%1: widened %2; every record kept as it was")
                                                     .arg(def.fileName, widened.join(QStringLiteral(", "))));
                }
                t.commit();
                // Only after the commit, since widths read again before it would still be the old
                // ones.
                forgetWidths();
                return done;
            } catch (const pg::ServerError& e) {
                // 55P03: a desk held the table past the wait; nothing was changed.
                if (e.sqlState() != QLatin1String("55P03") || attempt >= 15) throw;
            }
        }
    }
    QStringList addFindIndexes(const upkeep::Progress& progress) override
    {
        QStringList done;
        pg::Connection server(uri_, QStringLiteral("the name indexes"));
        // Building the index over ten million names takes minutes: no statement timeout here.
        server.setTimeouts(TTable::busyTimeout(), 0);
        // One transaction covers the drops and the builds, so a failed build brings back the index
        // that was dropped.
        pg::Transaction t(server);
        for (const schema::TableDef& def : schema::all()) {
            const QString name = find::serverIndexName(def);
            // An index left invalid by a failed build is made again.
            const pg::Result invalid
                = server.exec(QStringLiteral("SELECT 1 FROM pg_index WHERE indexrelid = to_regclass(quote_ident($1)) AND NOT indisvalid"),
                              {name});
            if (invalid.rows() > 0) server.exec(QStringLiteral("DROP INDEX %1").arg(pg::quote(name)));
            const bool folds = find::serverFoldsCase(server);
            // Asked after the invalid index is dropped, so the answer describes what is left.
            const find::ServerIndex kind = find::serverIndexKind(server, def);
            // An earlier version's, over the column itself, folded ASCII letters only.
            const bool refold = folds && kind == find::ServerIndex::Plain;
            if (refold) server.exec(QStringLiteral("DROP INDEX %1").arg(pg::quote(name)));
            if (progress) progress(def.fileName, 0, 1);
            // These run whatever was found above; the message below is chosen from what was there
            // beforehand, not from what they did.
            for (const QString& s : find::serverIndexStatements(def, folds)) server.exec(s);
            if (progress) progress(def.fileName, 1, 1);
            // The order of the tests matters. A plain index on a server that folds case is
            // reported as made again, while on one that doesn't it counts as present. One that had
            // been invalid is reported as added, even if an index was found after the drop.
            done << (refold                                      ? text("%1: name index made again, folding letter case as table files do")
                     : kind != find::ServerIndex::Missing && invalid.rows() == 0 ? text("%1: name index already present, not changed")
                                                                                  : text("%1: name index added"))
                        .arg(def.tableName());
        }
        t.commit();
        return done;
    }
    QStringList addHistory() override { return {}; }
    QStringList bringUpToDate() override
    {
        QStringList lines;
        // This calls the base class's init with one argument, which the using-declaration above
        // keeps visible beside the override.
        init([&](const QString& line) { lines << line; });
        return lines;
    }

    std::unique_ptr<upkeep::NpwpRegister> npwpRegister() override { return std::make_unique<ServerRegister>(Alias{name_, {}, uri_}); }

    int signInTried(const QString& key, bool right) override
    {
        pg::Connection c(uri_, pajak::text("table tSetting on %1").arg(describe()));
        c.setTimeouts(TTable::busyTimeout(), 30000);
        // The function's name is an identifier and cannot be a parameter, so it is quoted into the
        // text; the key and the outcome are parameters, the outcome sent as text and cast to
        // boolean. The count is left to the function on the server, so desks share it.
        return c.exec(QStringLiteral("SELECT %1($1, $2::boolean)").arg(pg::quote(pg::schema::signInTriedFunction())),
                      {key, right ? QStringLiteral("true") : QStringLiteral("false")})
            .text(0, 0)
            .toInt();
    }

    void storedPassword(const QString& username, const std::function<void(const char*, std::size_t)>& found) override
    {
        onRegister([&](pg::Connection& c) {
            const pg::Result r = c.exec(QString::fromLatin1(kPasswordOf), {username});
            // An unknown user leaves found uncalled, whereas a NULL password calls it with a null
            // pointer and length 0. The bytes belong to the result r, so found must copy what it
            // wants to keep.
            if (r.rows() > 0) found(r.isNull(0, 0) ? nullptr : PQgetvalue(r.get(), 0, 0), std::size_t(PQgetlength(r.get(), 0, 0)));
        });
    }
    upkeep::PasswordCounts passwords() override
    {
        upkeep::PasswordCounts u;
        onRegister([&](pg::Connection& c) {
            // The sums are wrapped in coalesce because SUM over an empty table is NULL. A NULL
            // password counts as empty: three users with an argon2 hash, a NULL and some other
            // text give 3, 1 and 1.
            const pg::Result r = c.exec(QString::fromLatin1(kCountUsers));
            u.total = r.text(0, 0).toLongLong();
            u.hashed = r.text(0, 1).toLongLong();
            u.empty = r.text(0, 2).toLongLong();
        });
        return u;
    }
    std::optional<QString> setting(const QString& key) override
    {
        // The few settings read as the letterhead reads them, in one round trip (start-up
        // waits for the sign-in's).
        const bulk::StoredSettings stored = readSettings(Alias{name_, {}, uri_});
        const auto it = stored.values.constFind(key);
        // A key that isn't stored gives nullopt, which the caller can tell from a key stored with
        // an empty value.
        if (it == stored.values.cend()) return std::nullopt;
        return *it;
    }

    QString tableDirectory(upkeep::FileJob job) override
    {
        // Neither job has a directory to offer, so this method always throws; the job decides only
        // which command the message suggests.
        if (job == upkeep::FileJob::Backup)
            throw EDBEngineError(
                pajak::text("alias %1 points to the database server %2: back it up with the server's own tool, "
                            "for example: pg_dump --format=custom --file=pajak.dump \"URI\" (see the README, \"Several desks\")")
                    .arg(name_, describe()));
        throw EDBEngineError(
            pajak::text("alias %1 points to the database server %2: restore a server backup with pg_restore, "
                        "for example: pg_restore --dbname=\"URI\" --clean --if-exists pajak.dump (see the README, \"Several desks\")")
                .arg(name_, describe()));
    }
    QStringList directories() override { return {}; }
    void recoverInterrupted() override {}

private:
    // The one connection check reads through, for the location and each table.
    pg::Connection& checking()
    {
        // Made at first use and kept for the life of this object, so a check of many tables
        // connects once.
        if (!checking_) checking_ = std::make_unique<pg::Connection>(uri_, QStringLiteral("check"));
        return *checking_;
    }
    // The register on a server, in one read-only transaction.
    template <typename Body>
    void onRegister(Body body)
    {
        pg::Connection c(uri_, pajak::text("table %1").arg(schema::users().fileName));
        c.setTimeouts(TTable::busyTimeout(), 30000);
        // Read only, so the server refuses any write a body might attempt. The connection ends
        // with this call, so a body must take its results out before it returns.
        pg::Transaction t(c, "BEGIN READ ONLY");
        body(c);
    }

    QString name_, uri_;
    std::unique_ptr<pg::Connection> checking_;
};

} // namespace

// Nothing is contacted here; a wrong location or an unreachable server shows up at the first job
// that connects.
std::unique_ptr<upkeep::Upkeep> openUpkeep(const Alias& location) { return std::make_unique<ServerUpkeep>(location); }

} // namespace pajak::postgres
