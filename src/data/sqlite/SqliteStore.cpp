#include "data/sqlite/SqliteStore.h"

#include "data/OldTableHeader.h"
#include "data/Session.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/SqliteFind.h"
#include "data/sqlite/SqliteHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace pajak::sqlite {

QString changeLogTable() { return QStringLiteral("pajak_changes"); }

QString changeLogScript(const QString& table, const QStringList& keyExprs)
{
    // The key values are kept untyped, as the table holds them.
    const QString log = sql::quote(changeLogTable());
    QStringList keyCols, oldKeys, newKeys, same;
    for (int i = 0; i < keyExprs.size(); ++i) {
        keyCols << QStringLiteral("k%1").arg(i + 1);
        oldKeys << QStringLiteral("OLD.") + keyExprs[i];
        newKeys << QStringLiteral("NEW.") + keyExprs[i];
        same << QStringLiteral("OLD.%1 IS NEW.%1").arg(keyExprs[i]);
    }
    const QString cols = keyCols.join(QStringLiteral(", "));
    const QString sameKey = QLatin1Char('(') + same.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    const QString name = changeLogTable();
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, %2);").arg(log, cols)
           + QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN INSERT INTO %3 (kind, %4) VALUES (0, %5); END;")
                 .arg(sql::quote(name + QStringLiteral("_insert")), table, log, cols, newKeys.join(QStringLiteral(", ")))
           + QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN INSERT INTO %3 (kind, %4) VALUES (1, %5); END;")
                 .arg(sql::quote(name + QStringLiteral("_delete")), table, log, cols, oldKeys.join(QStringLiteral(", ")))
           + QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 BEGIN "
                            "INSERT INTO %3 (kind, %4) SELECT 1, %5 WHERE NOT %6; "
                            "INSERT INTO %3 (kind, %4) VALUES (CASE WHEN %6 THEN 2 ELSE 0 END, %7); END;")
                 .arg(sql::quote(name + QStringLiteral("_update")), table, log, cols, oldKeys.join(QStringLiteral(", ")), sameKey,
                      newKeys.join(QStringLiteral(", ")));
}

QString changeLogPrune(const QString& schema)
{
    const QString log = QStringLiteral("%1.%2").arg(sql::quote(schema), sql::quote(changeLogTable()));
    return QStringLiteral("DELETE FROM %1 WHERE seq <= (SELECT max(seq) FROM %1) - %2").arg(log).arg(kChangeLogKept);
}

namespace {

using store::Bound;
using store::Direction;
using store::Key;

// What the log entry a reader stands on looked like, per table and position, for every
// store of this process (the order is filled on one store and followed on another). A log
// that was emptied and written again, or replaced by an older one, numbers its entries anew:
// the entry at a position seen before is then missing or another one.
std::mutex g_marksMutex;
QHash<QString, QHash<qint64, QByteArray>>& marks()
{
    static QHash<QString, QHash<qint64, QByteArray>> m;
    return m;
}

void rememberMark(const QString& identity, qint64 seq, const QByteArray& mark)
{
    const std::lock_guard lock(g_marksMutex);
    QHash<qint64, QByteArray>& table = marks()[identity];
    if (table.size() >= 64) table.clear(); // a few positions are followed at a time
    table.insert(seq, mark);
}

std::optional<QByteArray> knownMark(const QString& identity, qint64 seq)
{
    const std::lock_guard lock(g_marksMutex);
    const auto table = marks().constFind(identity);
    if (table == marks().cend()) return std::nullopt;
    const auto it = table->constFind(seq);
    if (it == table->cend()) return std::nullopt;
    return *it;
}

// The columns of a log entry from `first` on (its kind and key), as bytes with their types.
QByteArray entryMark(sqlite3_stmt* stmt, int first)
{
    QByteArray mark;
    for (int c = first; c < sqlite3_column_count(stmt); ++c) {
        mark += char('0' + sqlite3_column_type(stmt, c));
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        const int n = sqlite3_column_bytes(stmt, c);
        mark += QByteArray::number(n) + ':';
        if (bytes) mark.append(bytes, n);
    }
    return mark;
}

struct Declared {
    QString name;
    QString type; // as declared
    int pk = 0;
};

QVariant valueOf(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: return sql::text(stmt, column);
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return QByteArray(p, sqlite3_column_bytes(stmt, column));
    }
    default: return QVariant();
    }
}

void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong: sqlite3_bind_int64(stmt, index, v.toLongLong()); break;
    case QMetaType::Double: sqlite3_bind_double(stmt, index, v.toDouble()); break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: sql::bindText(stmt, index, v.toString());
    }
}

// SQLite's order of values: NULL, then numbers, then text (BINARY: by UTF-8 bytes), then blobs.
int typeRank(const QVariant& v)
{
    if (v.isNull()) return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: return 1;
    case QMetaType::QByteArray: return 3;
    default: return 2;
    }
}

int compareValues(const QVariant& a, const QVariant& b)
{
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
    case 0: return 0;
    case 1:
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            return x < y ? -1 : (y < x ? 1 : 0);
        } else {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
    case 2: {
        const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
        return x.compare(y); // bytewise, as memcmp
    }
    default: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x.compare(y);
    }
    }
}

class SqliteStore final : public store::Store {
public:
    SqliteStore(QString alias, QString directory, QString fileName, QString viewName)
        : alias_(std::move(alias)), directory_(std::move(directory)), fileName_(std::move(fileName)), viewName_(std::move(viewName))
    {
    }

    ~SqliteStore() override
    {
        for (auto& s : reads_) s.finalize();
        for (auto& s : nullReads_) s.finalize();
        for (auto& s : counts_) s.finalize();
        for (sql::Statement* s :
             {&findRowidStmt_, &rowidStmt_, &pruneStmt_, &nullCountStmt_, &insertStmt_, &updateStmt_, &versionStmt_, &changesStmt_})
            s->finalize();
        historyWriter_.reset();
        historyProbe_.finalize();
        if (db_) sqlite3_close_v2(db_);
    }

    // The checks of the data location and the file, in the order an operator would look.
    void open()
    {
        path_ = files::tableFile(alias_, directory_, fileName_);
        const QFileInfo fileInfo(path_);
        tableName_ = fileName_.section(QLatin1Char('.'), 0, 0);
        identity_ = QStringLiteral("sqlite:") + fileInfo.canonicalFilePath();

        // READWRITE without CREATE: a missing file is an error, never an empty new table.
        // NOMUTEX: a connection is never shared between threads. On a read-only medium the
        // file cannot change and no wal-index can be made beside it: it is read as it is.
        readOnly_ = files::onReadOnlyMedium(directory_);
        const QByteArray name
            = readOnly_ ? "file:" + QUrl::toPercentEncoding(QDir::cleanPath(path_), "/") + "?immutable=1" : QFile::encodeName(path_);
        int rc = sqlite3_open_v2(name.constData(), &db_,
                                 (readOnly_ ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) openFailure(rc);
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, busyTimeout_);

        // Look before changing anything: a file that is not ours stays untouched.
        readColumns();

        table_ = sql::quote(tableName_);
    }

