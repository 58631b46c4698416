#include "data/postgres/ServerSchema.h"

#include "data/Exception.h"
#include "data/Rules.h"
#include "data/Text.h"
#include "data/postgres/PgFind.h"
#include "data/postgres/PgHistory.h"

#include <optional>

namespace pajak::pg::schema {

namespace {

// functionCurrent spells this name out inside its SQL, so the two must change together. The
// trigger names below are how existing triggers are found: under a new name a second trigger would
// be added beside the old one, and both would log the same store.
const QString kFunction = QStringLiteral("pajak_note_change");
const QString kLogFunction = QStringLiteral("pajak_log_change");
const QString kRowTrigger = QStringLiteral("pajak_changes");
const QString kTruncateTrigger = QStringLiteral("pajak_changes_truncate");
const QString kLoadTrigger = QStringLiteral("pajak_changes_load");

// Matches by name within the current schema and ignores argument types. createMissing uses it only
// to choose whether to report an update; whether the functions get written is decided by
// functionCurrent.
bool functionExists(Connection& c, const QString& name)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE n.nspname = current_schema() AND p.proname = $1"),
                  {name})
               .rows()
           > 0;
}

bool triggerExists(Connection& c, const QString& table, const QString& trigger)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgrelid = %1 AND tgname = $2").arg(tableByParameter(1)), {table, trigger}).rows()
           > 0;
}

// What follows an entry numbered `n` of table `p_table`: the announcement, and now and then
// the cut of old entries. The log writer and the row trigger both end an entry with it.
QString afterEntry(const QString& schemaName)
{
    return QStringLiteral(R"SQL(
    -- This program's desks announce their stores after the commit: a notification sent
    -- inside the transaction makes every notifying commit wait for the one before, disk
    -- flush and all. Any other writer is announced here, by table only, which the server
    -- sends once per transaction however many rows it wrote.
    IF pg_catalog.current_setting(ANNOUNCE, true) IS DISTINCT FROM 'self' THEN
        PERFORM pg_catalog.pg_notify(CHANNEL, pg_catalog.json_build_object('table', p_table)::pg_catalog.text);
    END IF;
    -- Bounded below: within one long transaction (an import, a copy) the entries deleted
    -- before stay in the index until it commits, and an open range would walk them all each
    -- time. The sequence skips the numbers of rolled-back entries, so a cut reaches ten
    -- thousand back; entries another cut is deleting are left to it, never waited for.
    IF n % 1000 = 0 THEN
        DELETE FROM LOG WHERE "id" IN (SELECT "id" FROM LOG WHERE "id" > n - KEPT - 10000 AND "id" <= n - KEPT
                                       FOR UPDATE SKIP LOCKED);
    END IF;)SQL")
        .replace(QStringLiteral("LOG"), quote(schemaName) + QLatin1Char('.') + quote(changeLogTable()))
        .replace(QStringLiteral("CHANNEL"), QStringLiteral("'") + changeChannel() + QStringLiteral("'"))
        .replace(QStringLiteral("KEPT"), QString::number(kChangeLogKept))
        .replace(QStringLiteral("ANNOUNCE"), QLatin1Char('\'') + announceSetting() + QLatin1Char('\''));
}

// The log writer: one entry, numbered from the log's sequence and tagged with its transaction.
// No lock is held through the commit: entries are numbered in the order they are written, not
// committed, and readers tell late commits by their transaction (see the server store's
// changesSince). The row trigger writes its entries itself (a call of one function from
// another costs more than the entry); this is for the statement's entries.
QString logFunctionStatement(const QString& schemaName)
{
    return QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %2.%1(p_table text, p_kind text, p_key text[]) RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    n bigint;
BEGIN
    INSERT INTO %2.%3 ("table_name", "kind", "key") VALUES (p_table, p_kind, p_key) RETURNING "id" INTO n;%4
END
$f$)SQL")
        .arg(quote(kLogFunction), quote(schemaName), quote(changeLogTable()), afterEntry(schemaName));
}

