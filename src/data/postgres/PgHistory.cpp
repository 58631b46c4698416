#include "data/postgres/PgHistory.h"

#include "data/Exception.h"
#include "data/Text.h"

#include <algorithm>

namespace pajak::history {

namespace {

const QString kSeal = QStringLiteral("pajak_history_seal");
const QString kNote = QStringLiteral("pajak_history_note");
const QString kRefuse = QStringLiteral("pajak_history_refuse");
const QString kSequence = QStringLiteral("pajak_history_id_seq");

QString literal(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

Entry entryOf(const pg::Result& r, int row)
{
    Entry e;
    e.seq = r.text(row, 0).toLongLong();
    e.at = r.text(row, 1);
    e.who = r.text(row, 2);
    e.role = r.text(row, 3);
    e.table = r.text(row, 4);
    e.kind = r.text(row, 5);
    e.key = r.text(row, 6);
    e.changes = r.text(row, 7);
    e.hash = r.text(row, 8);
    return e;
}

// The canonical text of an entry as SQL on the server, `prev` the previous hash's expression
// and the columns as the row `r` names them: the same bytes as canonical().
QString serverCanonical(const QString& prev, const QString& r)
{
    // Every function with its schema: the owner's check runs this with the tables' schema on
    // its path, where a desk may have planted look-alikes that would run as the owner.
    QStringList parts{QStringLiteral("COALESCE(%1, '')").arg(prev)};
    for (const char* c : {"id", "at", "who", "role", "table_name", "kind", "key", "changes"})
        parts << QStringLiteral("COALESCE(%1%2::pg_catalog.text, '')").arg(r, QLatin1String(c));
    return QStringLiteral("pg_catalog.encode(pg_catalog.sha256(pg_catalog.convert_to(%1, 'UTF8')), 'hex')")
        .arg(parts.join(QStringLiteral(" || pg_catalog.chr(31) || ")));
}

QString serverTriggerFunction(const schema::TableDef& def) { return QStringLiteral("pajak_history_") + def.tableName().toLower(); }

bool serverFunctionExists(pg::Connection& c, const QString& name)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE n.nspname = current_schema() AND p.proname = $1"),
                  {name})
               .rows()
           > 0;
}

// The trigger's definition, as the server gives it back, holds `text`.
bool serverTriggerHolds(pg::Connection& c, const QString& table, const QString& trigger, const QString& text)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_trigger WHERE tgrelid = to_regclass(quote_ident(current_schema()) || '.' || "
                                 "quote_ident($1)) AND tgname = $2 AND pg_catalog.strpos(pg_catalog.pg_get_triggerdef(oid), $3) > 0"),
                  {table, trigger, text})
               .rows()
           > 0;
}

bool serverTriggerExists(pg::Connection& c, const QString& table, const QString& trigger)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgrelid = to_regclass(quote_ident(current_schema()) || '.' || "
                                 "quote_ident($1)) AND tgname = $2"),
                  {table, trigger})
               .rows()
           > 0;
}

} // namespace

bool serverHas(pg::Connection& c)
{
    if (c.exec(QStringLiteral("SELECT to_regclass(quote_ident(current_schema()) || '.' || quote_ident($1)) IS NOT NULL"), {tableName()})
            .text(0, 0)
        != QLatin1String("t"))
        return false;
    for (const schema::TableDef& def : schema::all())
        if (!serverTriggerExists(c, def.tableName(), tableName())) return false;
    return serverFunctionExists(c, readFunction()) && serverFunctionExists(c, kNote);
}

