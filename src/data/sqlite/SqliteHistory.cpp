#include "data/sqlite/SqliteHistory.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/Snapshot.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/TableFile.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <algorithm>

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
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (seq INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, who TEXT, role TEXT, "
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

int sqliteRenumber(sqlite3* db, const schema::TableDef& def, bool* renumbered)
{
    *renumbered = false;
    const QString h = sql::quote(tableName());
    {
        sql::Statement kind;
        int rc = kind.prepare(db, QStringLiteral("SELECT instr(sql, 'AUTOINCREMENT') = 0 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
        if (rc != SQLITE_OK) return rc;
        sql::bindText(kind, 1, tableName());
        rc = sqlite3_step(kind);
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_OK : rc;
        if (sqlite3_column_int(kind, 0) == 0) return SQLITE_OK;
    }
    // Rebuilt in the caller's transaction, its guards set aside meanwhile. The data table's
    // triggers name it and stay as they are: the legacy rename leaves them alone (they do
    // not parse while the table is away).
    const QString fresh = sql::quote(tableName() + QStringLiteral("_renumbered"));
    const QString script
        = QStringLiteral("PRAGMA legacy_alter_table = ON;"
                         "CREATE TABLE %1 (seq INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, who TEXT, role TEXT, "
                         "table_name TEXT NOT NULL, kind TEXT NOT NULL, key TEXT, changes TEXT NOT NULL, hash TEXT);"
                         "INSERT INTO %1 SELECT seq, at, who, role, table_name, kind, key, changes, hash FROM %2 ORDER BY seq;"
                         "DROP TRIGGER IF EXISTS pajak_history_keep; DROP TRIGGER IF EXISTS pajak_history_kept;"
                         "DROP TABLE %2; ALTER TABLE %1 RENAME TO %2;"
                         "PRAGMA legacy_alter_table = OFF;")
              .arg(fresh, h)
          + sqliteScript(def);
    const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, nullptr);
    *renumbered = rc == SQLITE_OK;
    return rc;
}

QStringList sqliteRecordTriggers()
{
    return {QStringLiteral("pajak_history_insert"), QStringLiteral("pajak_history_update"), QStringLiteral("pajak_history_delete")};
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
            if (rc == SQLITE_ROW && sqlite3_column_type(s_->previous, 0) == SQLITE_NULL) {
                // The entry before it in its record's chain is unsealed, though older than a
                // sealed one: changed by hand. Its record's later entries stay as they are,
                // for check to name; sealing them would vouch for the change.
                continue;
            }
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

namespace {

// A record as its entries leave it: each field's text after the last entry that named it
// (a withheld field never), or removed.
struct Replayed {
    QMap<QString, QString> fields;
    bool removed = false;
    bool any = false;
    void apply(const Entry& e)
    {
        any = true;
        if (e.kind == QLatin1String("D")) {
            fields.clear();
            removed = true;
            return;
        }
        if (e.kind == QLatin1String("I")) {
            fields.clear();
            removed = false;
        }
        for (const FieldChange& f : e.fields())
            if (!f.withheld) fields.insert(f.field, f.after);
    }
};

// The key a key change of `e` came from: the before of its key field; empty when it kept its key.
QString movedFrom(const Entry& e, const QString& keyField)
{
    if (e.kind != QLatin1String("U")) return {};
    for (const FieldChange& f : e.fields())
        if (f.field == keyField && f.before != f.after) return f.before;
    return {};
}

class Anchors {
public:
    // `since`: the last bulk command's summary; what the entries before it said of a record
    // may no longer hold (a restore brought other texts back), so they are not replayed.
    Anchors(sqlite3* db, const schema::TableDef& def, qint64 since) : db_(db), def_(def), since_(since) {}

    bool prepare()
    {
        const QString h = sql::quote(tableName());
        QStringList cols;
        for (const schema::FieldDef& f : def_.fields) cols << sql::quote(f.name);
        return chain_.prepare(db_, QStringLiteral("SELECT %1 FROM %2 WHERE table_name = ?1 AND key = ?2 AND seq < ?3 ORDER BY seq")
                                       .arg(QLatin1String(kColumns), h))
                   == SQLITE_OK
               && record_.prepare(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                           .arg(cols.join(QStringLiteral(", ")), sql::quote(def_.tableName()), sql::quote(def_.primaryKey)))
                      == SQLITE_OK;
    }

    // The record `key` as its chain leaves it before entry `beforeSeq`, following it back
    // through its key changes.
    Replayed replay(const QString& key, qint64 beforeSeq, int depth = 0)
    {
        QList<Entry> entries;
        {
            sql::ResetGuard guard(chain_);
            sql::bindText(chain_, 1, def_.tableName());
            sql::bindText(chain_, 2, key);
            sqlite3_bind_int64(chain_, 3, beforeSeq);
            while (sqlite3_step(chain_) == SQLITE_ROW) entries << entryOf(chain_);
        }
        Replayed r;
        if (!entries.isEmpty() && depth < 32) {
            const QString from = movedFrom(entries.first(), def_.primaryKey);
            if (!from.isEmpty()) r = replay(from, entries.first().seq, depth + 1);
        }
        for (const Entry& e : std::as_const(entries))
            if (e.seq > since_) r.apply(e);
        return r;
    }

    // Whether the stored record `key` is what `r` says.
    bool holds(const QString& key, const Replayed& r)
    {
        sql::ResetGuard guard(record_);
        sql::bindText(record_, 1, key);
        if (sqlite3_step(record_) != SQLITE_ROW) return r.removed;
        if (r.removed) return false;
        for (int i = 0; i < def_.fields.size(); ++i) {
            const auto it = r.fields.constFind(def_.fields[i].name);
            if (it != r.fields.cend() && sql::text(record_, i) != *it) return false;
        }
        return true;
    }

private:
    sqlite3* db_;
    const schema::TableDef& def_;
    qint64 since_;
    sql::Statement chain_, record_;
};

qint64 single(sqlite3* db, const QString& sql, const QString& param = {})
{
    sql::Statement s;
    if (s.prepare(db, sql) != SQLITE_OK) return -1;
    if (!param.isNull()) sql::bindText(s, 1, param);
    return sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL ? sqlite3_column_int64(s, 0) : 0;
}

} // namespace

AnchorReport sqliteAnchors(sqlite3* db, const schema::TableDef& def)
{
    AnchorReport report;
    const QString h = sql::quote(tableName()), table = def.tableName();
    report.earlierKind = single(db, QStringLiteral("SELECT instr(sql, 'AUTOINCREMENT') = 0 FROM sqlite_master WHERE name = ?1"), tableName()) == 1;
    report.leftoverWho = single(db, QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(whoTable()))) > 0;
    // Pajak seals every entry in each of its stores: an entry left unsealed below a sealed
    // one was changed (its seal cleared) since.
    const qint64 sealedUpTo = single(db, QStringLiteral("SELECT max(seq) FROM %1 WHERE hash IS NOT NULL").arg(h));
    // Records a bulk command wrote have no entry of their own, and those stored before the
    // command may hold other texts now (a restore): the comparison starts after the last.
    const qint64 lastBulk = single(db, QStringLiteral("SELECT max(seq) FROM %1 WHERE table_name = ?1 AND key IS NULL").arg(h), table);
    Anchors anchors(db, def, lastBulk);
    if (!anchors.prepare()) return report;
    // A key change is one entry under the new key: the old key's chain ends with the record
    // still there, and it left at the change.
    QHash<QString, qint64> left;
    {
        sql::Statement moves;
        if (moves.prepare(db, QStringLiteral("SELECT %1 FROM %2 WHERE table_name = ?1 AND kind = 'U' AND instr(changes, ?2) > 0")
                                  .arg(QLatin1String(kColumns), h))
            == SQLITE_OK) {
            sql::bindText(moves, 1, table);
            sql::bindText(moves, 2, QStringLiteral("[\"%1\",").arg(def.primaryKey));
            while (sqlite3_step(moves) == SQLITE_ROW) {
                const Entry e = entryOf(moves);
                const QString from = movedFrom(e, def.primaryKey);
                if (!from.isEmpty()) left[from] = std::max(left.value(from), e.seq);
            }
        }
    }
    sql::Statement s;
    if (s.prepare(db, QStringLiteral("SELECT %1 FROM %2 WHERE table_name = ?1 AND key IS NOT NULL ORDER BY table_name, key, seq")
                          .arg(QLatin1String(kColumns), h))
        != SQLITE_OK)
        return report;
    sql::bindText(s, 1, table);
    QString key;
    Replayed state;
    qint64 newest = 0;
    bool tampered = false;
    const auto judge = [&] {
        if (key.isNull()) return;
        if (left.value(key) > newest) state.removed = true;
        if (tampered)
            report.tampered << key;
        else if (std::max(newest, left.value(key)) > lastBulk && !anchors.holds(key, state))
            report.unanchored << key;
    };
    while (sqlite3_step(s) == SQLITE_ROW) {
        const Entry e = entryOf(s);
        if (e.key != key) {
            judge();
            key = e.key;
            state = Replayed();
            tampered = false;
            const QString from = movedFrom(e, def.primaryKey);
            if (!from.isEmpty()) state = anchors.replay(from, e.seq);
        }
        if (e.hash.isEmpty() && e.seq < sealedUpTo) tampered = true;
        if (e.seq > lastBulk) state.apply(e);
        newest = e.seq;
    }
    judge();
    if (lastBulk == 0) {
        sql::Statement bare;
        if (bare.prepare(db, QStringLiteral("SELECT %1 FROM %2 t WHERE NOT EXISTS (SELECT 1 FROM %3 WHERE table_name = ?1 AND key = t.%1) "
                                            "ORDER BY 1 LIMIT 100")
                                 .arg(sql::quote(def.primaryKey), sql::quote(table), h))
            == SQLITE_OK) {
            sql::bindText(bare, 1, table);
            while (sqlite3_step(bare) == SQLITE_ROW) report.withoutEntry << sql::text(bare, 0);
        }
    }
    return report;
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
QList<Entry> readFile(const QString& path, const QString& table, const Query& q, bool live, bool heldStill = false)
{
    // Nobody has the file open: its entries are read where they are, the file held still
    // meanwhile, instead of from a copy of the whole file.
    if (!live && !heldStill) {
        const files::InPlace still(path);
        if (still.held()) {
            try {
                QList<Entry> out = readFile(path, table, q, false, true);
                if (still.still()) return out;
            } catch (const Exception&) {
                if (still.still()) throw; // the file as it is, not a read torn by a writer
            }
        }
    }
    std::unique_ptr<files::Snapshot> snapshot;
    QString name = path;
    sqlite::TableFile::Name how = sqlite::TableFile::Name::Path;
    if (heldStill || (live && files::onReadOnlyMedium(QFileInfo(path).absolutePath()))) {
        // Nothing there can change meanwhile, and no journal index is made beside it.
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
