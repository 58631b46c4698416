#include "data/sqlite/SqliteFind.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/TableFile.h"

#include <limits>

namespace pajak::find {

// --- the name index in a table file -------------------------------------------------------

QString sqliteIndexTable() { return QStringLiteral("pajak_find"); }

namespace {

QStringList triggerNames()
{
    return {QStringLiteral("pajak_find_insert"), QStringLiteral("pajak_find_delete"), QStringLiteral("pajak_find_update")};
}

// The index's settings a load changes for its time. Merging segments as they come rewrites
// the records' entries again and again (as the triggers fill the index, most of its time);
// without it, crisis merges of 16 segments at once still bound their number, and a pending
// list of 4 MB (full at about 100,000 records) leaves about as many segments at a million
// as the triggers leave, with as much memory at a hundred thousand records as at ten million.
struct LoadSetting {
    const char* name;
    int value;
};
constexpr LoadSetting kLoadSettings[] = {{"automerge", 0}, {"hashsize", 4 << 20}};

QString loadSettingNames()
{
    QStringList names;
    for (const LoadSetting& s : kLoadSettings) names << QLatin1Char('\'') + QLatin1String(s.name) + QLatin1Char('\'');
    return names.join(QStringLiteral(", "));
}

int exec(sqlite3* db, const QString& statement) { return sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr); }

} // namespace

QStringList sqliteIndexTriggers() { return triggerNames(); }

QString sqliteIndexScript(const schema::TableDef& def)
{
    const QString column = nameColumn(def);
    if (column.isEmpty()) return {};
    const QString fts = sql::quote(sqliteIndexTable());
    const QString table = sql::quote(def.tableName());
    const QString col = sql::quote(column);
    const QStringList t = triggerNames();
    // External content: the index holds the trigrams only, read against the table by rowid.
    // The triggers keep it for every writer, the sqlite3 shell included.
    return QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%3, content=%2, content_rowid='rowid', tokenize='trigram');"
                          "CREATE TRIGGER IF NOT EXISTS %4 AFTER INSERT ON %2 BEGIN "
                          "INSERT INTO %1 (rowid, %3) VALUES (new.rowid, new.%3); END;"
                          "CREATE TRIGGER IF NOT EXISTS %5 AFTER DELETE ON %2 BEGIN "
                          "INSERT INTO %1 (%1, rowid, %3) VALUES ('delete', old.rowid, old.%3); END;"
                          "CREATE TRIGGER IF NOT EXISTS %6 AFTER UPDATE ON %2 BEGIN "
                          "INSERT INTO %1 (%1, rowid, %3) VALUES ('delete', old.rowid, old.%3); "
                          "INSERT INTO %1 (rowid, %3) VALUES (new.rowid, new.%3); END;")
        .arg(fts, table, col, sql::quote(t[0]), sql::quote(t[1]), sql::quote(t[2]));
}

QString ftsPhrase(const QString& part)
{
    QString q = part;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {

qint64 scalar(sqlite3* db, const QString& query, const QString& bound = QString())
{
    sql::Statement stmt;
    if (stmt.prepare(db, query) != SQLITE_OK) return -1;
    if (!bound.isNull()) sql::bindText(stmt, 1, bound);
    return sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
}

} // namespace

QString sqliteContainsName() { return QStringLiteral("pajak_contains"); }

bool sqliteAddContains(sqlite3* db)
{
    const auto contains = [](sqlite3_context* ctx, int, sqlite3_value** v) {
        // In UTF-16, as QString holds it: no conversion of the rows that do not match.
        const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(v[0]));
        const auto* part = static_cast<const char16_t*>(sqlite3_value_text16(v[1]));
        const bool found = text && part
                           && QStringView(text, sqlite3_value_bytes16(v[0]) / 2)
                                  .contains(QStringView(part, sqlite3_value_bytes16(v[1]) / 2), Qt::CaseInsensitive);
        sqlite3_result_int(ctx, found ? 1 : 0);
    };
    return sqlite3_create_function_v2(db, sqliteContainsName().toUtf8().constData(), 2,
                                      SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr, contains, nullptr, nullptr, nullptr)
           == SQLITE_OK;
}

