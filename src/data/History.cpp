#include "data/History.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/files/Causes.h"
#include "data/files/Snapshot.h"
#include "data/sqlite/Sqlite.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>
#include <QUrl>

namespace pajak::history {

QString tableName() { return QStringLiteral("pajak_history"); }
QString whoTable() { return QStringLiteral("pajak_who"); }
QString whoSetting() { return QStringLiteral("pajak.who"); }
QString readFunction() { return QStringLiteral("pajak_history_read"); }

namespace {

const QString kSeal = QStringLiteral("pajak_history_seal");
const QString kNote = QStringLiteral("pajak_history_note");
const QString kRefuse = QStringLiteral("pajak_history_refuse");
const QString kSequence = QStringLiteral("pajak_history_id_seq");
const QString kKeyIndex = QStringLiteral("pajak_history_key");

// The fields whose values stay out of the history: only that they changed.
bool withheld(const schema::TableDef& def, const schema::FieldDef& f)
{
    return def.fileName == schema::users().fileName && f.name == QLatin1String("Password");
}

QString literal(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The field items of an entry: one per field whose value differs between `oldRef` and
// `newRef` ("OLD", "NEW" or "NULL"), as SQL of the given engine.
QStringList fieldItems(const schema::TableDef& def, const QString& oldRef, const QString& newRef, bool server)
{
    QStringList items;
    const QString array = server ? QStringLiteral("json_build_array") : QStringLiteral("json_array");
    const QString differs = server ? QStringLiteral("IS DISTINCT FROM") : QStringLiteral("IS NOT");
    for (const schema::FieldDef& f : def.fields) {
        const QString col = sql::quote(f.name);
        const QString o = oldRef == QLatin1String("NULL") ? QStringLiteral("NULL") : oldRef + QLatin1Char('.') + col;
        const QString n = newRef == QLatin1String("NULL") ? QStringLiteral("NULL") : newRef + QLatin1Char('.') + col;
        const QString item = withheld(def, f) ? QStringLiteral("%1(%2, NULL, NULL, 1)").arg(array, literal(f.name))
                                              : QStringLiteral("%1(%2, %3, %4)").arg(array, literal(f.name), o, n);
        items << QStringLiteral("CASE WHEN %1 %2 %3 THEN %4 END").arg(o, differs, n, item);
    }
    return items;
}

// SQLite: the JSON array of the items that are not NULL, in the fields' order.
QString sqliteChanges(const schema::TableDef& def, const QString& oldRef, const QString& newRef)
{
    QStringList parts;
    for (const QString& item : fieldItems(def, oldRef, newRef, false)) parts << QStringLiteral("ifnull(',' || %1, '')").arg(item);
    return QStringLiteral("'[' || substr(%1, 2) || ']'").arg(parts.join(QStringLiteral(" || ")));
}

QString sqliteNow() { return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"); }

const char kColumns[] = "seq, at, who, role, table_name, kind, key, changes, hash";

Entry entryOf(sqlite3_stmt* s)
{
    Entry e;
    e.seq = sqlite3_column_int64(s, 0);
    e.at = sql::text(s, 1);
    e.who = sql::text(s, 2);
    e.role = sql::text(s, 3);
    e.table = sql::text(s, 4);
    e.kind = sql::text(s, 5);
    e.key = sql::text(s, 6);
    e.changes = sql::text(s, 7);
    e.hash = sql::text(s, 8);
    return e;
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
    QStringList parts{QStringLiteral("coalesce(%1, '')").arg(prev)};
    for (const char* c : {"id", "at", "who", "role", "table_name", "kind", "key", "changes"})
        parts << QStringLiteral("coalesce(%1%2::text, '')").arg(r, QLatin1String(c));
    return QStringLiteral("encode(sha256(convert_to(%1, 'UTF8')), 'hex')").arg(parts.join(QStringLiteral(" || chr(31) || ")));
}

} // namespace

QList<FieldChange> Entry::fields() const
{
    QList<FieldChange> out;
    const QJsonArray all = QJsonDocument::fromJson(changes.toUtf8()).array();
    for (const QJsonValue& v : all) {
        const QJsonArray a = v.toArray();
        FieldChange f;
        f.field = a.at(0).toString();
        f.before = a.at(1).toString();
        f.after = a.at(2).toString();
        f.withheld = a.size() > 3 && a.at(3).toInt() == 1;
        out << f;
    }
    return out;
}

QDateTime Entry::when() const
{
    QDateTime t = QDateTime::fromString(at, Qt::ISODateWithMs);
    t.setTimeZone(QTimeZone::utc());
    return t;
}

QByteArray canonical(const QString& previousHash, const Entry& e)
{
    const QStringList parts{previousHash, QString::number(e.seq), e.at, e.who, e.role, e.table, e.kind, e.key, e.changes};
    return parts.join(QChar(31)).toUtf8();
}

QString hashOf(const QString& previousHash, const Entry& e)
{
    return QString::fromLatin1(QCryptographicHash::hash(canonical(previousHash, e), QCryptographicHash::Sha256).toHex());
}

// --- table files ------------------------------------------------------------------------

QString sqliteScript(const schema::TableDef& def)
{
    const QString h = sql::quote(tableName()), w = sql::quote(whoTable()), table = sql::quote(def.tableName());
    const QString key = sql::quote(def.primaryKey);
    const QString name = literal(def.tableName());
    const QString who = QStringLiteral("(SELECT who FROM %1 LIMIT 1)").arg(w);
    const QString notBulk = QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 WHERE bulk = 1)").arg(w);
    const QString insert
        = QStringLiteral("INSERT INTO %1 (at, who, table_name, kind, key, changes) VALUES (%2, %3, %4, ").arg(h, sqliteNow(), who, name);
    const QString refusal = literal(QStringLiteral("the record history cannot be changed"));
    QStringList same;
    for (const char* c : {"seq", "at", "who", "role", "table_name", "kind", "key", "changes"})
        same << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(QLatin1String(c));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (seq INTEGER PRIMARY KEY, at TEXT NOT NULL, who TEXT, role TEXT, "
                          "table_name TEXT NOT NULL, kind TEXT NOT NULL, key TEXT, changes TEXT NOT NULL, hash TEXT);")
               .arg(h)
           + QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (table_name, key, seq);").arg(sql::quote(kKeyIndex), h)
           + QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY CHECK (id = 1), who TEXT, bulk INTEGER);").arg(w)
           + QStringLiteral("CREATE TRIGGER IF NOT EXISTS pajak_history_insert AFTER INSERT ON %1 WHEN %2 BEGIN %3'I', NEW.%4, %5); END;")
                 .arg(table, notBulk, insert, key, sqliteChanges(def, QStringLiteral("NULL"), QStringLiteral("NEW")))
           + QStringLiteral("CREATE TRIGGER IF NOT EXISTS pajak_history_update AFTER UPDATE ON %1 WHEN %2 BEGIN %3'U', NEW.%4, %5); END;")
                 .arg(table, notBulk, insert, key, sqliteChanges(def, QStringLiteral("OLD"), QStringLiteral("NEW")))
           + QStringLiteral("CREATE TRIGGER IF NOT EXISTS pajak_history_delete AFTER DELETE ON %1 WHEN %2 BEGIN %3'D', OLD.%4, %5); END;")
                 .arg(table, notBulk, insert, key, sqliteChanges(def, QStringLiteral("OLD"), QStringLiteral("NULL")))
           // An entry stays as written; the one change allowed is its seal, once.
           + QStringLiteral("CREATE TRIGGER IF NOT EXISTS pajak_history_keep BEFORE UPDATE ON %1 WHEN OLD.hash IS NOT NULL OR %2 "
                            "BEGIN SELECT RAISE(ABORT, %3); END;")
                 .arg(h, same.join(QStringLiteral(" OR ")), refusal)
           + QStringLiteral("CREATE TRIGGER IF NOT EXISTS pajak_history_kept BEFORE DELETE ON %1 BEGIN SELECT RAISE(ABORT, %2); END;")
                 .arg(h, refusal);
}

QString sqliteHasStatement(const QString& schemaName)
{
    return QStringLiteral("SELECT count(*) = 7 FROM %1.sqlite_master WHERE (type = 'table' AND name IN ('pajak_history', 'pajak_who')) "
                          "OR (type = 'trigger' AND name IN ('pajak_history_insert', 'pajak_history_update', 'pajak_history_delete', "
                          "'pajak_history_keep', 'pajak_history_kept'))")
        .arg(sql::quote(schemaName));
}

bool sqliteHas(sqlite3* db, const QString& schemaName)
{
    sql::Statement s;
    if (s.prepare(db, sqliteHasStatement(schemaName)) != SQLITE_OK) return false;
    return sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) == 1;
}