QStringList serverStatements(pg::Connection& c, const QString& schemaName)
{
    QStringList out;
    // Every name with its schema, and every function on pg_catalog first: a desk's role that
    // may create objects in the schema (CREATE on public) cannot plant a function or table
    // there that one of these, running as the owner, would call instead of the built-in.
    // Operators are resolved on the function's path, whose first schema is pg_catalog.
    const QString ns = pg::quote(schemaName) + QLatin1Char('.');
    const QString h = ns + pg::quote(tableName());
    const QString seq = literal(ns + pg::quote(kSequence));
    const QString seal = ns + pg::quote(kSeal);
    const QString path = QStringLiteral("pg_catalog, pg_temp");
    const QString loading = QStringLiteral("pg_catalog.current_setting('pajak.load', true)");
    // A bulk load's one entry per statement is for the role that owns the tables, or a role
    // it made a member of itself for loading; any other role's rows are entered one by one,
    // its load flag or not.
    const QString owner = c.exec(QStringLiteral("SELECT relowner FROM pg_catalog.pg_class WHERE oid = %1")
                                     .arg(QStringLiteral("to_regclass(quote_ident(current_schema()) || '.' || quote_ident($1))")),
                                 {schema::taxpayers().tableName()})
                              .text(0, 0);
    const QString loader = QStringLiteral("pg_catalog.pg_has_role(session_user, %1::pg_catalog.oid, 'MEMBER')").arg(owner);
    const bool table
        = c.exec(QStringLiteral("SELECT to_regclass(quote_ident(current_schema()) || '.' || quote_ident($1)) IS NOT NULL"), {tableName()})
              .text(0, 0)
          == QLatin1String("t");
    if (!table) {
        out << QStringLiteral("CREATE SEQUENCE %1").arg(ns + pg::quote(kSequence))
            << QStringLiteral(
                   "CREATE TABLE %1 (\"id\" bigint PRIMARY KEY, \"at\" text NOT NULL, \"who\" text, \"role\" text, "
                   "\"table_name\" text COLLATE \"C\" NOT NULL, \"kind\" text NOT NULL, \"key\" text COLLATE \"C\", \"changes\" text NOT NULL, "
                   "\"hash\" text NOT NULL)")
                   .arg(h)
            << QStringLiteral("ALTER SEQUENCE %1 OWNED BY %2.\"id\"").arg(ns + pg::quote(kSequence), h)
            << QStringLiteral("CREATE INDEX %1 ON %2 (\"table_name\", \"key\", \"id\")").arg(pg::quote(keyIndex()), h)
            // No desk's role has any right on it: the trigger writes it, readFunction() reads it.
            << QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(h)
            << QStringLiteral("REVOKE ALL ON SEQUENCE %1 FROM PUBLIC").arg(ns + pg::quote(kSequence));
    }
    // The writer of one entry: numbered, timed, chained to the record's entry before and
    // sealed. The previous entry of the same record is ordered by the row lock the store
    // itself holds, so no lock of its own is taken and desks never wait for each other here.
    // Always through the key index: compared in its collation ("C", as the tables' keys; a
    // trigger's arguments bring theirs along, and another would leave the index unused) and
    // ordered as it is, or each row of a large statement would read the whole history.
    out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1(p_table text, p_kind text, p_key text, p_changes text) RETURNS void LANGUAGE plpgsql SET search_path = %2 AS $f$
DECLARE
    r %3%ROWTYPE;
    prev text;
BEGIN
    r."id" := pg_catalog.nextval(%4::pg_catalog.regclass);
    r."at" := pg_catalog.to_char(pg_catalog.clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
    r."who" := NULLIF(pg_catalog.current_setting('%5', true), '');
    r."role" := session_user;
    r."table_name" := p_table;
    r."kind" := p_kind;
    r."key" := p_key;
    r."changes" := p_changes;
    IF p_key IS NULL THEN
        SELECT "hash" INTO prev FROM %3 WHERE "table_name" = p_table COLLATE pg_catalog."C" AND "key" IS NULL
            ORDER BY "table_name" DESC, "key" DESC, "id" DESC LIMIT 1;
    ELSE
        SELECT "hash" INTO prev FROM %3 WHERE "table_name" = p_table COLLATE pg_catalog."C" AND "key" = p_key COLLATE pg_catalog."C"
            ORDER BY "table_name" DESC, "key" DESC, "id" DESC LIMIT 1;
    END IF;
    r."hash" := %6;
    INSERT INTO %3 VALUES (r.*);
END
$f$)SQL")
               .arg(seal, path, h, seq, whoSetting(), serverCanonical(QStringLiteral("prev"), QStringLiteral("r.")));
    out << QStringLiteral("REVOKE ALL ON FUNCTION %1(text, text, text, text) FROM PUBLIC").arg(seal);
    out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET search_path = %2 AS $f$
BEGIN
    RAISE EXCEPTION 'the record history cannot be changed' USING ERRCODE = '42501';
END
$f$)SQL")
               .arg(ns + pg::quote(kRefuse), path);
    if (!serverTriggerExists(c, tableName(), QStringLiteral("pajak_history_keep")))
        out << QStringLiteral("CREATE TRIGGER pajak_history_keep BEFORE UPDATE OR DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
                   .arg(h, ns + pg::quote(kRefuse))
            << QStringLiteral("CREATE TRIGGER pajak_history_kept BEFORE TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE FUNCTION %2()")
                   .arg(h, ns + pg::quote(kRefuse));
    // A bulk command's summary: the owner's alone (or a loader's), since a note says anything
    // under any name; a desk's own rows are entered one by one instead.
    out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1(p_table text, p_what text, p_records bigint) RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = %2 AS $f$
    SELECT %3(p_table, 'B', NULL, pg_catalog.json_build_array(pg_catalog.json_build_array(p_what, NULL, p_records::pg_catalog.text))::pg_catalog.text);
$f$)SQL")
               .arg(ns + pg::quote(kNote), path, seal);
    out << QStringLiteral("REVOKE ALL ON FUNCTION %1(text, text, bigint) FROM PUBLIC").arg(ns + pg::quote(kNote));
    // Reading, for every role that may connect: the history of one record, or all of it.
    out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1(p_table text, p_key text, p_since text, p_limit int) RETURNS SETOF %2 LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = %3 AS $f$