bool sqliteHasIndex(sqlite3* db, const schema::TableDef& def)
{
    if (nameColumn(def).isEmpty()) return false;
    QStringList names = triggerNames();
    names << sqliteIndexTable();
    QStringList quoted;
    for (const QString& n : names) quoted << QLatin1Char('\'') + n + QLatin1Char('\'');
    return scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (%1)").arg(quoted.join(QLatin1Char(','))))
           == names.size();
}

QStringList sqliteCheckIndex(sqlite3* db, const schema::TableDef& def, bool* missing)
{
    *missing = false;
    if (nameColumn(def).isEmpty()) return {};
    if (!sqliteHasIndex(db, def)) {
        *missing = true;
        return {};
    }
    // FTS5's own check, against the table's records (rank 1: the external content too).
    const QString fts = sql::quote(sqliteIndexTable());
    char* msg = nullptr;
    const QByteArray statement = QStringLiteral("INSERT INTO %1 (%1, rank) VALUES ('integrity-check', 1)").arg(fts).toUtf8();
    const int rc = sqlite3_exec(db, statement.constData(), nullptr, nullptr, &msg);
    const QString cause = msg ? QString::fromUtf8(msg) : QString();
    sqlite3_free(msg);
    if (rc == SQLITE_OK) {
        // One entry per record: a writer that went around the triggers leaves a count apart.
        const qint64 indexed
            = scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(sqliteIndexTable() + QStringLiteral("_docsize"))));
        const qint64 records = scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(def.tableName())));
        if (indexed == records) return {};
        return {text("%1: the name index is out of step with the records (%2 indexed, %3 records); run pajak-data upgrade")
                    .arg(def.fileName)
                    .arg(indexed)
                    .arg(records)};
    }
    return {text("%1: the name index is out of step with the records (%2); run pajak-data upgrade")
                .arg(def.fileName, cause.isEmpty() ? sql::errmsg(db) : cause)};
}