struct Writer::Statements {
    sql::Statement enter, clear, unsealed, previous, seal, summary;
};

Writer::Writer(sqlite3* db, const QString& schemaName)
    : db_(db), s_(std::make_unique<Statements>()), h_(sql::quote(schemaName) + QLatin1Char('.') + sql::quote(tableName())),
      w_(sql::quote(schemaName) + QLatin1Char('.') + sql::quote(whoTable()))
{
}
Writer::~Writer() = default;

int Writer::enter(const QString& who, bool bulk)
{
    if (!s_->enter.get()) {
        const int rc = s_->enter.prepare(db_, QStringLiteral("INSERT OR REPLACE INTO %1 (id, who, bulk) VALUES (1, ?1, ?2)").arg(w_),
                                         SQLITE_PREPARE_PERSISTENT);
        if (rc != SQLITE_OK) return rc;
    }
    sql::ResetGuard guard(s_->enter);
    sql::bindText(s_->enter, 1, who);
    sqlite3_bind_int(s_->enter, 2, bulk ? 1 : 0);
    const int rc = sqlite3_step(s_->enter);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Writer::summary(const QString& table, const QString& what, qint64 records)
{
    if (!s_->summary.get()) {
        const int rc
            = s_->summary.prepare(db_, QStringLiteral(
                                           "INSERT INTO %1 (at, who, table_name, kind, key, changes) VALUES (%2, (SELECT who FROM %3 LIMIT 1), "
                                           "?1, 'B', NULL, json_array(json_array(?2, NULL, ?3)))")
                                           .arg(h_, sqliteNow(), w_));
        if (rc != SQLITE_OK) return rc;
    }
    sql::ResetGuard guard(s_->summary);
    sql::bindText(s_->summary, 1, table);
    sql::bindText(s_->summary, 2, what);
    sql::bindText(s_->summary, 3, QString::number(records));
    const int rc = sqlite3_step(s_->summary);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Writer::seal()
{
    const QString& h = h_;
    int rc;
    if (!s_->unsealed.get()) {
        // From the newest back to the last sealed one: every store of this program seals all
        // before it, so the unsealed are the latest (another program's since), read without an
        // index of their own, which every store would have to write twice.
        if ((rc = s_->unsealed.prepare(db_, QStringLiteral("SELECT %1 FROM %2 ORDER BY seq DESC").arg(QLatin1String(kColumns), h),
                                       SQLITE_PREPARE_PERSISTENT))
            != SQLITE_OK)
            return rc;
        if ((rc = s_->previous.prepare(db_,
                                       QStringLiteral("SELECT hash FROM %1 WHERE table_name = ?1 AND key IS ?2 AND seq < ?3 "
                                                      "ORDER BY seq DESC LIMIT 1")
                                           .arg(h),
                                       SQLITE_PREPARE_PERSISTENT))
            != SQLITE_OK)
            return rc;
        if ((rc = s_->seal.prepare(db_, QStringLiteral("UPDATE %1 SET hash = ?1 WHERE seq = ?2").arg(h), SQLITE_PREPARE_PERSISTENT))
            != SQLITE_OK)
            return rc;
        if ((rc = s_->clear.prepare(db_, QStringLiteral("DELETE FROM %1").arg(w_), SQLITE_PREPARE_PERSISTENT)) != SQLITE_OK) return rc;
    }
    // Read first, sealed after: an UPDATE while the read runs over the same index could
    // meet its own rows again.
    QList<Entry> pending;
    {
        sql::ResetGuard guard(s_->unsealed);
        while ((rc = sqlite3_step(s_->unsealed)) == SQLITE_ROW && sqlite3_column_type(s_->unsealed, 8) == SQLITE_NULL)
            pending.prepend(entryOf(s_->unsealed));
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) return rc;
    }
    for (Entry& e : pending) {
        QString previous;
        {
            sql::ResetGuard guard(s_->previous);
            sql::bindText(s_->previous, 1, e.table);
            if (e.kind == QLatin1String("B"))
                sqlite3_bind_null(s_->previous, 2);
            else
                sql::bindText(s_->previous, 2, e.key);
            sqlite3_bind_int64(s_->previous, 3, e.seq);
            rc = sqlite3_step(s_->previous);
            if (rc == SQLITE_ROW)
                previous = sql::text(s_->previous, 0);
            else if (rc != SQLITE_DONE)
                return rc;
        }
        e.hash = hashOf(previous, e);
        sql::ResetGuard guard(s_->seal);
        sql::bindText(s_->seal, 1, e.hash);
        sqlite3_bind_int64(s_->seal, 2, e.seq);
        if ((rc = sqlite3_step(s_->seal)) != SQLITE_DONE) return rc;
    }
    sql::ResetGuard guard(s_->clear);
    rc = sqlite3_step(s_->clear);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

ChainReport sqliteVerify(sqlite3* db)
{
    ChainReport report;
    report.present = sqliteHas(db);
    sql::Statement s;
    // In the order of the key index: one record's chain after the other, without a sort.
    if (s.prepare(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY table_name, key, seq").arg(QLatin1String(kColumns), sql::quote(tableName())))
        != SQLITE_OK)
        return report;
    QString lastTable, lastKey, previous;
    bool first = true, lastNull = false, pendingBefore = false;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const Entry e = entryOf(s);
        const bool keyNull = sqlite3_column_type(s, 6) == SQLITE_NULL;
        ++report.entries;
        if (first || e.table != lastTable || keyNull != lastNull || e.key != lastKey) {
            previous.clear();
            pendingBefore = false;
            first = false;
        }
        lastTable = e.table;
        lastKey = e.key;
        lastNull = keyNull;
        if (sqlite3_column_type(s, 8) == SQLITE_NULL) {
            // Not sealed yet: the next store of this program seals it. Nothing after it in its
            // record's chain can have been sealed before it.
            ++report.unsealed;
            pendingBefore = true;
            continue;
        }
        if ((pendingBefore || hashOf(previous, e) != e.hash) && (!report.broken || e.seq < *report.broken)) report.broken = e.seq;
        previous = e.hash;
    }
    return report;
}

// --- the server -------------------------------------------------------------------------

namespace {

QString serverTriggerFunction(const schema::TableDef& def) { return QStringLiteral("pajak_history_") + def.tableName().toLower(); }

bool serverFunctionExists(pg::Connection& c, const QString& name)
{
    return c.exec(QStringLiteral("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE n.nspname = current_schema() AND p.proname = $1"),
                  {name})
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
    const QString h = pg::quote(tableName());
    const QString path = pg::quote(schemaName);
    const QString loading = QStringLiteral("current_setting('pajak.load', true)");
    const bool table
        = c.exec(QStringLiteral("SELECT to_regclass(quote_ident(current_schema()) || '.' || quote_ident($1)) IS NOT NULL"), {tableName()})
              .text(0, 0)
          == QLatin1String("t");
    if (!table) {
        out << QStringLiteral("CREATE SEQUENCE %1").arg(pg::quote(kSequence))
            << QStringLiteral(
                   "CREATE TABLE %1 (\"id\" bigint PRIMARY KEY, \"at\" text NOT NULL, \"who\" text, \"role\" text, "
                   "\"table_name\" text COLLATE \"C\" NOT NULL, \"kind\" text NOT NULL, \"key\" text COLLATE \"C\", \"changes\" text NOT NULL, "
                   "\"hash\" text NOT NULL)")
                   .arg(h)
            << QStringLiteral("ALTER SEQUENCE %1 OWNED BY %2.\"id\"").arg(pg::quote(kSequence), h)
            << QStringLiteral("CREATE INDEX %1 ON %2 (\"table_name\", \"key\", \"id\")").arg(pg::quote(kKeyIndex), h)
            // No desk's role has any right on it: the trigger writes it, readFunction() reads it.
            << QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(h)
            << QStringLiteral("REVOKE ALL ON SEQUENCE %1 FROM PUBLIC").arg(pg::quote(kSequence));
    }
    // The writer of one entry: numbered, timed, chained to the record's entry before and
    // sealed. The previous entry of the same record is ordered by the row lock the store
    // itself holds, so no lock of its own is taken and desks never wait for each other here.
    // Always through the key index: compared in its collation ("C", as the tables' keys; a
    // trigger's arguments bring theirs along, and another would leave the index unused) and
    // ordered as it is, or each row of a large statement would read the whole history.
    out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1(p_table text, p_kind text, p_key text, p_changes text) RETURNS void LANGUAGE plpgsql SET search_path = %2, pg_temp AS $f$
DECLARE
    r %3%ROWTYPE;
    prev text;
BEGIN
    r."id" := nextval('%4');
    r."at" := to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
    r."who" := nullif(current_setting('%5', true), '');
    r."role" := session_user;
    r."table_name" := p_table;
    r."kind" := p_kind;
    r."key" := p_key;
    r."changes" := p_changes;
    IF p_key IS NULL THEN
        SELECT "hash" INTO prev FROM %3 WHERE "table_name" = p_table COLLATE "C" AND "key" IS NULL
            ORDER BY "table_name" DESC, "key" DESC, "id" DESC LIMIT 1;
    ELSE
        SELECT "hash" INTO prev FROM %3 WHERE "table_name" = p_table COLLATE "C" AND "key" = p_key COLLATE "C"
            ORDER BY "table_name" DESC, "key" DESC, "id" DESC LIMIT 1;
    END IF;
    r."hash" := %6;
    INSERT INTO %3 VALUES (r.*);
END
$f$)SQL")
               .arg(pg::quote(kSeal), path, h, kSequence, whoSetting(), serverCanonical(QStringLiteral("prev"), QStringLiteral("r.")));
    out << QStringLiteral("REVOKE ALL ON FUNCTION %1(text, text, text, text) FROM PUBLIC").arg(pg::quote(kSeal));
    out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$
BEGIN
    RAISE EXCEPTION 'the record history cannot be changed' USING ERRCODE = '42501';
END
$f$)SQL")
               .arg(pg::quote(kRefuse));
    if (!serverTriggerExists(c, tableName(), QStringLiteral("pajak_history_keep")))
        out << QStringLiteral("CREATE TRIGGER pajak_history_keep BEFORE UPDATE OR DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
                   .arg(h, pg::quote(kRefuse))
            << QStringLiteral("CREATE TRIGGER pajak_history_kept BEFORE TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE FUNCTION %2()")
                   .arg(h, pg::quote(kRefuse));
    // A bulk command's summary, for whichever role runs the command: only a summary, with
    // the role that wrote it.
    out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1(p_table text, p_what text, p_records bigint) RETURNS void LANGUAGE sql SECURITY DEFINER SET search_path = %2, pg_temp AS $f$
    SELECT %3(p_table, 'B', NULL, json_build_array(json_build_array(p_what, NULL, p_records::text))::text);
$f$)SQL")
               .arg(pg::quote(kNote), path, pg::quote(kSeal));
    // Reading, for every role that may connect: the history of one record, or all of it.
    out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1(p_table text, p_key text, p_since text, p_limit int) RETURNS SETOF %2 LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = %3, pg_temp AS $f$
BEGIN
    IF p_key IS NOT NULL THEN
        RETURN QUERY SELECT * FROM %2 WHERE "table_name" = p_table COLLATE "C" AND "key" = p_key COLLATE "C"
            AND "at" >= coalesce(p_since, '') ORDER BY "table_name" DESC, "key" DESC, "id" DESC LIMIT CASE WHEN p_limit > 0 THEN p_limit END;
    ELSE
        RETURN QUERY SELECT * FROM %2 WHERE (p_table IS NULL OR "table_name" = p_table COLLATE "C") AND "at" >= coalesce(p_since, '')
            ORDER BY "id" DESC LIMIT CASE WHEN p_limit > 0 THEN p_limit END;
    END IF;
END
$f$)SQL")
               .arg(pg::quote(readFunction()), h, path);
    for (const schema::TableDef& def : schema::all()) {
        const QString fn = pg::quote(serverTriggerFunction(def));
        const QString key = pg::quote(def.primaryKey);
        // The changed fields as a JSON array, without a subquery: concat_ws leaves out the
        // fields that did not change (their item is NULL).
        const auto changes = [&](const QString& o, const QString& n) {
            QStringList items;
            for (const QString& item : fieldItems(def, o, n, true)) items << QStringLiteral("(%1)::text").arg(item);
            return QStringLiteral("'[' || concat_ws(', ', %1) || ']'").arg(items.join(QStringLiteral(", ")));
        };
        // SECURITY DEFINER: a desk's role writes the history through it and in no other way.
        // One function does a row's whole entry (a call of another costs as much again); the
        // previous entry of the record through the key index, as in %3.
        out << QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = %2, pg_temp AS $f$
DECLARE
    r %8%ROWTYPE;
    prev text;
BEGIN
    IF TG_LEVEL = 'STATEMENT' THEN
        PERFORM %3(TG_TABLE_NAME, 'B', NULL, json_build_array(json_build_array(lower(TG_OP), NULL, NULL))::text);
        RETURN NULL;
    ELSIF TG_OP = 'INSERT' THEN
        r."kind" := 'I';
        r."key" := NEW.%4::text;
        r."changes" := %5;
    ELSIF TG_OP = 'UPDATE' THEN
        r."kind" := 'U';
        r."key" := NEW.%4::text;
        r."changes" := %6;
    ELSE
        r."kind" := 'D';
        r."key" := OLD.%4::text;
        r."changes" := %7;
    END IF;
    SELECT "hash" INTO prev FROM %8 WHERE "table_name" = %9 COLLATE "C" AND "key" = r."key" COLLATE "C"
        ORDER BY "table_name" DESC, "key" DESC, "id" DESC LIMIT 1;
    r."id" := nextval('%10');
    r."at" := to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
    r."who" := nullif(current_setting('%11', true), '');
    r."role" := session_user;
    r."table_name" := %9;
    r."hash" := %12;
    INSERT INTO %8 VALUES (r.*);
    RETURN NULL;
END
$f$)SQL")
                   .arg(fn, path, pg::quote(kSeal), key, changes(QStringLiteral("NULL"), QStringLiteral("NEW")),
                        changes(QStringLiteral("OLD"), QStringLiteral("NEW")), changes(QStringLiteral("OLD"), QStringLiteral("NULL")), h,
                        literal(def.tableName()))
                   .arg(kSequence, whoSetting(), serverCanonical(QStringLiteral("prev"), QStringLiteral("r.")));
        const QString t = pg::quote(def.tableName());
        if (!serverTriggerExists(c, def.tableName(), tableName()))
            out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW WHEN (%3 IS DISTINCT FROM 'on') "
                                  "EXECUTE FUNCTION %4()")
                       .arg(pg::quote(tableName()), t, loading, fn);
        // A bulk load skips the row trigger: each of its statements leaves one entry, whoever
        // runs it, so that setting the load's flag never hides a change.
        if (!serverTriggerExists(c, def.tableName(), tableName() + QStringLiteral("_load")))
            out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH STATEMENT WHEN (%3 = 'on') "
                                  "EXECUTE FUNCTION %4()")
                       .arg(pg::quote(tableName() + QStringLiteral("_load")), t, loading, fn);
        // A TRUNCATE empties the table without rows: one entry says so.
        if (!serverTriggerExists(c, def.tableName(), tableName() + QStringLiteral("_truncate")))
            out << QStringLiteral("CREATE TRIGGER %1 AFTER TRUNCATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                       .arg(pg::quote(tableName() + QStringLiteral("_truncate")), t, fn);
    }
    return out;
}