    // What the store changes in the file (journal mode, the change log) it changes only
    // once the view accepted the columns: a file that is not ours stays untouched.
    void prepareFile()
    {
        {
            sql::Statement probe;
            if (probe.prepare(db_, QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(table_)) != SQLITE_OK)
                throw EDBEngineError(
                    pajak::text("Table '%1' in %2 has no rowid; such tables are not supported").arg(tableName_, files::shortPath(path_)));
        }

        // WAL lets readers go on while a store commits; FULL makes a commit survive a crash.
        if (!readOnly_ && queryText(QStringLiteral("PRAGMA journal_mode")).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            queryText(QStringLiteral("PRAGMA journal_mode=WAL"));
        queryText(QStringLiteral("PRAGMA synchronous=FULL"));
        // No memory map: a scan of the key index through a map would leave every page of it
        // resident in the process. Reads through the page cache are as quick here.
        queryText(QStringLiteral("PRAGMA mmap_size=0"));

        prepare(versionStmt_, QStringLiteral("PRAGMA data_version"));
        dataVersion_ = readVersion();
        hasLog_ = logExists();
    }

    // --- describing ----------------------------------------------------------------------

    QString tableName() const override { return fileName_; }
    QString identity() const override { return identity_; }
    QList<store::Column> columns() const override { return columns_; }

    void bindFields(const QStringList& names) override
    {
        if (!prepared_) {
            prepareFile();
            prepared_ = true;
        }
        fieldNames_ = names;
        QStringList quoted, params, assignments;
        for (int i = 0; i < names.size(); ++i) {
            quoted << sql::quote(names[i]);
            params << QStringLiteral("?%1").arg(i + 1);
            assignments << QStringLiteral("%1 = ?%2").arg(quoted.last()).arg(i + 1);
        }
        const QString keyList = keyExprs_.join(QStringLiteral(", "));
        QString selected = keyList;
        if (!quoted.isEmpty()) selected += QStringLiteral(", ") + quoted.join(QStringLiteral(", "));
        selected_ = selected;
        const int n = int(names.size());
        // IS, not =: a key another writer left NULL is found too.
        QStringList keyIs;
        for (int i = 0; i < keyExprs_.size(); ++i) keyIs << QStringLiteral("%1 IS ?%2").arg(keyExprs_[i]).arg(i + 1);
        prepare(findRowidStmt_, QStringLiteral("SELECT rowid%1%2 FROM %3 WHERE %4")
                                    .arg(quoted.isEmpty() ? QString() : QStringLiteral(", "), quoted.join(QStringLiteral(", ")), table_,
                                         keyIs.join(QStringLiteral(" AND "))));
        prepare(insertStmt_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                 .arg(table_, quoted.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")), keyList));
        prepare(updateStmt_, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3 RETURNING %4")
                                 .arg(table_, assignments.join(QStringLiteral(", ")))
                                 .arg(n + 1)
                                 .arg(keyList));
    }

    bool less(const Key& a, const Key& b) const override
    {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const int c = compareValues(a[i], b[i]);
            if (c != 0) return c < 0;
        }
        return a.size() < b.size();
    }

    // --- reading -------------------------------------------------------------------------

    QVector<store::Row> read(const Key& from, Bound bound, qint64 offset, int count, Direction direction) override
    {
        QVector<store::Row> rows;
        if (count <= 0) return rows;
        if (bound != Bound::Start && from.size() != keyExprs_.size()) bound = Bound::Start;
        // A NULL in a key (another writer may store one: SQLite lets a text key be NULL) sorts
        // first and compares with nothing: from a NULL key, forward is from the start (with
        // it) or from the first key that is not NULL (after it), and backward is the NULL
        // rows (with it) or nothing (before it).
        const bool nullFrom = bound != Bound::Start && keyExprs_.size() == 1 && from[0].isNull();
        if (nullFrom && bound == Bound::Exclusive && direction == Direction::Backward) return rows;
        if (nullFrom && bound == Bound::Inclusive && direction == Direction::Forward) bound = Bound::Start;
        sql::Statement& stmt = nullFrom && bound != Bound::Start ? nullReadStatement(direction) : readStatement(bound, direction);
        sql::ResetGuard guard(stmt);
        sqlite3_bind_int64(stmt, 1, count);
        sqlite3_bind_int64(stmt, 2, std::max<qint64>(0, offset));
        if (bound != Bound::Start && !nullFrom)
            for (int i = 0; i < from.size(); ++i) bindValue(stmt, i + 3, from[i]);
        int rc;
        rows.reserve(count);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.append(rowOf(stmt));
        if (rc != SQLITE_DONE) readFailure(rc);
        // Backward from a key that is not NULL, the NULL keys come last (a comparison leaves
        // them out). Backward reads skip no rows (offset 0) where they are used.
        if (keyExprs_.size() == 1 && bound != Bound::Start && !nullFrom && direction == Direction::Backward && rows.size() < count
            && offset <= 0) {
            sql::Statement& nulls = nullReadStatement(Direction::Backward);
            sql::ResetGuard nullGuard(nulls);
            sqlite3_bind_int64(nulls, 1, count - int(rows.size()));
            sqlite3_bind_int64(nulls, 2, 0);
            while ((rc = sqlite3_step(nulls)) == SQLITE_ROW) rows.append(rowOf(nulls));
            if (rc != SQLITE_DONE) readFailure(rc);
        }
        return rows;
    }

    std::optional<store::Row> find(const Key& key) override
    {
        if (key.size() != keyExprs_.size()) return std::nullopt;
        sql::ResetGuard guard(findRowidStmt_);
        for (int i = 0; i < key.size(); ++i) bindValue(findRowidStmt_, i + 1, key[i]);
        const int rc = sqlite3_step(findRowidStmt_);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) readFailure(rc);
        // Remembered, so that an update of this row can tell a key changed elsewhere from a
        // removed row.
        lastFound_.emplace(key, sqlite3_column_int64(findRowidStmt_, 0));
        store::Row row;
        row.key = key;
        row.texts.resize(fieldNames_.size());
        for (int i = 0; i < fieldNames_.size(); ++i) row.texts[i] = sql::text(findRowidStmt_, i + 1);
        return row;
    }

    qint64 count(const Key& from, const Key& to) override
    {
        const bool single = keyExprs_.size() == 1;
        if (single && to.size() == 1 && to[0].isNull()) return 0; // nothing sorts before NULL
        // From a NULL key is from the start: NULL sorts first.
        const bool hasFrom = from.size() == keyExprs_.size() && !(single && from[0].isNull());
        const bool hasTo = to.size() == keyExprs_.size();
        sql::Statement& stmt = counts_[(hasFrom ? 1 : 0) + (hasTo ? 2 : 0)];
        if (!stmt.get()) {
            QStringList where;
            const QString keyList = keyExprs_.join(QStringLiteral(", "));
            int next = 1;
            if (hasFrom) {
                where << QStringLiteral("(%1) >= (%2)").arg(keyList, keyParams(next));
                next += int(keyExprs_.size());
            }
            if (hasTo) where << QStringLiteral("(%1) < (%2)").arg(keyList, keyParams(next));
            prepare(stmt, QStringLiteral("SELECT count(*) FROM %1%2")
                              .arg(table_, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))));
        }
        qint64 nulls = 0;
        if (single && hasTo && !hasFrom) {
            // Up to a key from the start: the NULL keys, which a comparison leaves out, too.
            if (!nullCountStmt_.get())
                prepare(nullCountStmt_, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NULL").arg(table_, keyExprs_[0]));
            sql::ResetGuard nullGuard(nullCountStmt_);
            const int rc = sqlite3_step(nullCountStmt_);
            if (rc != SQLITE_ROW) readFailure(rc);
            nulls = sqlite3_column_int64(nullCountStmt_, 0);
        }
        sql::ResetGuard guard(stmt);
        int next = 1;
        if (hasFrom)
            for (const QVariant& v : from) bindValue(stmt, next++, v);
        if (hasTo)
            for (const QVariant& v : to) bindValue(stmt, next++, v);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) readFailure(rc);
        return nulls + sqlite3_column_int64(stmt, 0);
    }

    store::Scan scanKeys(qint64 every, const std::function<bool(qint64, const Key&)>& sample, const std::atomic<bool>* cancel) override
    {
        store::Scan scan;
        every = std::max<qint64>(1, every);
        // One read transaction: the log position and the keys come from the same snapshot.
        if (int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); rc != SQLITE_OK) readFailure(rc);
        struct End {
            sqlite3* db;
            ~End() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
        } end{db_};
        hasLog_ = logExists();
        scan.position = hasLog_ ? logMax() : -1;
        if (scan.position > 0) rememberEntryAt(scan.position);
        sql::Statement stmt;
        const QString keyList = keyExprs_.join(QStringLiteral(", "));
        if (int rc = stmt.prepare(db_, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(keyList, table_)); rc != SQLITE_OK)
            readFailure(rc);
        int rc;
        qint64 row = 0;
        const int width = int(keyExprs_.size());
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (row % every == 0) {
                Key key;
                key.reserve(width);
                for (int i = 0; i < width; ++i) key.append(valueOf(stmt, i));
                if (!sample(row, key)) {
                    scan.cancelled = true;
                    break;
                }
            }
            ++row;
            if ((row & 0xfff) == 0 && cancel && cancel->load(std::memory_order_relaxed)) {
                scan.cancelled = true;
                break;
            }
        }
        if (!scan.cancelled && rc != SQLITE_DONE) readFailure(rc);
        scan.rows = row;
        return scan;
    }

    amount::Tally tally(const QString& column, const std::atomic<bool>* cancel) override
    {
        amount::Tally tally;
        // One statement reads from one snapshot. In rowid order: no index is needed to add up.
        sql::Statement stmt;
        if (int rc = stmt.prepare(db_, QStringLiteral("SELECT %1 FROM %2").arg(sql::quote(column), table_)); rc != SQLITE_OK)
            readFailure(rc);
        int rc;
        qint64 row = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            tally.addUtf8(text ? text : "", sqlite3_column_bytes(stmt, 0));
            if ((++row & 0xfff) == 0 && cancel && cancel->load(std::memory_order_relaxed)) return tally;
        }
        if (rc != SQLITE_DONE) readFailure(rc);
        return tally;
    }

    // --- storing -------------------------------------------------------------------------

    void setBusyTimeout(int milliseconds) override
    {
        busyTimeout_ = std::max(0, milliseconds);
        if (db_) sqlite3_busy_timeout(db_, busyTimeout_);
    }

    Key insert(const QStringList& texts) override
    {
        refuseOnReadOnlyMedium();
        sql::Transaction t(db_);
        begin(t, texts);
        Key key;
        {
            sql::ResetGuard guard(insertStmt_);
            // Empty texts are stored as empty strings, not NULL: a key of two empty texts
            // is then a key violation, as the operator would expect.
            for (int i = 0; i < fieldNames_.size(); ++i) sql::bindText(insertStmt_, i + 1, texts.value(i, QString()));
            const int rc = stepReturning(insertStmt_, key);
            if (rc != SQLITE_DONE) fail(t, rc, texts);
        }
        commit(t, texts);
        return key;
    }

    Key update(const Key& key, const QStringList& original, const QStringList& texts) override
    {
        refuseOnReadOnlyMedium();
        sql::Transaction t(db_);
        begin(t, texts);
        qint64 rowid = 0;
        {
            // Read inside the write transaction: nobody can change the row between this
            // check and the update.
            sql::ResetGuard guard(findRowidStmt_);
            for (int i = 0; i < key.size(); ++i) bindValue(findRowidStmt_, i + 1, key[i]);
            const int rc = key.size() == keyExprs_.size() ? sqlite3_step(findRowidStmt_) : SQLITE_DONE;
            if (rc == SQLITE_DONE) {
                // No row holds the key: removed, or its key changed by another writer, when
                // the row this store last found by that key is still there.
                const bool moved = lastFound_ && lastFound_->first == key && rowExists(lastFound_->second);
                throw ERecordChanged(pajak::text("Record was %1 by another user since it was read (table %2)")
                                         .arg(moved ? pajak::text("changed") : pajak::text("deleted"), fileName_));
            }
            if (rc != SQLITE_ROW) fail(t, rc, texts);
            rowid = sqlite3_column_int64(findRowidStmt_, 0);
            for (int i = 0; i < fieldNames_.size(); ++i)
                if (sql::text(findRowidStmt_, i + 1) != original.value(i))
                    throw ERecordChanged(pajak::text("Record was changed by another user since it was read (table %1)").arg(fileName_));
        }
        Key stored;
        {
            sql::ResetGuard guard(updateStmt_);
            for (int i = 0; i < fieldNames_.size(); ++i) sql::bindText(updateStmt_, i + 1, texts.value(i, QString()));
            sqlite3_bind_int64(updateStmt_, int(fieldNames_.size()) + 1, rowid);
            const int rc = stepReturning(updateStmt_, stored);
            if (rc != SQLITE_DONE) fail(t, rc, texts);
        }
        if (stored.isEmpty())
            throw ERecordChanged(pajak::text("Record was deleted by another user since it was read (table %1)").arg(fileName_));
        commit(t, texts);
        return stored;
    }

    // --- change detection ----------------------------------------------------------------

    bool changed() override
    {
        // Never waits for a lock (a checkpoint, a recovery of the log after a crash): a look
        // that meets one finds nothing yet, and the next one sees what was committed meanwhile.
        sqlite3_busy_timeout(db_, 0);
        qint64 v = 0;
        const int rc = stepVersion(v);
        sqlite3_busy_timeout(db_, busyTimeout_);
        if ((rc & 0xff) == SQLITE_BUSY) return false;
        if (rc != SQLITE_ROW) readFailure(rc);
        if (v == dataVersion_) return false;
        dataVersion_ = v;
        return true;
    }

    // PRAGMA data_version reads no page of the table: in WAL mode it compares the header of
    // the shared wal-index, so four times a second costs next to nothing. A file on a
    // read-only medium is opened immutable and cannot change.
    int watchInterval() const override { return readOnly_ ? 0 : 250; }

    store::ChangeBatch changesSince(qint64 position) override
    {
        store::ChangeBatch batch;
        if (!hasLog_) hasLog_ = logExists();
        if (!hasLog_ || position < 0) return batch;
        if (!changesStmt_.get()) {
            QStringList keys;
            for (int i = 0; i < keyExprs_.size(); ++i) keys << QStringLiteral("k%1").arg(i + 1);
            if (changesStmt_.prepare(db_,
                                     QStringLiteral("SELECT seq, kind, %1 FROM %2 WHERE seq >= ?1 ORDER BY seq")
                                         .arg(keys.join(QStringLiteral(", ")), sql::quote(changeLogTable())),
                                     SQLITE_PREPARE_PERSISTENT)
                != SQLITE_OK) {
                hasLog_ = false; // the log was taken away
                return batch;
            }
        }
        // One statement, so one snapshot: the entry at `position` (the last one read, still
        // as it was) and those after it, which must follow it without a gap. An entry missing
        // or another one at the position means the log was emptied, cut short or replaced
        // since (its numbers begin again); an entry missing after it, that it was pruned.
        {
            sql::ResetGuard guard(changesStmt_);
            sqlite3_bind_int64(changesStmt_, 1, position);
            int rc;
            qint64 last = position;
            bool standing = position == 0; // the entry at the position was found (none at 0)
            QByteArray lastMark;
            while ((rc = sqlite3_step(changesStmt_)) == SQLITE_ROW) {
                const qint64 seq = sqlite3_column_int64(changesStmt_, 0);
                if (!standing) {
                    if (seq != position) return store::ChangeBatch{};
                    const std::optional<QByteArray> known = knownMark(identity_, seq);
                    const QByteArray mark = entryMark(changesStmt_, 1);
                    if (known && *known != mark) return store::ChangeBatch{};
                    if (!known) rememberMark(identity_, seq, mark);
                    standing = true;
                    continue;
                }
                if (seq != last + 1) return store::ChangeBatch{};
                last = seq;
                store::Change c;
                const int kind = sqlite3_column_int(changesStmt_, 1);
                c.kind = kind == 0 ? store::Change::Inserted : kind == 1 ? store::Change::Removed : store::Change::Updated;
                for (int i = 0; i < keyExprs_.size(); ++i) c.key.append(valueOf(changesStmt_, i + 2));
                batch.changes.append(std::move(c));
                lastMark = entryMark(changesStmt_, 1);
            }
            if (rc != SQLITE_DONE) {
                if ((rc & 0xff) == SQLITE_ERROR) { // no such table: the log was taken away
                    hasLog_ = false;
                    changesStmt_.finalize();
                    return store::ChangeBatch{};
                }
                readFailure(rc);
            }
            if (!standing) return store::ChangeBatch{};
            batch.position = last;
            if (last > position) rememberMark(identity_, last, lastMark);
        }
        batch.complete = true;
        return batch;
    }

    // --- finding ---------------------------------------------------------------------------

    std::optional<store::Row> seekPrefix(const QString& prefix, const Key& from, Direction direction) override
    {
        if (keyExprs_.size() != 1 || keyExprs_[0] == QLatin1String("rowid"))
            throw EDBEngineError(text("Table %1 has no text key to find by").arg(fileName_));
        const bool forward = direction == Direction::Forward;
        // Every key that begins with `prefix` sorts from `prefix` up to just before `upper`.
        const QString upper = prefix + QChar(0xDBFF) + QChar(0xDFFF);
        const QString fromText = from.size() == 1 ? from[0].toString() : QString();
        QString bound;
        QString op;
        if (forward) {
            const bool fromPrefix = from.size() != 1 || fromText < prefix;
            bound = fromPrefix ? prefix : fromText;
            op = fromPrefix ? QStringLiteral(">=") : QStringLiteral(">");
        } else {
            const bool fromUpper = from.size() != 1 || fromText > upper;
            bound = fromUpper ? upper : fromText;
            op = QStringLiteral("<");
        }
        sql::Statement stmt;
        if (stmt.prepare(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4 ?1 ORDER BY %3%5 LIMIT 1")
                                  .arg(selected_, table_, keyExprs_[0], op, forward ? QString() : QStringLiteral(" DESC")))
            != SQLITE_OK)
            readFailure(sqlite3_errcode(db_));
        sql::bindText(stmt, 1, bound);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) readFailure(rc);
        store::Row row = rowOf(stmt);
        if (!row.key.value(0).toString().startsWith(prefix)) return std::nullopt;
        return row;
    }

    bool hasNameIndex(const QString& column) override
    {
        const schema::TableDef* def = find::definitionOf(fileName_);
        return def && find::nameColumn(*def) == column && find::sqliteHasIndex(db_, *def);
    }

    std::optional<store::Row> findContaining(const QString& column, const QString& part, const Key& from, Direction direction,
                                             const std::atomic<bool>* cancel) override
    {
        const int field = int(fieldNames_.indexOf(column));
        if (field < 0 || !hasNameIndex(column))
            throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(fileName_));
        // A long search stops when the caller no longer wants it.
        struct Interrupt {
            sqlite3* db;
            Interrupt(sqlite3* d, const std::atomic<bool>* c) : db(d)
            {
                if (c)
                    sqlite3_progress_handler(
                        db, 1000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                        const_cast<std::atomic<bool>*>(c));
            }
            ~Interrupt() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
        } interrupt(db_, cancel);
        const QString phrase = find::ftsPhrase(part);
        // Few matches: they are read from the index and the nearest in key order taken. Many:
        // one lies close by in key order, and a short read of the rows from `from` meets it
        // sooner than sorting them all would.
        const qint64 matches = nameMatches(phrase, kFewNames + 1);
        if (matches <= 0) return std::nullopt; // none, or stopped
        if (matches > kFewNames) {
            Key at = from;
            // Short reads first: with many matches the next one is usually among the first rows.
            for (int read = 0, chunk = 32; read < kNearNames; chunk = std::min(chunk * 2, 1024)) {
                if (cancel && cancel->load()) return std::nullopt;
                const QVector<store::Row> rows = this->read(at, at.isEmpty() ? Bound::Start : Bound::Exclusive, 0, chunk, direction);
                for (const store::Row& row : rows)
                    if (row.texts.value(field).contains(part, Qt::CaseInsensitive)) return row;
                if (rows.size() < chunk) return std::nullopt; // the table's end: none after `from`
                at = rows.last().key;
                read += int(rows.size());
            }
        }
        QVector<store::Row> nearest;
        if (!nameMatchesInOrder(phrase, from, direction, 1, &nearest)) return std::nullopt; // stopped
        if (nearest.isEmpty()) return std::nullopt;
        return nearest.first();
    }

    QVector<store::Row> firstMatches(const QString& prefix, const QString& column, const QString& part, int limit) override
    {
        QVector<store::Row> byKey, byName;
        if (limit <= 0) return byKey;
        // One read transaction: the rows read in key order and the index's matches past them
        // come from the same snapshot, whatever another program stores meanwhile.
        sql::Transaction snapshot(db_);
        if (sqlite3_get_autocommit(db_))
            if (const int rc = snapshot.begin("BEGIN"); rc != SQLITE_OK) readFailure(rc);
        if (!prefix.isEmpty()) {
            if (keyExprs_.size() != 1 || keyExprs_[0] == QLatin1String("rowid"))
                throw EDBEngineError(text("Table %1 has no text key to find by").arg(fileName_));
            sql::Statement stmt;
            if (stmt.prepare(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ?1 AND %3 < ?2 ORDER BY %3 LIMIT ?3")
                                      .arg(selected_, table_, keyExprs_[0]))
                != SQLITE_OK)
                readFailure(sqlite3_errcode(db_));
            sql::bindText(stmt, 1, prefix);
            sql::bindText(stmt, 2, prefix + QChar(0xDBFF) + QChar(0xDFFF));
            sqlite3_bind_int(stmt, 3, limit);
            // As seekPrefix: a row in the range that does not begin with `prefix` ends the matches.
            for (int rc; (rc = sqlite3_step(stmt)) != SQLITE_DONE;) {
                if (rc != SQLITE_ROW) readFailure(rc);
                store::Row row = rowOf(stmt);
                if (!row.key.value(0).toString().startsWith(prefix)) break;
                byKey.append(std::move(row));
            }
        }
        if (!part.isEmpty()) {
            const int field = int(fieldNames_.indexOf(column));
            if (field < 0 || !hasNameIndex(column))
                throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(fileName_));
            const QString phrase = find::ftsPhrase(part);
            // Chosen as findContaining chooses, so that the rows are the ones its finds meet.
            const qint64 matches = nameMatches(phrase, kFewNames + 1);
            if (matches > kFewNames) {
                // Many: the first rows in key order, the name tested in the statement, up to
                // kNearNames of them; the index's matches beyond the last row read, sorted.
                if (!containsAdded_ && !(containsAdded_ = find::sqliteAddContains(db_))) readFailure(sqlite3_errcode(db_));
                sql::Statement walk;
                if (walk.prepare(db_, QStringLiteral("SELECT * FROM (SELECT %1 FROM %2 ORDER BY %3 LIMIT %4) WHERE %5(%6, ?1) LIMIT ?2")
                                          .arg(selected_, table_, keyExprs_.join(QStringLiteral(", ")))
                                          .arg(kNearNames)
                                          .arg(find::sqliteContainsName(), sql::quote(column)))
                    != SQLITE_OK)
                    readFailure(sqlite3_errcode(db_));
                sql::bindText(walk, 1, part);
                sqlite3_bind_int(walk, 2, limit);
                for (int rc; (rc = sqlite3_step(walk)) != SQLITE_DONE;) {
                    if (rc != SQLITE_ROW) readFailure(rc);
                    byName.append(rowOf(walk));
                }
                if (byName.size() < limit) {
                    const QVector<store::Row> last = this->read({}, Bound::Start, kNearNames - 1, 1, Direction::Forward);
                    QVector<store::Row> rest;
                    if (!last.isEmpty())
                        nameMatchesInOrder(phrase, last.first().key, Direction::Forward, limit - int(byName.size()), &rest);
                    byName += rest;
                }
            } else if (matches > 0) {
                nameMatchesInOrder(phrase, {}, Direction::Forward, limit, &byName);
            }
        }
        return find::merged(*this, byKey, byName, limit);
    }

    qint64 countMatches(const QString& prefix, const QString& column, const QString& part, qint64 cap) override
    {
        QStringList matches;
        if (!prefix.isEmpty()) {
            if (keyExprs_.size() != 1 || keyExprs_[0] == QLatin1String("rowid"))
                throw EDBEngineError(text("Table %1 has no text key to find by").arg(fileName_));
            matches << QStringLiteral("SELECT rowid FROM %1 WHERE %2 >= ?1 AND %2 < ?2").arg(table_, keyExprs_[0]);
        }
        if (!part.isEmpty()) {
            if (!hasNameIndex(column))
                throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(fileName_));
            matches << QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?3").arg(sql::quote(find::sqliteIndexTable()));
        }
        if (matches.isEmpty()) return 0;
        // A record that matches both ways is counted once.
        sql::Statement stmt;
        if (stmt.prepare(db_, QStringLiteral("SELECT count(*) FROM (%1 LIMIT ?4)").arg(matches.join(QStringLiteral(" UNION "))))
            != SQLITE_OK)
            readFailure(sqlite3_errcode(db_));
        if (!prefix.isEmpty()) {
            sql::bindText(stmt, 1, prefix);
            sql::bindText(stmt, 2, prefix + QChar(0xDBFF) + QChar(0xDFFF));
        }
        if (!part.isEmpty()) sql::bindText(stmt, 3, find::ftsPhrase(part));
        sqlite3_bind_int64(stmt, 4, cap + 1);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) readFailure(rc);
        return sqlite3_column_int64(stmt, 0);
    }

    std::unique_ptr<store::Store> openAnother() const override
    {
        auto other = std::make_unique<SqliteStore>(alias_, directory_, fileName_, viewName_);
        other->busyTimeout_ = busyTimeout_;
        other->open();
        other->bindFields(fieldNames_);
        return other;
    }

