#include "data/sqlite/SqliteHistory.h"

#include "data/Exception.h"
#include "data/files/Causes.h"
#include "data/files/Snapshot.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/TableFile.h"
#include "data/Text.h"

#include <QFileInfo>

namespace pajak::history {

namespace {

QString literal(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// SQLite: the JSON array of the items that are not NULL, in the fields' order.
QString sqliteChanges(const schema::TableDef& def, const QString& oldRef, const QString& newRef)
{
    QStringList parts;
    for (const QString& item : changeItems(def, oldRef, newRef, QStringLiteral("json_array"), QStringLiteral("IS NOT")))
        parts << QStringLiteral("ifnull(',' || %1, '')").arg(item);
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

} // namespace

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
           + QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (table_name, key, seq);").arg(sql::quote(keyIndex()), h)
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
    Chain chain;
    chain.setPresent(sqliteHas(db));
    sql::Statement s;
    // In the order of the key index: one record's chain after the other, without a sort.
    if (s.prepare(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY table_name, key, seq").arg(QLatin1String(kColumns), sql::quote(tableName())))
        != SQLITE_OK)
        return chain.report();
    while (sqlite3_step(s) == SQLITE_ROW)
        chain.add(entryOf(s), sqlite3_column_type(s, 6) == SQLITE_NULL, sqlite3_column_type(s, 8) != SQLITE_NULL);
    return chain.report();
}

namespace {

// The table file `path` opened to read its history. `live`: the file itself, read-only (for a
// program that has it open already, so its journals exist); otherwise a copy taken by reading
// only, so that nothing is written into the location.
QList<Entry> readFile(const QString& path, const QString& table, const Query& q, bool live)
{
    std::unique_ptr<files::Snapshot> snapshot;
    QString name = path;
    sqlite::TableFile::Name how = sqlite::TableFile::Name::Path;
    if (live && files::onReadOnlyMedium(QFileInfo(path).absolutePath())) {
        // Nothing there can change, and no journal index can be made beside it.
        how = sqlite::TableFile::Name::Immutable;
    } else if (!live) {
        snapshot = std::make_unique<files::Snapshot>(path);
        name = snapshot->path();
        how = sqlite::TableFile::Name::ReadOnly;
    }
    sqlite::TableFile file(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, how);
    sqlite3* db = file.db();
    if (!file.isOpen())
        throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(files::shortPath(path), db ? sql::errmsg(db) : QString()));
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

} // namespace

void sqliteEach(const QString& alias, const QString& directory, const Query& q, const std::function<void(const Entry&)>& each, bool live)
{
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

} // namespace pajak::history