BEGIN
    IF p_key IS NOT NULL THEN
        RETURN QUERY SELECT * FROM %2 WHERE "table_name" = p_table COLLATE pg_catalog."C" AND "key" = p_key COLLATE pg_catalog."C"
            AND "at" >= COALESCE(p_since, '') ORDER BY "table_name" DESC, "key" DESC, "id" DESC LIMIT CASE WHEN p_limit > 0 THEN p_limit END;
    ELSE
        RETURN QUERY SELECT * FROM %2 WHERE (p_table IS NULL OR "table_name" = p_table COLLATE pg_catalog."C") AND "at" >= COALESCE(p_since, '')
            ORDER BY "id" DESC LIMIT CASE WHEN p_limit > 0 THEN p_limit END;
    END IF;
END
$f$)SQL")
               .arg(ns + pg::quote(readFunction()), h, path);
    for (const schema::TableDef& def : schema::all()) {
        const QString fn = ns + pg::quote(serverTriggerFunction(def));
        const QString key = pg::quote(def.primaryKey);
        // The changed fields as a JSON array, without a subquery: concat_ws leaves out the
        // fields that did not change (their item is NULL).
        const auto changes = [&](const QString& o, const QString& n) {
            QStringList items;
            for (const QString& item : changeItems(def, o, n, QStringLiteral("pg_catalog.json_build_array"), QStringLiteral("IS DISTINCT FROM"))) items << QStringLiteral("(%1)::pg_catalog.text").arg(item);
            return QStringLiteral("'[' || pg_catalog.concat_ws(', ', %1) || ']'").arg(items.join(QStringLiteral(", ")));
        };
        // SECURITY DEFINER: a desk's role writes the history through it and in no other way.
        // One function does a row's whole entry (a call of another costs as much again); the
        // previous entry of the record through the key index, as in %3.
        out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = %2 AS $f$
DECLARE
    r %8%ROWTYPE;
    prev text;
BEGIN
    IF TG_LEVEL = 'STATEMENT' THEN
        PERFORM %3(TG_TABLE_NAME, 'B', NULL, pg_catalog.json_build_array(pg_catalog.json_build_array(pg_catalog.lower(TG_OP), NULL, NULL))::pg_catalog.text);
        RETURN NULL;
    ELSIF TG_OP = 'INSERT' THEN
        r."kind" := 'I';
        r."key" := NEW.%4::pg_catalog.text;
        r."changes" := %5;
    ELSIF TG_OP = 'UPDATE' THEN
        r."kind" := 'U';
        r."key" := NEW.%4::pg_catalog.text;
        r."changes" := %6;
    ELSE
        r."kind" := 'D';
        r."key" := OLD.%4::pg_catalog.text;
        r."changes" := %7;
    END IF;
    SELECT "hash" INTO prev FROM %8 WHERE "table_name" = %9 COLLATE pg_catalog."C" AND "key" = r."key" COLLATE pg_catalog."C"
        ORDER BY "table_name" DESC, "key" DESC, "id" DESC LIMIT 1;
    r."id" := pg_catalog.nextval(%10::pg_catalog.regclass);
    r."at" := pg_catalog.to_char(pg_catalog.clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
    r."who" := NULLIF(pg_catalog.current_setting('%11', true), '');
    r."role" := session_user;
    r."table_name" := %9;
    r."hash" := %12;
    INSERT INTO %8 VALUES (r.*);
    RETURN NULL;
END
$f$)SQL")
                   .arg(fn, path, seal, key, changes(QStringLiteral("NULL"), QStringLiteral("NEW")),
                        changes(QStringLiteral("OLD"), QStringLiteral("NEW")), changes(QStringLiteral("OLD"), QStringLiteral("NULL")), h,
                        literal(def.tableName()))
                   .arg(seq, whoSetting(), serverCanonical(QStringLiteral("prev"), QStringLiteral("r.")));
        // Triggers fire whoever stores; nobody calls the function itself.
        out << QStringLiteral("REVOKE ALL ON FUNCTION %1() FROM PUBLIC").arg(fn);
        const QString t = pg::quote(def.tableName());
        const QString rowTrigger = pg::quote(tableName()), loadTrigger = pg::quote(tableName() + QStringLiteral("_load"));
        // Made anew when an earlier version made it, whose load flag any role could set.
        const auto trigger = [&](const QString& name, const QString& sql) {
            const bool exists = serverTriggerExists(c, def.tableName(), name);
            if (exists && serverTriggerHolds(c, def.tableName(), name, QStringLiteral("pg_has_role"))) return;
            if (exists) out << QStringLiteral("DROP TRIGGER %1 ON %2").arg(pg::quote(name), ns + t);
            out << sql;
        };
        trigger(tableName(), QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW "
                                            "WHEN (NOT (%3 IS NOT DISTINCT FROM 'on' AND %4)) EXECUTE FUNCTION %5()")
                                 .arg(rowTrigger, ns + t, loading, loader, fn));
        // A bulk load by the owner skips the row trigger: each of its statements leaves one entry.
        trigger(tableName() + QStringLiteral("_load"),
                QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH STATEMENT "
                               "WHEN (%3 IS NOT DISTINCT FROM 'on' AND %4) EXECUTE FUNCTION %5()")
                    .arg(loadTrigger, ns + t, loading, loader, fn));
        // A TRUNCATE empties the table without rows: one entry says so.
        if (!serverTriggerExists(c, def.tableName(), tableName() + QStringLiteral("_truncate")))
            out << QStringLiteral("CREATE TRIGGER %1 AFTER TRUNCATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                       .arg(pg::quote(tableName() + QStringLiteral("_truncate")), ns + t, fn);
    }
    return out;
}