// The trigger function. SECURITY DEFINER with a fixed search path: a desk's role needs no
// right on the log to store a record, and cannot point the function at tables of its own.
// The key columns are the trigger's arguments; a key of one column (every table of the
// program's) is read straight from the row. A row's entry is written here, not through the
// log writer: this runs for every row stored, and the call would double its cost.
QString functionStatement(const QString& schemaName)
{
    return QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %2.%1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    old_key text[];
    new_key text[];
    p_table text := TG_TABLE_NAME;
    kind text;
    n bigint;
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        PERFORM %2.%3(TG_TABLE_NAME, 'T', ARRAY[]::pg_catalog.text[]);
        RETURN NULL;
    END IF;
    -- A bulk load: its rows are not logged one by one (the row trigger skips them); lists
    -- read the table's order again instead.
    IF TG_LEVEL = 'STATEMENT' THEN
        PERFORM %2.%3(TG_TABLE_NAME, 'L', ARRAY[]::pg_catalog.text[]);
        RETURN NULL;
    END IF;
    IF TG_NARGS = 1 THEN
        IF TG_OP <> 'INSERT' THEN old_key := ARRAY[pg_catalog.to_jsonb(OLD) ->> TG_ARGV[0]]; END IF;
        IF TG_OP <> 'DELETE' THEN new_key := ARRAY[pg_catalog.to_jsonb(NEW) ->> TG_ARGV[0]]; END IF;
    ELSE
        IF TG_OP <> 'INSERT' THEN
            old_key := ARRAY(SELECT pg_catalog.to_jsonb(OLD) ->> a FROM pg_catalog.unnest(TG_ARGV) WITH ORDINALITY AS t(a, o) ORDER BY o);
        END IF;
        IF TG_OP <> 'DELETE' THEN
            new_key := ARRAY(SELECT pg_catalog.to_jsonb(NEW) ->> a FROM pg_catalog.unnest(TG_ARGV) WITH ORDINALITY AS t(a, o) ORDER BY o);
        END IF;
    END IF;
    -- A changed key is the old one removed and the new one inserted: two entries.
    IF TG_OP = 'UPDATE' AND old_key IS DISTINCT FROM new_key THEN
        INSERT INTO %2.%4 ("table_name", "kind", "key") VALUES (p_table, 'R', old_key);
        kind := 'I';
    ELSE
        kind := CASE TG_OP WHEN 'INSERT' THEN 'I' WHEN 'DELETE' THEN 'R' ELSE 'U' END;
    END IF;
    INSERT INTO %2.%4 ("table_name", "kind", "key") VALUES (p_table, kind, CASE WHEN kind = 'R' THEN old_key ELSE new_key END)
        RETURNING "id" INTO n;%5
    RETURN NULL;
END
$f$)SQL")
        .arg(quote(kFunction), quote(schemaName), quote(kLogFunction), quote(changeLogTable()), afterEntry(schemaName));
}

// Gives pajak_changes_id_seq. New logs and upgraded ones both take the name from here, so they end
// up with the same sequence.
QString sequenceName() { return changeLogTable() + QStringLiteral("_id_seq"); }
QString xidIndexName() { return changeLogTable() + QStringLiteral("_xid"); }

QStringList logStatements()
{
    // The order is fixed: the table's default names the sequence, so the sequence comes first, and
    // it can be tied to the "id" column only once the table exists. OWNED BY makes the server drop
    // the sequence along with the table.
    const QString log = quote(changeLogTable()), seq = quote(sequenceName());
    return {QStringLiteral("CREATE SEQUENCE %1").arg(seq),
            QStringLiteral("CREATE TABLE %1 (\"id\" bigint PRIMARY KEY DEFAULT nextval('%2'), "
                           "\"xid\" xid8 DEFAULT pg_current_xact_id(), \"table_name\" text NOT NULL, "
                           "\"kind\" char(1) NOT NULL, \"key\" text[] NOT NULL, \"at\" timestamptz NOT NULL DEFAULT now())")
                .arg(log, seq),
            QStringLiteral("ALTER SEQUENCE %1 OWNED BY %2.\"id\"").arg(seq, log),
            QStringLiteral("CREATE INDEX %1 ON %2 (\"xid\")").arg(quote(xidIndexName()), log)};
}