private:
    QString prefix() const { return viewName_ + QStringLiteral(": "); }

    // A find the caller stopped ends with nothing found; any other failure is raised.
    std::optional<store::Row> interrupted(int rc)
    {
        if ((rc & 0xff) == SQLITE_INTERRUPT) return std::nullopt;
        readFailure(rc);
    }

    // A name part with more matches than this is found by reading the key order near by,
    // up to kNearNames rows, before the matches are sorted after all.
    static constexpr int kFewNames = 200;
    static constexpr int kNearNames = 20000;

    // How many rows the name index matches `phrase` in, up to `cap`; -1 when stopped.
    qint64 nameMatches(const QString& phrase, qint64 cap)
    {
        sql::Statement probe;
        if (probe.prepare(db_, QStringLiteral("SELECT count(*) FROM (SELECT rowid FROM %1 WHERE %1 MATCH ?1 LIMIT %2)")
                                   .arg(sql::quote(find::sqliteIndexTable()))
                                   .arg(cap))
            != SQLITE_OK)
            readFailure(sqlite3_errcode(db_));
        sql::bindText(probe, 1, phrase);
        const int rc = sqlite3_step(probe);
        if (rc != SQLITE_ROW) {
            interrupted(rc);
            return -1;
        }
        return sqlite3_column_int64(probe, 0);
    }

    // The first `limit` rows after `from` in `direction` that the name index matches `phrase`
    // in, into `rows`: the index's matches sorted by key, each looked up by rowid, never the
    // table walked. False when stopped.
    bool nameMatchesInOrder(const QString& phrase, const Key& from, Direction direction, int limit, QVector<store::Row>* rows)
    {
        const bool forward = direction == Direction::Forward;
        const QString fts = sql::quote(find::sqliteIndexTable());
        QStringList qualified;
        for (const QString& part : selected_.split(QStringLiteral(", "))) qualified << table_ + QLatin1Char('.') + part;
        QString where = QStringLiteral("%1 MATCH ?1").arg(fts);
        if (from.size() == keyExprs_.size()) {
            QStringList keys;
            for (const QString& k : keyExprs_) keys << table_ + QLatin1Char('.') + k;
            where += QStringLiteral(" AND (%1) %2 (%3)")
                         .arg(keys.join(QStringLiteral(", ")), forward ? QStringLiteral(">") : QStringLiteral("<"), keyParams(3));
        }
        QStringList order;
        for (const QString& k : keyExprs_) order << table_ + QLatin1Char('.') + k + (forward ? QString() : QStringLiteral(" DESC"));
        sql::Statement stmt;
        // CROSS JOIN: the index's matches first, each looked up by rowid.
        if (stmt.prepare(db_, QStringLiteral("SELECT %1 FROM %2 CROSS JOIN %3 ON %3.rowid = %2.rowid WHERE %4 ORDER BY %5 LIMIT ?2")
                                  .arg(qualified.join(QStringLiteral(", ")), fts, table_, where, order.join(QStringLiteral(", "))))
            != SQLITE_OK)
            readFailure(sqlite3_errcode(db_));
        sql::bindText(stmt, 1, phrase);
        sqlite3_bind_int(stmt, 2, limit);
        if (from.size() == keyExprs_.size())
            for (int i = 0; i < from.size(); ++i) bindValue(stmt, i + 3, from[i]);
        for (int rc; (rc = sqlite3_step(stmt)) != SQLITE_DONE;) {
            if (rc != SQLITE_ROW) {
                interrupted(rc);
                return false;
            }
            rows->append(rowOf(stmt));
        }
        return true;
    }

    void refuseOnReadOnlyMedium() const
    {
        if (readOnly_)
            throw EDBEngineError(text("Cannot store the record in table %1: the data location %2 is on a read-only medium")
                                     .arg(fileName_, files::shortPath(directory_)));
    }

    [[noreturn]] void openFailure(int rc) const
    {
        const QString msg = db_ ? sql::errmsg(db_) : pajak::text("out of memory");
        switch (rc & 0xff) {
        case SQLITE_NOTADB: throw EDBEngineError(oldformat::notADatabaseMessage(path_, files::shortPath(path_)));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw EDBEngineError(pajak::text("Table %1 is locked by another program (%2)").arg(fileName_, files::shortPath(path_)));
        case SQLITE_CORRUPT: throw EDBEngineError(pajak::text("Table file %1 is damaged: %2").arg(files::shortPath(path_), msg));
        default:
            // SQLite says "unable to open database file" or "disk I/O error" for many causes;
            // the system's error number tells which.
            if (const QString cause = files::openCause(directory_, path_, db_ ? sqlite3_system_errno(db_) : 0); !cause.isEmpty())
                throw EDBEngineError(cause);
            throw EDBEngineError(pajak::text("Cannot open table file %1: %2").arg(files::shortPath(path_), sql::cause(rc, msg)));
        }
    }

    [[noreturn]] void readFailure(int rc) const
    {
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throw EDBEngineError(pajak::text("Table %1 is locked by another program").arg(fileName_));
        throw EDBEngineError(pajak::text("Cannot read table %1: %2").arg(fileName_, sql::cause(rc, sql::errmsg(db_))));
    }

    void prepare(sql::Statement& stmt, const QString& text)
    {
        const int rc = stmt.prepare(db_, text, SQLITE_PREPARE_PERSISTENT);
        if (rc != SQLITE_OK) openFailure(rc);
    }

    QString queryText(const QString& text)
    {
        sql::Statement stmt;
        int rc = stmt.prepare(db_, text);
        if (rc != SQLITE_OK) openFailure(rc);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return sql::text(stmt, 0);
        if (rc != SQLITE_DONE) openFailure(rc);
        return {};
    }

    void readColumns()
    {
        sql::Statement stmt;
        int rc = stmt.prepare(db_, QStringLiteral("SELECT type FROM sqlite_master WHERE lower(name) = lower(?1)"));
        if (rc != SQLITE_OK) openFailure(rc);
        sql::bindText(stmt, 1, tableName_);
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) openFailure(rc);
        if (rc == SQLITE_DONE || sql::text(stmt, 0) != QLatin1String("table"))
            throw EDBEngineError(
                pajak::text("File %1 is not a table file: it holds no table named '%2'").arg(files::shortPath(path_), tableName_));

        rc = stmt.prepare(db_, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
        if (rc != SQLITE_OK) openFailure(rc);
        sql::bindText(stmt, 1, tableName_);
        QList<Declared> declared;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            declared.append(Declared{sql::text(stmt, 0), sql::text(stmt, 1), sqlite3_column_int(stmt, 2)});
        if (rc != SQLITE_DONE) openFailure(rc);

        columns_.clear();
        QList<Declared> keyColumns;
        for (const Declared& c : declared) {
            const QString type = sql::typeName(c.type);
            columns_.append(store::Column{c.name, type, type == QLatin1String("String") ? sql::declaredWidth(c.type) : 0, c.pk});
            if (c.pk > 0) keyColumns.append(c);
        }
        std::sort(keyColumns.begin(), keyColumns.end(), [](const Declared& a, const Declared& b) { return a.pk < b.pk; });
        const bool byRowid = keyColumns.isEmpty()
                             || (keyColumns.size() == 1 && keyColumns[0].type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0);
        keyExprs_.clear();
        if (byRowid) {
            keyExprs_ << QStringLiteral("rowid");
        } else {
            for (const Declared& c : keyColumns) keyExprs_ << sql::quote(c.name);
        }
    }

    QString keyParams(int first) const
    {
        QStringList p;
        for (int i = 0; i < keyExprs_.size(); ++i) p << QStringLiteral("?%1").arg(first + i);
        return p.join(QStringLiteral(", "));
    }

    // Keyset statements, made on first use: ?1 the count, ?2 the offset, ?3... the key.
    sql::Statement& readStatement(Bound bound, Direction direction)
    {
        const int slot = int(bound) * 2 + (direction == Direction::Backward ? 1 : 0);
        sql::Statement& stmt = reads_[slot];
        if (stmt.get()) return stmt;
        const bool back = direction == Direction::Backward;
        const QString keyList = keyExprs_.join(QStringLiteral(", "));
        QString where;
        if (bound != Bound::Start) {
            const char* op = bound == Bound::Inclusive ? (back ? "<=" : ">=") : (back ? "<" : ">");
            where = QStringLiteral(" WHERE (%1) %2 (%3)").arg(keyList, QLatin1String(op), keyParams(3));
        }
        QStringList order;
        for (const QString& k : keyExprs_) order << k + (back ? QStringLiteral(" DESC") : QString());
        prepare(stmt, QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ?1 OFFSET ?2")
                          .arg(selected_, table_, where, order.join(QStringLiteral(", "))));
        return stmt;
    }

    // Keyset reads from a NULL single-column key: ?1 the count, ?2 the offset.
    sql::Statement& nullReadStatement(Direction direction)
    {
        const bool back = direction == Direction::Backward;
        sql::Statement& stmt = nullReads_[back ? 1 : 0];
        if (stmt.get()) return stmt;
        prepare(stmt, QStringLiteral("SELECT %1 FROM %2 WHERE %3 IS %4NULL ORDER BY %3%5 LIMIT ?1 OFFSET ?2")
                          .arg(selected_, table_, keyExprs_[0], back ? QString() : QStringLiteral("NOT "),
                               back ? QStringLiteral(" DESC") : QString()));
        return stmt;
    }

    store::Row rowOf(sqlite3_stmt* stmt) const
    {
        store::Row row;
        const int width = int(keyExprs_.size());
        row.key.reserve(width);
        for (int i = 0; i < width; ++i) row.key.append(valueOf(stmt, i));
        row.texts.resize(fieldNames_.size());
        for (int i = 0; i < fieldNames_.size(); ++i) row.texts[i] = sql::text(stmt, width + i);
        return row;
    }

    // Takes the write lock. While another program holds it, tries again every few
    // milliseconds up to the busy timeout, telling the lock-wait observer before each try
    // (between tries the connection is idle, so the observer may let the windows paint), and
    // once when the wait is over. Then the change log, when the file has none yet.
    void begin(sql::Transaction& transaction, const QStringList& texts)
    {
        checkNotMoved(false);
        sqlite3_busy_timeout(db_, 0);
        QElapsedTimer clock;
        clock.start();
        bool waited = false;
        int rc = SQLITE_OK;
        const auto& observer = store::lockWaitObserver();
        try {
            while ((rc = transaction.begin()) != SQLITE_OK && (rc & 0xff) == SQLITE_BUSY && clock.elapsed() < busyTimeout_) {
                if (observer) {
                    waited = true;
                    observer(true);
                }
                QThread::msleep(5);
            }
        } catch (...) {
            sqlite3_busy_timeout(db_, busyTimeout_);
            if (waited && observer) observer(false);
            throw;
        }
        // Statements inside the transaction keep the ordinary busy timeout.
        sqlite3_busy_timeout(db_, busyTimeout_);
        if (waited && observer) observer(false);
        if (rc != SQLITE_OK) throw storeError(rc, sql::errmsg(db_), texts);
        ensureLogInTransaction();
        enterHistory(transaction, texts);
    }

    // The record history's "who" for this transaction's entries (see History.h); a file
    // made before the history was added (until `pajak-data upgrade`) is stored into without.
    void enterHistory(sql::Transaction& transaction, const QStringList& texts)
    {
        if (!hasHistory_) {
            // Asked again at each store: `pajak-data upgrade` may add it while the program runs.
            if (!historyProbe_.get() && historyProbe_.prepare(db_, history::sqliteHasStatement(), SQLITE_PREPARE_PERSISTENT) != SQLITE_OK)
                return;
            sql::ResetGuard guard(historyProbe_);
            if (!(hasHistory_ = sqlite3_step(historyProbe_) == SQLITE_ROW && sqlite3_column_int(historyProbe_, 0) == 1)) return;
        }
        if (!historyWriter_) historyWriter_ = std::make_unique<history::Writer>(db_);
        if (const int rc = historyWriter_->enter(session::who()); rc != SQLITE_OK) fail(transaction, rc, texts);
    }

    // A statement of the store failed: nothing of it stays. Lack of space rolls back first,
    // so that the journal's room can be given back.
    [[noreturn]] void fail(sql::Transaction& transaction, int rc, const QStringList& texts)
    {
        const QString msg = sql::errmsg(db_);
        transaction.rollback();
        giveBackJournalRoom(rc);
        throw storeError(rc, msg, texts);
    }

    void commit(sql::Transaction& transaction, const QStringList& texts)
    {
        // The history's entries sealed, and its "who" emptied, in the same transaction.
        if (hasHistory_ && historyWriter_)
            if (const int rc = historyWriter_->seal(); rc != SQLITE_OK) fail(transaction, rc, texts);
        pruneLog();
        const int rc = transaction.commit();
        if (rc != SQLITE_OK) fail(transaction, rc, texts);
        // Committed, but into a file that is no longer the data location's: not stored.
        checkNotMoved(true);
    }

    // Throws when the table file this store has open is no longer the one at its path
    // (removed, moved or replaced): what it stored would go into a file nobody sees again.
    void checkNotMoved(bool afterCommit) const
    {
        int moved = 0;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved) return;
        throw EDBEngineError(pajak::text("Table file %1 was removed, moved or replaced while open: the record %2; "
                                         "close the program and start it again (its windows keep the file they opened)")
                                 .arg(files::shortPath(path_), afterCommit ? pajak::text("went into the old file, not into the data location")
                                                                           : pajak::text("is not stored")));
    }

    // After a store failed for lack of space: writes the journal back and truncates it, so
    // that the room it holds is given back instead of filling the disk further.
    void giveBackJournalRoom(int rc)
    {
        if ((rc & 0xff) == SQLITE_FULL) sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }

    bool rowExists(qint64 rowid)
    {
        if (!rowidStmt_.get()) prepare(rowidStmt_, QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?1").arg(table_));
        sql::ResetGuard guard(rowidStmt_);
        sqlite3_bind_int64(rowidStmt_, 1, rowid);
        return sqlite3_step(rowidStmt_) == SQLITE_ROW;
    }

    // Steps an INSERT or UPDATE ... RETURNING key: the key of the one row, then done.
    int stepReturning(sqlite3_stmt* stmt, Key& key)
    {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            key.clear();
            for (int i = 0; i < keyExprs_.size(); ++i) key.append(valueOf(stmt, i));
        }
        return rc;
    }

    int stepVersion(qint64& version)
    {
        sql::ResetGuard guard(versionStmt_);
        const int rc = sqlite3_step(versionStmt_);
        if (rc == SQLITE_ROW) version = sqlite3_column_int64(versionStmt_, 0);
        return rc;
    }

    qint64 readVersion()
    {
        qint64 version = 0;
        const int rc = stepVersion(version);
        if (rc != SQLITE_ROW) readFailure(rc);
        return version;
    }

    bool logExists()
    {
        sql::Statement stmt;
        if (stmt.prepare(db_, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN "
                                             "(?1 || '_insert', ?1 || '_update', ?1 || '_delete') AND lower(tbl_name) = lower(?2)"))
            != SQLITE_OK)
            return false;
        sql::bindText(stmt, 1, changeLogTable());
        sql::bindText(stmt, 2, tableName_);
        return sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 3;
    }

    // Remembers how the log entry at `seq` looks (in the caller's read transaction).
    void rememberEntryAt(qint64 seq)
    {
        QStringList keys;
        for (int i = 0; i < keyExprs_.size(); ++i) keys << QStringLiteral("k%1").arg(i + 1);
        sql::Statement stmt;
        if (stmt.prepare(db_, QStringLiteral("SELECT kind, %1 FROM %2 WHERE seq = ?1")
                                  .arg(keys.join(QStringLiteral(", ")), sql::quote(changeLogTable())))
            != SQLITE_OK)
            return;
        sqlite3_bind_int64(stmt, 1, seq);
        if (sqlite3_step(stmt) == SQLITE_ROW) rememberMark(identity_, seq, entryMark(stmt, 0));
    }

    qint64 logMax()
    {
        sql::Statement stmt;
        if (int rc = stmt.prepare(db_, QStringLiteral("SELECT ifnull(max(seq), 0) FROM %1").arg(sql::quote(changeLogTable())));
            rc != SQLITE_OK)
            readFailure(rc);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) readFailure(rc);
        return sqlite3_column_int64(stmt, 0);
    }

    // The log table and its three triggers, inside a write transaction.
    bool createLog()
    {
        return sqlite3_exec(db_, changeLogScript(table_, keyExprs_).toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    void ensureLogInTransaction()
    {
        if (hasLog_) return;
        // Inside the store's own transaction, so that this store is already logged; a file
        // that refuses it is stored into all the same.
        if (sqlite3_exec(db_, "SAVEPOINT pajak_log", nullptr, nullptr, nullptr) != SQLITE_OK) return;
        if (createLog()) {
            sqlite3_exec(db_, "RELEASE pajak_log", nullptr, nullptr, nullptr);
            hasLog_ = true;
        } else {
            sqlite3_exec(db_, "ROLLBACK TO pajak_log; RELEASE pajak_log", nullptr, nullptr, nullptr);
        }
    }

    // Keeps the latest changes only; readers further behind read the order again.
    void pruneLog()
    {
        if (!hasLog_) return;
        if (!pruneStmt_.get() && pruneStmt_.prepare(db_, changeLogPrune(), SQLITE_PREPARE_PERSISTENT) != SQLITE_OK) return;
        sql::ResetGuard guard(pruneStmt_);
        sqlite3_step(pruneStmt_);
    }

    int fieldIndex(const QString& name) const
    {
        for (int i = 0; i < fieldNames_.size(); ++i)
            if (fieldNames_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    QString keyViolation(const QString& msg, const QStringList& texts) const
    {
        // SQLite says "UNIQUE constraint failed: tWajibPajak.NPWP[, tWajibPajak.X]".
        const int colon = int(msg.indexOf(QLatin1String(": ")));
        QStringList parts;
        if (colon >= 0 && !msg.contains(QLatin1String("index '"))) {
            for (const QString& item : msg.mid(colon + 2).split(QStringLiteral(", "))) {
                const QString column = item.section(QLatin1Char('.'), 1);
                const int i = fieldIndex(column);
                parts << (i >= 0 ? QStringLiteral("%1 '%2'").arg(column, texts.value(i)) : column);
            }
        }
        if (parts.isEmpty()) return pajak::text("Key violation: a record with the same key already exists in table %1").arg(fileName_);
        return pajak::text("Key violation: a record with %1 already exists in table %2").arg(parts.join(pajak::text(" and ")), fileName_);
    }

    EDBEngineError storeError(int rc, const QString& msg, const QStringList& texts) const
    {
        switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return EDBEngineError(pajak::text("Table %1 is locked by another program").arg(fileName_));
        case SQLITE_CONSTRAINT:
            if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) return EDBEngineError(keyViolation(msg, texts));
            return EDBEngineError(pajak::text("Cannot store the record in table %1: %2").arg(fileName_, msg));
        case SQLITE_FULL: return EDBEngineError(pajak::text("Disk full: cannot store the record in table %1").arg(fileName_));
        case SQLITE_READONLY:
        case SQLITE_PERM: return EDBEngineError(pajak::text("Table %1 is read-only: cannot store the record").arg(fileName_));
        case SQLITE_IOERR: return EDBEngineError(pajak::text("Cannot write table %1: input/output error (%2)").arg(fileName_, msg));
        case SQLITE_CORRUPT: return EDBEngineError(pajak::text("Table %1 is damaged: %2").arg(fileName_, msg));
        default: return EDBEngineError(pajak::text("Cannot store the record in table %1: %2").arg(fileName_, sql::cause(rc, msg)));
        }
    }

    QString alias_, directory_, fileName_, viewName_;
    QString path_, tableName_, table_, identity_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false; // on a read-only medium: read as it is, never stored into
    int busyTimeout_ = 5000;
    QList<store::Column> columns_;
    QStringList keyExprs_; // the order key as SQL: quoted key columns, or rowid (also as the triggers name it on OLD and NEW)
    QStringList fieldNames_;
    QString selected_; // key expressions, then the bound fields
    sql::Statement reads_[6];
    sql::Statement nullReads_[2];
    sql::Statement counts_[4];
    sql::Statement findRowidStmt_, rowidStmt_, pruneStmt_, nullCountStmt_, insertStmt_, updateStmt_, versionStmt_, changesStmt_;
    qint64 dataVersion_ = 0;
    bool hasLog_ = false;
    bool hasHistory_ = false;
    std::unique_ptr<history::Writer> historyWriter_; // its statements, finalized before db_ closes
    sql::Statement historyProbe_;
    std::optional<std::pair<Key, qint64>> lastFound_; // the key and rowid find() last found
    bool prepared_ = false;
    bool containsAdded_ = false; // the connection has find::sqliteContainsName()
};

} // namespace

std::unique_ptr<store::Store> openTable(const QString& alias, const QString& directory, const QString& fileName, const QString& viewName,
                                        int busyTimeout)
{
    auto s = std::make_unique<SqliteStore>(alias, directory, fileName, viewName);
    s->setBusyTimeout(busyTimeout);
    s->open();
    return s;
}

} // namespace pajak::sqlite
