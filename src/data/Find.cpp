#include "data/Find.h"

#include "data/Exception.h"
#include "data/Field.h"
#include "data/sqlite/Sqlite.h"
#include "data/Text.h"

#include <QFile>

#include <limits>

namespace pajak::find {

using store::Direction;
using store::Key;
using store::Row;

QString nameColumn(const schema::TableDef& def)
{
    if (def.fileName == schema::taxpayers().fileName) return QStringLiteral("Nama Wajib Pajak");
    if (def.fileName == schema::users().fileName) return QStringLiteral("Nama");
    return {};
}

const schema::TableDef* definitionOf(const QString& fileName)
{
    for (const schema::TableDef* def : {&schema::users(), &schema::taxpayers()})
        if (def->fileName.compare(fileName, Qt::CaseInsensitive) == 0) return def;
    return nullptr;
}

bool acceptable(const QString& typed) { return refusedIn(typed) == TextRefusal::None; }

Request parse(const schema::TableDef& def, const QStringList& boundFields, const QString& typed)
{
    Request r;
    if (typed.isEmpty() || !acceptable(typed)) return r;
    r.column = nameColumn(def);
    r.field = int(boundFields.indexOf(r.column));
    if (def.fileName == schema::taxpayers().fileName) {
        // The printed form "01.234.567.8-901.000" is the NPWP 012345678901000.
        QString digits;
        bool onlyNpwp = true;
        for (const QChar c : typed) {
            if (c.isDigit() && c.unicode() < 128)
                digits += c;
            else if (c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char(' '))
                onlyNpwp = false;
        }
        if (onlyNpwp && !digits.isEmpty())
            r.prefix = digits;
        else
            r.part = typed;
    } else {
        r.prefix = typed;
        r.part = typed;
    }
    if (r.field < 0) r.part.clear(); // the view does not read the name: the key alone
    return r;
}

bool needsReading(const Request& request) { return !request.part.isEmpty() && request.part.size() < 3; }

namespace {

bool nearer(const store::Store& s, const Row& a, const Row& b, Direction d)
{
    return d == Direction::Forward ? s.less(a.key, b.key) : s.less(b.key, a.key);
}

// A part too short for the index: the rows in key order, a chunk at a time, up to `stop`
// (a match already found another way) when there is one.
std::optional<Row> readFor(store::Store& s, const Request& r, const Key& from, Direction d, const std::optional<Row>& stop,
                           const std::atomic<bool>* cancel)
{
    Key at = from;
    for (;;) {
        if (cancel && cancel->load()) return std::nullopt;
        const QVector<Row> rows = s.read(at, at.isEmpty() ? store::Bound::Start : store::Bound::Exclusive, 0, 512, d);
        for (const Row& row : rows) {
            if (stop && !nearer(s, row, *stop, d)) return std::nullopt;
            if (row.texts.value(r.field).contains(r.part, Qt::CaseInsensitive)) return row;
        }
        if (rows.size() < 512) return std::nullopt;
        at = rows.last().key;
    }
}

int widthOf(const store::Store& s, const QString& column, bool key)
{
    for (const store::Column& c : s.columns())
        if (key ? c.keyPosition == 1 : c.name == column) return c.width;
    return 0;
}

} // namespace

Result next(store::Store& s, const Request& r, const Key& from, Direction d, const std::atomic<bool>* cancel)
{
    Result result;
    if (r.isEmpty()) return result;
    const bool byName = !r.part.isEmpty();
    const bool reading = needsReading(r);
    const bool indexed = byName && (reading || s.hasNameIndex(r.column));
    if (byName && !indexed && r.prefix.isEmpty()) {
        result.outcome = Outcome::NeedsUpgrade;
        return result;
    }
    // A text longer than its field matches nothing: no need to ask.
    const int keyWidth = widthOf(s, QString(), true);
    const int nameWidth = byName ? widthOf(s, r.column, false) : 0;
    const bool prefixFits = !r.prefix.isEmpty() && (keyWidth == 0 || r.prefix.size() <= keyWidth);
    const bool partFits = indexed && (nameWidth == 0 || r.part.size() <= nameWidth);
    if (!prefixFits && !partFits) return result;

    const auto firstAfter = [&](const Key& k) {
        std::optional<Row> best;
        if (prefixFits) best = s.seekPrefix(r.prefix, k, d);
        if (partFits) {
            std::optional<Row> named = reading ? readFor(s, r, k, d, best, cancel) : s.findContaining(r.column, r.part, k, d, cancel);
            if (named && (!best || nearer(s, *named, *best, d))) best = std::move(named);
        }
        return best;
    };
    std::optional<Row> found = firstAfter(from);
    if (!found && !from.isEmpty() && !(cancel && cancel->load())) {
        found = firstAfter(Key());
        if (found) result.outcome = Outcome::Wrapped;
    } else if (found) {
        result.outcome = Outcome::Found;
    }
    if (cancel && cancel->load()) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    if (found) result.row = std::move(*found);
    return result;
}

Listing list(store::Store& s, const Request& r, int limit, qint64 countLimit)
{
    Listing out;
    Key at;
    for (;;) {
        Result step = next(s, r, at, Direction::Forward);
        if (step.outcome == Outcome::NeedsUpgrade)
            throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(s.tableName()));
        if (step.outcome != Outcome::Found) break; // none, or round again to the first
        at = step.row.key;
        if (out.rows.size() < limit) {
            out.rows.append(std::move(step.row));
        } else if (out.more >= countLimit) {
            out.more = -1;
            break;
        } else {
            ++out.more;
        }
    }
    return out;
}

// --- the name index in a table file -------------------------------------------------------

QString sqliteIndexTable() { return QStringLiteral("pajak_find"); }

namespace {

QStringList triggerNames()
{
    return {QStringLiteral("pajak_find_insert"), QStringLiteral("pajak_find_delete"), QStringLiteral("pajak_find_update")};
}

} // namespace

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
    sqlite3* db = nullptr;
    const auto failWith = [&](const QString& what) -> EDBEngineError {
        const QString msg = db ? sql::errmsg(db) : QStringLiteral("out of memory");
        return EDBEngineError(text("Cannot add the name index to table file %1: %2 (%3)").arg(path, what, msg));
    };
    struct Closer {
        sqlite3*& db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw failWith(text("cannot open it"));
    sqlite3_busy_timeout(db, 5000);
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

// --- the name index on a server ----------------------------------------------------------

QString serverIndexName(const schema::TableDef& def) { return QStringLiteral("pajak_find_") + def.tableName(); }

QStringList serverIndexStatements(const schema::TableDef& def)
{
    if (nameColumn(def).isEmpty()) return {};
    // "Already exists" is no news for the administrator's terminal.
    return {QStringLiteral("SET LOCAL client_min_messages = warning"), QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 gin_trgm_ops)")
                .arg(sql::quote(serverIndexName(def)), sql::quote(def.tableName()), sql::quote(nameColumn(def)))};
}

QString likePattern(const QString& part)
{
    QString p;
    for (const QChar c : part) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) p += QLatin1Char('\\');
        p += c;
    }
    return QLatin1Char('%') + p + QLatin1Char('%');
}

} // namespace pajak::find