// A log made before entries carried their transaction (numbered under a lock instead): the
// column, the sequence (on from the highest number used) and the index are added. The entries
// there keep no transaction: every desk has read them by their numbers already.
QStringList logUpgradeStatements()
{
    const QString log = quote(changeLogTable()), seq = quote(sequenceName());
    // The lock keeps other writers out until the transaction ends, so the highest number read for
    // setval cannot be overtaken. The column is added first and given its default afterwards; done
    // in one statement, the existing entries would all be stamped with the upgrade's own
    // transaction. With false as its last argument, setval makes the next number exactly the one
    // given: 42 after a highest id of 41, or 1 for an empty log.
    return {QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(log),
            QStringLiteral("ALTER TABLE %1 ADD COLUMN \"xid\" xid8").arg(log),
            QStringLiteral("ALTER TABLE %1 ALTER COLUMN \"xid\" SET DEFAULT pg_current_xact_id()").arg(log),
            QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1 OWNED BY %2.\"id\"").arg(seq, log),
            QStringLiteral("SELECT setval('%1', coalesce((SELECT max(\"id\") FROM %2), 0) + 1, false)").arg(seq, log),
            QStringLiteral("ALTER TABLE %1 ALTER COLUMN \"id\" SET DEFAULT nextval('%2')").arg(log, seq),
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"xid\")").arg(quote(xidIndexName()), log)};
}

bool logHasTransactions(Connection& c)
{
    // Also false when the log table itself is missing, so createMissing asks this only after
    // tableExists has said yes.
    return c.exec(QStringLiteral("SELECT 1 FROM pg_attribute WHERE attrelid = %1 AND attname = 'xid' AND NOT attisdropped")
                      .arg(tableByParameter(1)),
                  {changeLogTable()})
               .rows()
           > 0;
}

// The function as this program writes it now; an older one numbered entries under a lock that
// made every desk's store wait for the one before.
bool functionCurrent(Connection& c, const QString& name)
{
    // The kind is judged from the stored source text, as no version is kept. A missing function
    // gives no row and so counts as not current, which is how a first run gets its functions. The
    // TG_LEVEL condition binds only the trigger function. functionStatement must therefore keep
    // that word, and neither function's text may contain the two excluded phrases, even in a
    // comment, or every run would replace them again. The backslashes make the underscores
    // literal, since LIKE takes a bare one for any character.
    return c.exec(QStringLiteral("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE n.nspname = current_schema() AND p.proname = $1 "
                                 "AND p.prosrc NOT LIKE '%pg\\_advisory\\_xact\\_lock%' AND p.prosrc NOT LIKE '%coalesce(max(%' "
                                 "AND (p.proname <> 'pajak_note_change' OR p.prosrc LIKE '%TG\\_LEVEL%')"),
                  {name})
               .rows()
           > 0;
}

// The function runs on pg_catalog alone with every name qualified; an earlier one searched
// the tables' schema too, where a desk allowed to create objects could plant a function of
// a built-in's name that would then run as the owner.
bool functionHardened(Connection& c, const QString& name)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE n.nspname = current_schema() AND p.proname = $1 "
                                 "AND pg_catalog.array_to_string(p.proconfig, ' ') = 'search_path=pg_catalog, pg_temp'"),
                  {name})
               .rows()
           > 0;
}

// The trigger function writes its rows' entries itself (an earlier one called the log writer
// for each, at twice the cost of a store's entry). Either holds no lock.
bool rowEntriesWrittenInPlace(Connection& c)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE n.nspname = current_schema() AND p.proname = $1 AND p.prosrc LIKE '%TG\\_NARGS%'"),
                  {kFunction})
               .rows()
           > 0;
}