void serverEnter(pg::Connection& c, const QString& who) { c.exec(QStringLiteral("SELECT set_config($1, $2, true)"), {whoSetting(), who}); }

void serverSummary(pg::Connection& c, const QString& table, const QString& what, qint64 records)
{
    // Through a function of the owner's: a bulk command run by a desk's role has no right on
    // the table itself.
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
                     "SELECT count(*), min(\"id\") FILTER (WHERE \"hash\" IS DISTINCT FROM want) FROM "
                     "(SELECT h.\"id\", h.\"hash\", %1 AS want FROM (SELECT *, lag(\"hash\") OVER (PARTITION BY \"table_name\", \"key\" "
                     "ORDER BY \"id\") AS prev FROM %2 WHERE \"table_name\" = $1) h) s")
                     .arg(serverCanonical(QStringLiteral("h.prev"), QStringLiteral("h.")), h),
                 {table});
    report.entries = r.text(0, 0).toLongLong();
    if (!r.isNull(0, 1)) report.broken = r.text(0, 1).toLongLong();
    return report;
}

// --- reading ------------------------------------------------------------------------------

namespace {

void eachOnServer(const Alias& a, const Query& q, const std::function<void(const Entry&)>& each)
{
    pg::Connection c(a.location, pajak::text("the history"));
    pg::Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (!serverHas(c))
        throw EDBEngineError(
            pajak::text("The data location %1 keeps no record history yet; add it with: pajak-data upgrade").arg(pg::describe(a.location)));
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

// The table file `path` opened to read its history. `live`: the file itself, read-only (for a
// program that has it open already, so its journals exist); otherwise a copy taken by reading
// only, so that nothing is written into the location.
QList<Entry> readFile(const QString& path, const QString& table, const Query& q, bool live)
{
    std::unique_ptr<files::Snapshot> snapshot;
    QByteArray name;
    if (live && files::onReadOnlyMedium(QFileInfo(path).absolutePath())) {
        // Nothing there can change, and no journal index can be made beside it.
        name = "file:" + QUrl::toPercentEncoding(QDir::cleanPath(path), "/") + "?immutable=1";
    } else if (live) {
        name = QFile::encodeName(path);
    } else {
        snapshot = std::make_unique<files::Snapshot>(path);
        name = "file:" + QUrl::toPercentEncoding(QDir::cleanPath(snapshot->path()), "/") + "?mode=ro";
    }
    sqlite3* db = nullptr;
    struct Close {
        sqlite3*& db;
        ~Close() { sqlite3_close_v2(db); }
    } close{db};
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(files::shortPath(path), db ? sql::errmsg(db) : QString()));
    sqlite3_busy_timeout(db, TTable::busyTimeout());
    if (!sqliteHas(db))
        throw EDBEngineError(
            pajak::text("Table file %1 keeps no record history yet; add it with: pajak-data upgrade").arg(files::shortPath(path)));
    QStringList where{QStringLiteral("table_name = ?1")};
    if (!q.key.isEmpty()) where << QStringLiteral("key = ?2");
    if (!q.since.isEmpty()) where << QStringLiteral("at >= ?3");
    sql::Statement s;
    if (s.prepare(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY seq DESC%4")
                          .arg(QLatin1String(kColumns), sql::quote(tableName()), where.join(QStringLiteral(" AND ")),
                               q.limit > 0 ? QStringLiteral(" LIMIT %1").arg(q.limit) : QString()))
        != SQLITE_OK)
        throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(files::shortPath(path), sql::errmsg(db)));
    sql::bindText(s, 1, table);
    if (!q.key.isEmpty()) sql::bindText(s, 2, q.key);
    if (!q.since.isEmpty()) sql::bindText(s, 3, q.since);
    QList<Entry> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out << entryOf(s);
    if (rc != SQLITE_DONE) throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(files::shortPath(path), sql::errmsg(db)));
    return out;
}