QString sqliteAddIndex(const QString& path, const schema::TableDef& def, const std::function<void(qint64 done, qint64 total)>& progress)
{
    if (nameColumn(def).isEmpty()) return {};
    sqlite::TableFile file(path, SQLITE_OPEN_READWRITE, sqlite::TableFile::Name::Path, 5000);
    sqlite3* db = file.db();
    const auto failWith = [&](const QString& what) -> EDBEngineError {
        const QString msg = db ? sql::errmsg(db) : QStringLiteral("out of memory");
        return EDBEngineError(text("Cannot add the name index to table file %1: %2 (%3)").arg(path, what, msg));
    };
    if (!file.isOpen()) throw failWith(text("cannot open it"));
    sql::Transaction transaction(db);
    if (transaction.begin() != SQLITE_OK) throw failWith(text("cannot lock it"));
    const bool had = sqliteHasIndex(db, def);
    bool missing = false;
    const bool inStep = had && sqliteCheckIndex(db, def, &missing).isEmpty();
    if (inStep) return text("%1: name index already present, not changed").arg(def.fileName);
    const QString fts = sql::quote(sqliteIndexTable());
    const QString table = sql::quote(def.tableName());
    const QString col = sql::quote(nameColumn(def));
    // An index out of step is made again from the records.
    if (had && sqlite3_exec(db, QStringLiteral("DROP TABLE %1").arg(fts).toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failWith(text("cannot drop the old index"));
    if (sqlite3_exec(db, sqliteIndexScript(def).toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failWith(text("cannot create the index"));
    const qint64 total = scalar(db, QStringLiteral("SELECT count(*) FROM %1").arg(table));
    // In rowid ranges, so that a terminal can show how far it is.
    sql::Statement bound, fill;
    if (bound.prepare(db, QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ?1 ORDER BY rowid LIMIT 1 OFFSET 99999").arg(table)) != SQLITE_OK
        || fill.prepare(db, QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3 WHERE rowid > ?1 AND rowid <= ?2")
                                .arg(fts, col, table))
               != SQLITE_OK)
        throw failWith(text("cannot read the records"));
    qint64 done = 0, last = std::numeric_limits<qint64>::min();
    if (progress) progress(0, total);
    for (bool more = true; more;) {
        sqlite3_bind_int64(bound, 1, last);
        const int brc = sqlite3_step(bound);
        if (brc != SQLITE_ROW && brc != SQLITE_DONE) throw failWith(text("cannot read the records"));
        more = brc == SQLITE_ROW;
        const qint64 upto = more ? sqlite3_column_int64(bound, 0) : std::numeric_limits<qint64>::max();
        sqlite3_reset(bound);
        sqlite3_bind_int64(fill, 1, last);
        sqlite3_bind_int64(fill, 2, upto);
        if (sqlite3_step(fill) != SQLITE_DONE) throw failWith(text("cannot index the records"));
        done += sqlite3_changes64(db);
        sqlite3_reset(fill);
        last = upto;
        if (progress) progress(done, total);
    }
    bound.finalize();
    fill.finalize();
    if (transaction.commit() != SQLITE_OK) throw failWith(text("cannot commit"));
    return text("%1: name index added, %2 records indexed").arg(def.fileName).arg(done);
}

SqliteIndexLoad::SqliteIndexLoad(sqlite3* db, const QString& schemaName, const schema::TableDef& def) : db_(db)
{
    const QString column = nameColumn(def);
    if (column.isEmpty()) return;
    const QString schema = sql::quote(schemaName);
    fts_ = sql::quote(sqliteIndexTable());
    config_ = QStringLiteral("%1.%2").arg(schema, sql::quote(sqliteIndexTable() + QStringLiteral("_config")));
    table_ = QStringLiteral("%1.%2").arg(schema, sql::quote(def.tableName()));
    column_ = sql::quote(column);
    // The records would have passed the insert trigger: without it they are not indexed.
    sql::Statement has;
    if (has.prepare(db, QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE (type = 'table' AND name = ?1) "
                                       "OR (type = 'trigger' AND name = ?2 AND tbl_name = ?3)")
                            .arg(schema))
        != SQLITE_OK)
        return;
    sql::bindText(has, 1, sqliteIndexTable());
    sql::bindText(has, 2, triggerNames().value(0));
    sql::bindText(has, 3, def.tableName());
    present_ = sqlite3_step(has) == SQLITE_ROW && sqlite3_column_int(has, 0) == 2;
    fts_ = QStringLiteral("%1.%2").arg(schema, fts_);
}

int SqliteIndexLoad::fill()
{
    if (!present_) return SQLITE_OK;
    // The settings as the file holds them, put back by finish().
    sql::Statement saved;
    int rc = saved.prepare(db_, QStringLiteral("SELECT k, quote(v) FROM %1 WHERE k IN (%2)").arg(config_, loadSettingNames()));
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(saved)) == SQLITE_ROW) settings_.append({sql::text(saved, 0), sql::text(saved, 1)});
    if (rc != SQLITE_DONE) return rc;
    saved.finalize();
    rc = SQLITE_OK;
    held_ = true;
    const QString setting = QStringLiteral("INSERT INTO %1 (%2, rank) VALUES ('%3', %4)").arg(fts_, sql::quote(sqliteIndexTable()));
    for (const LoadSetting& s : kLoadSettings)
        if (rc == SQLITE_OK) rc = exec(db_, setting.arg(QLatin1String(s.name)).arg(s.value));
    // In rowid order, as the index keeps its entries.
    if (rc == SQLITE_OK)
        rc = exec(db_, QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3 ORDER BY rowid").arg(fts_, column_, table_));
    return rc;
}

int SqliteIndexLoad::finish()
{
    if (!held_) return SQLITE_OK;
    held_ = false;
    // The settings' rows as they were: none (the defaults), as a new file has them, or the file's own.
    int rc = exec(db_, QStringLiteral("DELETE FROM %1 WHERE k IN (%2)").arg(config_, loadSettingNames()));
    for (const auto& [key, value] : settings_) {
        if (rc != SQLITE_OK) break;
        // `value` is SQLite's own quote() of what the file held: a literal.
        sql::Statement put;
        rc = put.prepare(db_, QStringLiteral("INSERT INTO %1 (k, v) VALUES (?1, %2)").arg(config_, value));
        if (rc == SQLITE_OK) {
            sql::bindText(put, 1, key);
            rc = sqlite3_step(put) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db_);
        }
    }
    return rc;
}

} // namespace pajak::find