// The row trigger as this program makes it now: skipped by a bulk load, which the statement
// trigger logs as one entry instead.
bool rowTriggerCurrent(Connection& c, const QString& table)
{
    // pg_get_triggerdef writes the trigger out with its WHEN condition, so finding the load
    // setting's name in that text shows the row trigger has the condition. A table without the
    // trigger also gives false, which is why callers test triggerExists first.
    return c.exec(QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgrelid = %1 AND tgname = $2 AND pg_get_triggerdef(oid) LIKE $3")
                      .arg(tableByParameter(1)),
                  {table, kRowTrigger, QLatin1Char('%') + loadSetting() + QLatin1Char('%')})
               .rows()
           > 0;
}

// The statements that make `def`'s triggers what they are now; `replaced` is set when one of
// them replaces a trigger of an earlier kind.
QStringList triggerStatements(const pajak::schema::TableDef& def, Connection& c, bool* replaced)
{
    QStringList out;
    const QString table = quote(def.tableName());
    const QString loading = QStringLiteral("current_setting('%1', true)").arg(loadSetting());
    if (triggerExists(c, def.tableName(), kRowTrigger) && !rowTriggerCurrent(c, def.tableName())) {
        out << QStringLiteral("DROP TRIGGER %1 ON %2").arg(quote(kRowTrigger), table);
        *replaced = true;
    }
    if (out.size() > 0 || !triggerExists(c, def.tableName(), kRowTrigger))
        out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW "
                              "WHEN (%5 IS DISTINCT FROM 'on') EXECUTE FUNCTION %3('%4')")
                   .arg(quote(kRowTrigger), table, quote(kFunction),
                        QString(def.primaryKey).replace(QLatin1Char('\''), QStringLiteral("''")), loading);
    if (!triggerExists(c, def.tableName(), kLoadTrigger))
        out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH STATEMENT "
                              "WHEN (%4 = 'on') EXECUTE FUNCTION %3()")
                   .arg(quote(kLoadTrigger), table, quote(kFunction), loading);
    if (!triggerExists(c, def.tableName(), kTruncateTrigger))
        out << QStringLiteral("CREATE TRIGGER %1 AFTER TRUNCATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(quote(kTruncateTrigger), table, quote(kFunction));
    return out;
}

} // namespace

QString tableByParameter(int n) { return QStringLiteral("to_regclass(quote_ident(current_schema()) || '.' || quote_ident($%1))").arg(n); }

// The log table, the channel and the row trigger share this text but are separate objects, each
// with its own literal, so changing one does not change the others.
QString changeLogTable() { return QStringLiteral("pajak_changes"); }
QString changeChannel() { return QStringLiteral("pajak_changes"); }
// A session that sets this to 'self' takes over the announcing, and the log function then sends
// nothing. Left unset it reads as NULL, which is distinct from 'self', so the server announces the
// change.
QString announceSetting() { return QStringLiteral("pajak.announce"); }
// With this set to 'on', the row trigger is skipped and a whole statement leaves one 'L' entry
// without keys.
QString loadSetting() { return QStringLiteral("pajak.load"); }
// The blanks around the colon are part of the match, as the server drops a repeated notification
// only when its text is identical.
QString announcement(const QString& table)
{
    // As the trigger's json_build_object writes it (the program's table names need no
    // escaping), so that the server sends either once in a transaction.
    return QStringLiteral("{\"table\" : \"%1\"}").arg(table);
}

int serverWidth(const pajak::schema::TableDef& def, const pajak::schema::FieldDef& f)
{
    // The users' password column has the width of a hash instead of the width in its definition.
    // createStatement and check both ask here, so a table made by the one passes the other.
    if (def.fileName == pajak::schema::users().fileName && f.name == QLatin1String("Password")) return kPasswordHashWidth;
    return f.width;
}

QString settingsTable() { return QStringLiteral("tSetting"); }