void eachImpl(const QString& alias, const Query& q, const std::function<void(const Entry&)>& each, bool live)
{
    const Alias a = aliases::resolveAny(alias);
    if (a.isServer()) return eachOnServer(a, q, each);
    const QString directory = aliases::resolve(alias);
    QList<Entry> all;
    for (const schema::TableDef& def : schema::all()) {
        if (!q.table.isEmpty() && q.table != def.tableName()) continue;
        all << readFile(files::tableFile(alias, directory, def.fileName), def.tableName(), q, live);
    }
    // Each file numbers its own entries: newest first is by time across the two.
    std::stable_sort(all.begin(), all.end(), [](const Entry& x, const Entry& y) { return x.at > y.at; });
    if (q.limit > 0 && all.size() > q.limit) all.resize(q.limit);
    for (const Entry& e : std::as_const(all)) each(e);
}

} // namespace

void each(const QString& alias, const Query& q, const std::function<void(const Entry&)>& f) { eachImpl(alias, q, f, false); }

QList<Entry> read(const QString& alias, const Query& q)
{
    QList<Entry> out;
    eachImpl(
        alias, q, [&](const Entry& e) { out << e; }, true);
    return out;
}

QString kindText(const QString& kind)
{
    if (kind == QLatin1String("I")) return pajak::text("added");
    if (kind == QLatin1String("U")) return pajak::text("changed");
    if (kind == QLatin1String("D")) return pajak::text("removed");
    return pajak::text("bulk command");
}

QString whoText(const Entry& e)
{
    QString who = e.who.isEmpty() ? pajak::text("(another program)") : e.who;
    if (!e.role.isEmpty()) who += QStringLiteral(" [%1]").arg(e.role);
    return who;
}

} // namespace pajak::history