void serverEnter(pg::Connection& c, const QString& who)
{
    c.exec(QStringLiteral("SELECT pg_catalog.set_config($1, $2, true)"), {whoSetting(), who});
}

bool serverMayLoad(pg::Connection& c)
{
    // As the load triggers ask it: the tables' owner, or a role it made a member of itself.
    return c.exec(QStringLiteral("SELECT pg_catalog.pg_has_role(session_user, c.relowner, 'MEMBER') FROM pg_catalog.pg_class c "
                                 "WHERE c.oid = to_regclass(quote_ident(current_schema()) || '.' || quote_ident($1))"),
                  {schema::taxpayers().tableName()})
               .text(0, 0)
           == QLatin1String("t");
}

void serverSummary(pg::Connection& c, const QString& table, const QString& what, qint64 records)
{
    // Through a function of the owner's, which only the owner (and whom it made a member of
    // itself) may run: a note says anything under any name.
    c.exec(QStringLiteral("SELECT %1($1, $2, $3::bigint)").arg(pg::quote(kNote)), {table, what, QString::number(records)});
}

ChainReport serverVerify(pg::Connection& c, const QString& table)
{
    ChainReport report;
    if (c.exec(QStringLiteral("SELECT to_regclass(quote_ident(current_schema()) || '.' || quote_ident($1)) IS NOT NULL"), {tableName()})
            .text(0, 0)
        != QLatin1String("t"))
        return report;
    report.present = serverHas(c);
    const QString h = pg::quote(tableName());
    const pg::Result r
        = c.exec(QStringLiteral(
                     "SELECT pg_catalog.count(*), pg_catalog.min(\"id\") FILTER (WHERE \"hash\" IS DISTINCT FROM want) FROM "
                     "(SELECT h.\"id\", h.\"hash\", %1 AS want FROM (SELECT *, pg_catalog.lag(\"hash\") OVER (PARTITION BY \"table_name\", \"key\" "
                     "ORDER BY \"id\") AS prev FROM %2 WHERE \"table_name\" = $1) h) s")
                     .arg(serverCanonical(QStringLiteral("h.prev"), QStringLiteral("h.")), h),
                 {table});
    report.entries = r.text(0, 0).toLongLong();
    if (!r.isNull(0, 1)) report.broken = r.text(0, 1).toLongLong();
    return report;
}

void serverEach(pg::Connection& c, const QString& where, const Query& q, const std::function<void(const Entry&)>& each)
{
    pg::Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (!serverHas(c))
        throw EDBEngineError(pajak::text("The data location %1 keeps no record history yet; add it with: pajak-data upgrade").arg(where));
    const QStringList tables = q.table.isEmpty() && !q.key.isEmpty()
                                   ? QStringList{schema::users().tableName(), schema::taxpayers().tableName()}
                                   : QStringList{q.table};
    QList<Entry> all;
    for (const QString& table : tables) {
        const pg::Result r = c.exec(QStringLiteral("SELECT \"id\", \"at\", \"who\", \"role\", \"table_name\", \"kind\", \"key\", \"changes\", "
                                                   "\"hash\" FROM %1(nullif($1, ''), nullif($2, ''), nullif($3, ''), $4::int)")
                                        .arg(pg::quote(readFunction())),
                                    {table, q.key, q.since, QString::number(q.limit)});
        for (int i = 0; i < r.rows(); ++i) all << entryOf(r, i);
    }
    std::sort(all.begin(), all.end(), [](const Entry& x, const Entry& y) { return x.seq > y.seq; });
    if (q.limit > 0 && all.size() > q.limit) all.resize(q.limit);
    for (const Entry& e : std::as_const(all)) each(e);
}

} // namespace pajak::history