QString signInTriedFunction() { return QStringLiteral("pajak_signin_try"); }

QString signInTriedStatement(const QString& schemaName)
{
    // Only keys of wrong tries: a desk may count and clear them, never set anything else. The
    // count goes up in one statement, so that two desks' tries are both counted.
    const QString settings = quote(schemaName) + QLatin1Char('.') + quote(settingsTable());
    return QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1.%2(p_key text, p_right boolean) RETURNS integer LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    n integer;
BEGIN
    IF p_key IS NULL OR pg_catalog.left(p_key, 6) <> 'Tries:' OR pg_catalog.length(p_key) > 20 THEN
        RAISE EXCEPTION 'not a key of wrong tries' USING ERRCODE = '22023';
    END IF;
    IF p_right THEN
        DELETE FROM %3 WHERE "Key" = p_key;
        RETURN 0;
    END IF;
    INSERT INTO %3 AS s ("Key", "Value")
        VALUES (p_key, '1 ' || pg_catalog.to_char(pg_catalog.clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'))
        ON CONFLICT ("Key") DO UPDATE SET "Value" =
            (CASE WHEN pg_catalog.split_part(s."Value", ' ', 1) ~ '^[0-9]{1,6}$' THEN pg_catalog.split_part(s."Value", ' ', 1)::integer ELSE 0 END + 1)::pg_catalog.text
            || ' ' || pg_catalog.split_part(EXCLUDED."Value", ' ', 2)
        RETURNING pg_catalog.split_part("Value", ' ', 1)::integer INTO n;
    RETURN n;
END
$f$)SQL")
        .arg(quote(schemaName), quote(signInTriedFunction()), settings);
}

QString settingsCreateStatement()
{
    // IF NOT EXISTS lets this run on its own; createMissing still looks first, so that it can
    // report whether the table was kept or created.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Key\" VARCHAR(20) COLLATE \"C\" NOT NULL PRIMARY KEY, "
                          "\"Value\" VARCHAR(200) NOT NULL)")
        .arg(quote(settingsTable()));
}

QString createStatement(const pajak::schema::TableDef& def)
{
    // There is no IF NOT EXISTS, so the statement fails on a table that is already there and
    // callers check beforehand. A field Name of width 30 becomes "Name" VARCHAR(30) COLLATE "C".
    QStringList columns;
    for (const pajak::schema::FieldDef& f : def.fields)
        columns << QStringLiteral("%1 VARCHAR(%2) COLLATE \"C\"").arg(quote(f.name)).arg(serverWidth(def, f));
    // The key is quoted as one identifier, so it has to be a single column name.
    if (!def.primaryKey.isEmpty()) columns << QStringLiteral("PRIMARY KEY (%1)").arg(quote(def.primaryKey));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quote(def.tableName()), columns.join(QStringLiteral(", ")));
}

QString insertStatement(const pajak::schema::TableDef& def, int rows)
{
    // Parameters are numbered row by row, and values must be bound in that order: three fields and
    // two rows give ($1, $2, $3), ($4, $5, $6). `rows` must be at least 1. The protocol carries at
    // most 65535 parameters in one statement, so a table of ten fields can take up to 6553 rows at
    // a time.
    QStringList columns;
    for (const pajak::schema::FieldDef& f : def.fields) columns << quote(f.name);
    QStringList tuples;
    int n = 0;
    for (int r = 0; r < rows; ++r) {
        QStringList one;
        for (qsizetype i = 0; i < def.fields.size(); ++i) one << QStringLiteral("$%1").arg(++n);
        tuples << QLatin1Char('(') + one.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(quote(def.tableName()), columns.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
}

bool tableExists(Connection& c, const QString& table)
{
    // The query returns one row either way, NULL when nothing has that name, so the value is
    // tested and not the row count. A view or other relation of that name counts as well.
    return !c.exec(QStringLiteral("SELECT %1").arg(tableByParameter(1)), {table}).isNull(0, 0);
}

// Kept as an expression so that it can be built into a larger query, with the log's name bound as
// the given parameter. A missing log makes the privilege NULL, which coalesce turns into false.
QString changeLogReadableExpression(int parameter)
{
    return QStringLiteral("coalesce(has_table_privilege(%1, 'SELECT'), false)").arg(tableByParameter(parameter));
}

bool changeLogReadable(Connection& c)
{
    return c.exec(QStringLiteral("SELECT %1").arg(changeLogReadableExpression(1)), {changeLogTable()}).text(0, 0) == QLatin1String("t");
}

void createMissing(Connection& c, QStringList* report, const pajak::Widths& widths)
{
    const QString where = describe(c.uri());
    std::optional<Transaction> t; // the caller's own when one is open
    if (!c.inTransaction()) t.emplace(c);
    const QString schemaName = c.exec(QStringLiteral("SELECT current_schema()")).text(0, 0);
    if (schemaName.isEmpty())
        throw EDBEngineError(pajak::text("The database on %1 has no schema to create the tables in (search_path)").arg(where));
    if (!tableExists(c, changeLogTable())) {
        for (const QString& s : logStatements()) c.exec(s);
        if (report) *report << pajak::text("Created the change log %1 on %2").arg(changeLogTable(), where);
    } else if (!logHasTransactions(c)) {
        for (const QString& s : logUpgradeStatements()) c.exec(s);
        if (report)
            *report << pajak::text("Brought the change log %1 on %2 up to date: desks' stores no longer wait for each other")
                           .arg(changeLogTable(), where);
    }
    // Replaced in place (the owner and the rights stay): a location made by an earlier init
    // gets the writer that holds no lock through the commit.
    if (!functionCurrent(c, kLogFunction) || !functionCurrent(c, kFunction) || !rowEntriesWrittenInPlace(c)
        || !functionHardened(c, kLogFunction) || !functionHardened(c, kFunction)) {
        const bool older = functionExists(c, kFunction);
        c.exec(logFunctionStatement(schemaName));
        c.exec(QStringLiteral("REVOKE ALL ON FUNCTION %1(text, text, text[]) FROM PUBLIC").arg(quote(kLogFunction)));
        c.exec(functionStatement(schemaName));
        // The trigger fires whoever stores; nobody calls the function itself.
        c.exec(QStringLiteral("REVOKE ALL ON FUNCTION %1() FROM PUBLIC").arg(quote(kFunction)));
        if (older && report) *report << pajak::text("Brought the change trigger on %1 up to date").arg(where);
    }
    for (const pajak::schema::TableDef& def : pajak::schema::all()) {
        if (tableExists(c, def.tableName())) {
            if (report) *report << pajak::text("Kept table %1 on %2 (not changed)").arg(def.tableName(), where);
        } else {
            c.exec(pg::schema::createStatement(pajak::rules::withWidths(def, widths)));
            if (report) *report << pajak::text("Created table %1 on %2").arg(def.tableName(), where);
        }
        // The name index: a role that may not create the extension still gets its tables
        // (finding by name then says the location needs the upgrade).
        c.exec(QStringLiteral("SAVEPOINT pajak_find"));
        try {
            for (const QString& s : find::serverIndexStatements(def, find::serverFoldsCase(c))) c.exec(s);
            c.exec(QStringLiteral("RELEASE SAVEPOINT pajak_find"));
        } catch (const ServerError& e) {
            c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT pajak_find"));
            if (report)
                *report << text("No name index for finding on table %1 (%2); add it with: pajak-data upgrade").arg(def.tableName(), e.message());
        }
        bool replaced = false;
        const QStringList triggers = triggerStatements(def, c, &replaced);
        for (const QString& s : triggers) c.exec(s);
        if (!triggers.isEmpty() && report)
            *report << (replaced ? pajak::text("Brought the change trigger of table %1 up to date")
                                 : pajak::text("Added the change notification to table %1"))
                           .arg(def.tableName());
    }
    // The record history, once the tables are there: made by the schema's owner, so that desks'
    // roles reach it only through its functions.
    {
        const bool had = tableExists(c, history::tableName());
        const bool whole = had && history::serverHas(c);
        for (const QString& s : history::serverStatements(c, schemaName)) c.exec(s);
        if (report)
            *report << (whole ? pajak::text("Kept the record history %1 on %2")
                        : had ? pajak::text("Brought the record history %1 on %2 up to date")
                              : pajak::text("Created the record history %1 on %2"))
                           .arg(history::tableName(), where);
    }
    if (tableExists(c, settingsTable())) {
        if (report) *report << pajak::text("Kept table %1 on %2 (not changed)").arg(settingsTable(), where);
    } else {
        c.exec(settingsCreateStatement());
        if (report) *report << pajak::text("Created table %1 on %2 (the office's letterhead)").arg(settingsTable(), where);
    }
    // Sign-in's wrong tries, kept in the settings: every desk counts them through the owner's
    // function, without any right on the table.
    c.exec(signInTriedStatement(schemaName));
    if (t) t->commit();
}

std::optional<QString> storedPassword(Connection& c, const QString& username)
{
    // No value means there is no such user, which a caller can tell apart from a user whose stored
    // password is empty. The text is returned as stored; comparing it is left to the caller.
    const pajak::schema::TableDef& def = pajak::schema::users();
    const Result r = c.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1")
                                .arg(quote(QStringLiteral("Password")), quote(def.tableName()), quote(QStringLiteral("Username"))),
                            {username});
    if (r.rows() == 0) return std::nullopt;
    return r.text(0, 0);
}

TableReport check(Connection& c, const pajak::schema::TableDef& def)
{
    TableReport report;
    const QString prefix = def.tableName() + QStringLiteral(": ");
    try {
        Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        if (!tableExists(c, def.tableName())) {
            report.problems << pajak::text("Table %1 not found on %2 (create it with: pajak-data init)").arg(def.tableName(), describe(c.uri()));
            return report;
        }
        const Result cols = c.exec(QStringLiteral("SELECT column_name, data_type, coalesce(character_maximum_length, 0) "
                                                  "FROM information_schema.columns WHERE table_schema = current_schema() "
                                                  "AND table_name = $1 ORDER BY ordinal_position"),
                                   {def.tableName()});
        if (cols.rows() != def.fields.size())
            report.problems << prefix + pajak::text("has %1 fields, expected %2").arg(cols.rows()).arg(def.fields.size());
        for (int i = 0; i < def.fields.size(); ++i) {
            const pajak::schema::FieldDef& f = def.fields[i];
            if (i >= cols.rows()) {
                report.problems << prefix + pajak::text("field '%1' is missing").arg(f.name);
                continue;
            }
            if (cols.text(i, 0) != f.name) {
                report.problems << prefix + pajak::text("field %1 is '%2', expected '%3'").arg(i + 1).arg(cols.text(i, 0), f.name);
                continue;
            }
            const QString type = cols.text(i, 1);
            const int width = cols.text(i, 2).toInt();
            if (type != QLatin1String("character varying") && type != QLatin1String("character"))
                report.problems << prefix + pajak::text("field '%1' is of type %2, expected String").arg(f.name, type);
            else if (f.olderWidth > 0 && width == f.olderWidth)
                report.notes
                    << prefix
                           + pajak::text("field '%1' is %2 wide, the older width (expected %3)").arg(f.name).arg(f.olderWidth).arg(f.width);
            else if (width != serverWidth(def, f))
                report.problems << prefix
                                       + pajak::text("field '%1' has width %2, expected %3").arg(f.name).arg(width).arg(serverWidth(def, f));
        }
        const Result keys = c.exec(QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                                                  "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = %1 AND i.indisprimary "
                                                  "ORDER BY array_position(i.indkey::int2[], a.attnum)")
                                       .arg(tableByParameter(1)),
                                   {def.tableName()});
        QStringList keyNames;
        for (int r = 0; r < keys.rows(); ++r) keyNames << keys.text(r, 0);
        if (keyNames != QStringList{def.primaryKey})
            report.problems << prefix
                                   + pajak::text("primary key is (%1), expected (%2)").arg(keyNames.join(QStringLiteral(", ")), def.primaryKey);
        if (!triggerExists(c, def.tableName(), kRowTrigger))
            report.notes << prefix + pajak::text("other desks' stores are not announced (no change trigger); add it with: pajak-data init");
        else if (!logHasTransactions(c) || !functionCurrent(c, kFunction) || !functionCurrent(c, kLogFunction)
                 || !rowTriggerCurrent(c, def.tableName()))
            report.notes << prefix
                                + pajak::text("the change log is of an earlier kind: each desk's store waits for the one before; "
                                              "bring it up to date with: pajak-data init");
        else if (!functionHardened(c, kFunction) || !functionHardened(c, kLogFunction))
            report.notes << prefix
                                + pajak::text("the change trigger's functions search the tables' schema, where a role allowed to create "
                                              "objects could plant look-alikes of built-ins; bring them up to date with: pajak-data upgrade");
        else if (tableExists(c, changeLogTable()) && !changeLogReadable(c))
            report.notes << prefix
                                + pajak::text("this user may not read the change log %1: lists read the whole key order again "
                                              "after every store of another desk; grant it with: GRANT SELECT ON %1 TO %2")
                                      .arg(changeLogTable(), quote(c.exec(QStringLiteral("SELECT current_user")).text(0, 0)));
        if (!find::nameColumn(def).isEmpty()) {
            // The name index: missing on a location made before it, invalid after a failed build.
            const Result index
                = c.exec(QStringLiteral("SELECT i.indisvalid FROM pg_index i WHERE i.indexrelid = to_regclass(quote_ident($1))"),
                         {find::serverIndexName(def)});
            if (index.rows() == 0)
                report.notes << prefix + text("no name index for finding; add it with: pajak-data upgrade");
            else if (find::serverIndexKind(c, def) == find::ServerIndex::Plain && find::serverFoldsCase(c))
                report.notes << prefix
                                    + text("the name index folds ASCII letters only (\"CAFÉ\" does not find \"Café\"); make it again with: "
                                           "pajak-data upgrade");
            else if (index.text(0, 0) != QLatin1String("t"))
                report.problems
                    << prefix
                           + text("the name index %1 is not valid; make it again with: pajak-data upgrade").arg(find::serverIndexName(def));
        }
        if (pajak::schema::hasHistory(def)) {
            // Read by the schema's owner only: a desk's role is told that it cannot see it.
            c.exec(QStringLiteral("SAVEPOINT pajak_history"));
            try {
                const history::ChainReport chain = history::serverVerify(c, def.tableName());
                c.exec(QStringLiteral("RELEASE SAVEPOINT pajak_history"));
                if (!chain.present) report.notes << prefix + pajak::text("keeps no record history; add it with: pajak-data upgrade");
                if (chain.broken)
                    report.problems << prefix
                                           + pajak::text(
                                                 "the record history was changed: its entry %1 does not follow from the entries before it")
                                                 .arg(*chain.broken);
            } catch (const ServerError& e) {
                c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT pajak_history"));
                if (e.sqlState() != QLatin1String("42501")) throw;
                report.notes << prefix + pajak::text("this user may not read the record history to check it; check as the schema's owner");
            }
        }
        const Result n = c.exec(QStringLiteral("SELECT count(*) FROM %1").arg(quote(def.tableName())));
        report.records = n.text(0, 0).toLongLong();
    } catch (const ServerError& e) {
        if (e.sqlState() == QLatin1String("42501"))
            report.problems << prefix + pajak::text("permission denied: the role may not read the table (%1)").arg(e.message());
        else
            report.problems << prefix + e.message();
    } catch (const Exception& e) {
        report.problems << prefix + e.message();
    }
    return report;
}

} // namespace pajak::pg::schema
