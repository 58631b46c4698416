#include "data/Table.h"

#include "data/Alias.h"
#include "data/Files.h"
#include "data/RowList.h"
#include "data/Sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <vector>

namespace pajak {

namespace {

int g_busyTimeout = 5000;

std::function<void(const TTable&)>& openObserver()
{
    static std::function<void(const TTable&)> observer;
    return observer;
}

std::function<void(bool)>& lockWaitObserver()
{
    static std::function<void(bool)> observer;
    return observer;
}

struct Column {
    QString name;
    QString type;  // as declared
    int pk = 0;    // position in the primary key, 0 when not part of it
};

QString closedError(const QObject& view)
{
    return view.objectName() + QStringLiteral(": Cannot perform this operation on a closed dataset");
}

} // namespace

struct TTable::Impl {
    explicit Impl(TTable* owner) : q(owner) {}

    TTable* q;
    QString alias;
    QString fileName;
    QString directory;
    QString path;
    QString tableName;
    sqlite3* db = nullptr;
    TDataSetState state = TDataSetState::dsInactive;

    QList<TField*> fields;
    bool autoFields = false;  // the fields were made by Open from the table's columns

    bool keyIsRowid = true;  // no declared key (or an INTEGER key): order by rowid
    int rowidKeyField = -1;  // the view field that is the INTEGER key, if any

    sql::Statement firstStmt, rowStmt, listStmt, keyStmt, lessStmt, insertStmt, updateStmt, versionStmt;
    int keyCount = 0;  // key columns plus rowid

    bool hasCurrent = false;
    qint64 curRowid = 0;
    QStringList curTexts;
    bool bof = true;
    bool eof = true;

    bool listBuilt = false;
    RowList rows;
    std::ptrdiff_t pos = -1;  // row of the current record, while the list is built
    qint64 dataVersion = 0;

    QStringList pending;
    qint64 editRowid = 0;
    // The edited record's stored values as Edit read them, exactly (type and NULL kept):
    // the update is refused when the stored row no longer holds them.
    struct ValueFree {
        void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
    };
    std::vector<std::unique_ptr<sqlite3_value, ValueFree>> original;
    QStringList originalTexts;  // the same, as texts

    QString prefix() const { return q->objectName() + QStringLiteral(": "); }
    QStringList emptyTexts() const { return QStringList(QList<QString>(fields.size())); }

    void checkActive() const
    {
        if (state == TDataSetState::dsInactive) throw EDatabaseError(closedError(*q));
    }
    void checkEditing() const
    {
        checkActive();
        if (state != TDataSetState::dsInsert && state != TDataSetState::dsEdit)
            throw EDatabaseError(prefix() + QStringLiteral("Dataset not in edit or insert mode"));
    }

    // --- opening -------------------------------------------------------------------------

    [[noreturn]] void openFailure(int rc) const
    {
        const QString msg = db ? sql::errmsg(db) : QStringLiteral("out of memory");
        switch (rc & 0xff) {
        case SQLITE_NOTADB:
            throw EDBEngineError(QStringLiteral("File %1 is not a table file: it is not an SQLite database").arg(files::shortPath(path)));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw EDBEngineError(QStringLiteral("Table %1 is locked by another program (%2)").arg(fileName, files::shortPath(path)));
        case SQLITE_CORRUPT:
            throw EDBEngineError(QStringLiteral("Table file %1 is damaged: %2").arg(files::shortPath(path), msg));
        default:
            // SQLite says "unable to open database file" or "disk I/O error" for many causes;
            // the system's error number tells which.
            if (const QString cause = files::openCause(directory, path, db ? sqlite3_system_errno(db) : 0); !cause.isEmpty())
                throw EDBEngineError(cause);
            throw EDBEngineError(QStringLiteral("Cannot open table file %1: %2").arg(files::shortPath(path), msg));
        }
    }

    void prepare(sql::Statement& stmt, const QString& text)
    {
        const int rc = stmt.prepare(db, text, SQLITE_PREPARE_PERSISTENT);
        if (rc != SQLITE_OK) openFailure(rc);
    }

    // Runs a statement that returns at most one value, as text.
    QString queryText(const QString& text)
    {
        sql::Statement stmt;
        int rc = stmt.prepare(db, text);
        if (rc != SQLITE_OK) openFailure(rc);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return sql::text(stmt, 0);
        if (rc != SQLITE_DONE) openFailure(rc);
        return {};
    }

    QList<Column> readColumns()
    {
        sql::Statement stmt;
        int rc = stmt.prepare(db, QStringLiteral("SELECT type FROM sqlite_master WHERE lower(name) = lower(?1)"));
        if (rc != SQLITE_OK) openFailure(rc);
        sql::bindText(stmt, 1, tableName);
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) openFailure(rc);
        if (rc == SQLITE_DONE || sql::text(stmt, 0) != QLatin1String("table"))
            throw EDBEngineError(QStringLiteral("File %1 is not a table file: it holds no table named '%2'").arg(path, tableName));

        rc = stmt.prepare(db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
        if (rc != SQLITE_OK) openFailure(rc);
        sql::bindText(stmt, 1, tableName);
        QList<Column> columns;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            columns.append(Column{sql::text(stmt, 0), sql::text(stmt, 1), sqlite3_column_int(stmt, 2)});
        if (rc != SQLITE_DONE) openFailure(rc);
        return columns;
    }

    static const Column* findColumn(const QList<Column>& columns, const QString& name)
    {
        for (const Column& c : columns)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
        return nullptr;
    }

    void bindFields(const QList<Column>& columns)
    {
        if (!fields.isEmpty()) {
            // A fixed field list: each field must exist and be text. Widths are the field
            // objects' own and are not compared.
            for (TField* f : std::as_const(fields)) {
                const Column* c = findColumn(columns, f->FieldName());
                if (!c)
                    throw EDatabaseError(prefix() + QStringLiteral("Field '%1' not found").arg(f->FieldName()));
                const QString actual = sql::typeName(c->type);
                if (actual != QLatin1String("String"))
                    throw EDatabaseError(prefix() + QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                                        .arg(f->FieldName(), QStringLiteral("String"), actual));
            }
            return;
        }
        autoFields = true;
        for (const Column& c : columns) {
            QString objectName = q->objectName() + c.name;
            objectName.remove(QLatin1Char(' '));
            // Registers itself in `fields`; only text columns carry a width.
            new TStringField(q, objectName, c.name, sql::typeName(c.type) == QLatin1String("String") ? sql::declaredWidth(c.type) : 0);
        }
    }

    void open()
    {
        if (fileName.isEmpty())
            throw EDBEngineError(prefix() + QStringLiteral("No table file given (TableName is empty)"));
        directory = aliases::resolve(alias);
        path = files::tableFile(alias, directory, fileName);
        tableName = fileName.section(QLatin1Char('.'), 0, 0);

        // READWRITE without CREATE: a missing file is an error, never an empty new table.
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) openFailure(rc);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, g_busyTimeout);

        // Look before changing anything: a file that is not ours stays untouched.
        const QList<Column> columns = readColumns();
        bindFields(columns);

        QStringList key;
        QList<Column> keyColumns;
        for (const Column& c : columns)
            if (c.pk > 0) keyColumns.append(c);
        std::sort(keyColumns.begin(), keyColumns.end(), [](const Column& a, const Column& b) { return a.pk < b.pk; });
        keyIsRowid = keyColumns.isEmpty()
                     || (keyColumns.size() == 1 && keyColumns[0].type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0);
        rowidKeyField = -1;
        if (!keyIsRowid) {
            for (const Column& c : keyColumns) key << sql::quote(c.name);
        } else if (!keyColumns.isEmpty()) {
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i]->FieldName().compare(keyColumns[0].name, Qt::CaseInsensitive) == 0) rowidKeyField = i;
        }
        key << QStringLiteral("rowid");
        const QString keyList = key.join(QStringLiteral(", "));

        QStringList names, params, assignments;
        for (int i = 0; i < fields.size(); ++i) {
            names << sql::quote(fields[i]->FieldName());
            params << QStringLiteral("?%1").arg(i + 1);
            assignments << QStringLiteral("%1 = ?%2").arg(names.last()).arg(i + 1);
        }
        const QString table = sql::quote(tableName);
        const QString cols = names.join(QStringLiteral(", "));

        {
            sql::Statement probe;
            if (probe.prepare(db, QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(table)) != SQLITE_OK)
                throw EDBEngineError(QStringLiteral("Table '%1' in %2 has no rowid; such tables are not supported").arg(tableName, path));
        }

        // WAL lets readers go on while a store commits; FULL makes a commit survive a crash.
        if (queryText(QStringLiteral("PRAGMA journal_mode")).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            queryText(QStringLiteral("PRAGMA journal_mode=WAL"));
        queryText(QStringLiteral("PRAGMA synchronous=FULL"));
        // No memory map: building the row list reads the whole key index, and through a map
        // every page of it would stay resident in each view's process. Reads through the
        // page cache are as quick here and keep a list window's memory to the row list.
        queryText(QStringLiteral("PRAGMA mmap_size=0"));

        prepare(firstStmt, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY %3 LIMIT 1").arg(cols, table, keyList));
        prepare(rowStmt, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(cols, table));
        prepare(listStmt, QStringLiteral("SELECT rowid FROM %1 ORDER BY %2").arg(table, keyList));
        keyCount = int(key.size());
        if (!keyIsRowid) {
            QStringList keyParams;
            for (int i = 0; i < keyCount; ++i) keyParams << QStringLiteral("?%1").arg(i + 2);
            prepare(keyStmt, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(keyList, table));
            prepare(lessStmt, QStringLiteral("SELECT (%1) < (%2) FROM %3 WHERE rowid = ?1")
                                  .arg(keyList, keyParams.join(QStringLiteral(", ")), table));
        }
        prepare(insertStmt, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols, params.join(QStringLiteral(", "))));
        // Changes the row only while it still holds what Edit read (compared exactly, NULL
        // included, whatever the column's collation), and tells the row's rowid afterwards:
        // an edit of an INTEGER key moves the record.
        QStringList unchanged;
        for (int i = 0; i < fields.size(); ++i)
            unchanged << QStringLiteral("%1 IS ?%2 COLLATE BINARY").arg(names[i]).arg(fields.size() + 2 + i);
        prepare(updateStmt, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3 AND %4 RETURNING rowid")
                                .arg(table, assignments.join(QStringLiteral(", ")))
                                .arg(fields.size() + 1)
                                .arg(unchanged.join(QStringLiteral(" AND "))));
        prepare(versionStmt, QStringLiteral("PRAGMA data_version"));

        dataVersion = readVersion();
        loadFirst();
        bof = true;
        eof = !hasCurrent;
    }

    void closeConnection()
    {
        for (sql::Statement* s : {&firstStmt, &rowStmt, &listStmt, &keyStmt, &lessStmt, &insertStmt, &updateStmt, &versionStmt})
            s->finalize();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        rows.clear();
        listBuilt = false;
        pos = -1;
        hasCurrent = false;
        curTexts.clear();
        pending.clear();
        original.clear();
        bof = eof = true;
        state = TDataSetState::dsInactive;
    }

    void dropAutoFields()
    {
        if (!autoFields) return;
        const QList<TField*> made = fields;
        fields.clear();
        qDeleteAll(made);
        autoFields = false;
    }

    // --- reading -------------------------------------------------------------------------

    [[noreturn]] void readFailure(int rc) const
    {
        const QString msg = sql::errmsg(db);
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
            throw EDBEngineError(QStringLiteral("Table %1 is locked by another program").arg(fileName));
        throw EDBEngineError(QStringLiteral("Cannot read table %1: %2").arg(fileName, msg));
    }

    qint64 readVersion()
    {
        sql::ResetGuard guard(versionStmt);
        const int rc = sqlite3_step(versionStmt);
        if (rc != SQLITE_ROW) readFailure(rc);
        return sqlite3_column_int64(versionStmt, 0);
    }

    void readTexts(sqlite3_stmt* stmt, int firstColumn, QStringList& out) const
    {
        out.resize(fields.size());
        for (int i = 0; i < fields.size(); ++i) out[i] = sql::text(stmt, firstColumn + i);
    }

    bool readRow(qint64 rowid, QStringList& out, bool keepOriginal = false)
    {
        sql::ResetGuard guard(rowStmt);
        sqlite3_bind_int64(rowStmt, 1, rowid);
        const int rc = sqlite3_step(rowStmt);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) readFailure(rc);
        readTexts(rowStmt, 0, out);
        if (keepOriginal) {
            originalTexts = out;
            original.clear();
            for (int i = 0; i < fields.size(); ++i) {
                original.emplace_back(sqlite3_value_dup(sqlite3_column_value(rowStmt, i)));
                if (!original.back()) throw EDBEngineError(QStringLiteral("Cannot read table %1: out of memory").arg(fileName));
            }
        }
        return true;
    }

    ERecordChanged recordGone() const
    {
        return ERecordChanged(QStringLiteral("Record was deleted by another user since it was read (table %1)").arg(fileName));
    }

    void loadFirst()
    {
        sql::ResetGuard guard(firstStmt);
        const int rc = sqlite3_step(firstStmt);
        if (rc == SQLITE_ROW) {
            hasCurrent = true;
            curRowid = sqlite3_column_int64(firstStmt, 0);
            readTexts(firstStmt, 1, curTexts);
        } else if (rc == SQLITE_DONE) {
            hasCurrent = false;
            curTexts = emptyTexts();
        } else {
            readFailure(rc);
        }
        if (listBuilt) pos = hasCurrent && !rows.empty() ? 0 : -1;
    }

    void loadRow(std::size_t row)
    {
        pos = std::ptrdiff_t(row);
        curRowid = rows.at(row);
        hasCurrent = true;
        // A row removed by another program since the last look reads as empty until the
        // next refresh.
        if (!readRow(curRowid, curTexts)) curTexts = emptyTexts();
    }

    // Builds the ordered row list and finds the current record in it again: the same rowid,
    // or the row nearest to where it was when it has gone.
    void buildList()
    {
        dataVersion = readVersion();
        const std::ptrdiff_t oldPos = pos;
        rows.clear();
        {
            sql::ResetGuard guard(listStmt);
            int rc;
            while ((rc = sqlite3_step(listStmt)) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(listStmt, 0));
            if (rc != SQLITE_DONE) {
                rows.clear();
                listBuilt = false;
                readFailure(rc);
            }
        }
        rows.finish();
        listBuilt = true;
        locateCurrent(oldPos);
    }

    void locateCurrent(std::ptrdiff_t hint)
    {
        if (rows.empty()) {
            hasCurrent = false;
            pos = -1;
            curTexts = emptyTexts();
            return;
        }
        if (hasCurrent) {
            if (auto row = rows.indexOf(curRowid, hint)) {
                loadRow(*row);
                return;
            }
        }
        loadRow(std::size_t(std::clamp<std::ptrdiff_t>(hint, 0, std::ptrdiff_t(rows.size()) - 1)));
    }

    void ensureList()
    {
        checkActive();
        if (!listBuilt) buildList();
    }

    // Where `rowid` belongs in the list: a binary search on the key, one lookup by rowid per
    // step. The comparison is SQLite's own (column collation and type order included), against
    // the new row's key values read once.
    std::size_t placeOf(qint64 rowid)
    {
        std::size_t lo = 0, hi = rows.size();
        if (keyIsRowid) {
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                (rows.at(mid) < rowid ? lo = mid + 1 : hi = mid);
            }
            return lo;
        }
        sql::ResetGuard keyGuard(keyStmt);
        sqlite3_bind_int64(keyStmt, 1, rowid);
        int rc = sqlite3_step(keyStmt);
        if (rc != SQLITE_ROW) readFailure(rc == SQLITE_DONE ? SQLITE_ERROR : rc);
        sql::ResetGuard lessGuard(lessStmt);
        for (int i = 0; i < keyCount; ++i) sqlite3_bind_value(lessStmt, i + 2, sqlite3_column_value(keyStmt, i));
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            sqlite3_bind_int64(lessStmt, 1, rows.at(mid));
            rc = sqlite3_step(lessStmt);
            const bool before = rc != SQLITE_ROW || sqlite3_column_int(lessStmt, 0) != 0;
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) readFailure(rc);
            sqlite3_reset(lessStmt);
            (before ? lo = mid + 1 : hi = mid);
        }
        return lo;
    }

    // --- storing -------------------------------------------------------------------------

    int fieldIndex(const QString& name) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i]->FieldName().compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    QString keyViolation(const QString& msg) const
    {
        // SQLite says "UNIQUE constraint failed: tWajibPajak.NPWP[, tWajibPajak.X]".
        const int colon = msg.indexOf(QLatin1String(": "));
        QStringList parts;
        if (colon >= 0 && !msg.contains(QLatin1String("index '"))) {
            for (const QString& item : msg.mid(colon + 2).split(QStringLiteral(", "))) {
                const QString column = item.section(QLatin1Char('.'), 1);
                const int i = fieldIndex(column);
                parts << (i >= 0 ? QStringLiteral("%1 '%2'").arg(column, pending.value(i)) : column);
            }
        }
        if (parts.isEmpty())
            return QStringLiteral("Key violation: a record with the same key already exists in table %1").arg(fileName);
        return QStringLiteral("Key violation: a record with %1 already exists in table %2")
            .arg(parts.join(QStringLiteral(" and ")), fileName);
    }

    EDBEngineError storeError(int rc, const QString& msg) const
    {
        switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return EDBEngineError(QStringLiteral("Table %1 is locked by another program").arg(fileName));
        case SQLITE_CONSTRAINT:
            if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) return EDBEngineError(keyViolation(msg));
            return EDBEngineError(QStringLiteral("Cannot store the record in table %1: %2").arg(fileName, msg));
        case SQLITE_FULL:
            return EDBEngineError(QStringLiteral("Disk full: cannot store the record in table %1").arg(fileName));
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return EDBEngineError(QStringLiteral("Table %1 is read-only: cannot store the record").arg(fileName));
        case SQLITE_IOERR:
            return EDBEngineError(QStringLiteral("Cannot write table %1: input/output error (%2)").arg(fileName, msg));
        case SQLITE_CORRUPT:
            return EDBEngineError(QStringLiteral("Table %1 is damaged: %2").arg(fileName, msg));
        default:
            return EDBEngineError(QStringLiteral("Cannot store the record in table %1: %2").arg(fileName, msg));
        }
    }

    // Takes the write lock. While another program holds it, tries again every few
    // milliseconds up to the busy timeout, telling the lock-wait observer before each try
    // (between tries the connection is idle, so the observer may let the windows paint),
    // and once when the wait is over.
    int beginWrite(sql::Transaction& transaction)
    {
        sqlite3_busy_timeout(db, 0);
        QElapsedTimer clock;
        clock.start();
        bool waited = false;
        int rc = SQLITE_OK;
        try {
            while ((rc = transaction.begin()) != SQLITE_OK && (rc & 0xff) == SQLITE_BUSY && clock.elapsed() < g_busyTimeout) {
                if (const auto& observer = lockWaitObserver()) {
                    waited = true;
                    observer(true);
                }
                QThread::msleep(5);
            }
        } catch (...) {
            sqlite3_busy_timeout(db, g_busyTimeout);
            if (waited) lockWaitObserver()(false);
            throw;
        }
        // Statements inside the transaction keep the ordinary busy timeout.
        sqlite3_busy_timeout(db, g_busyTimeout);
        if (waited && lockWaitObserver()) lockWaitObserver()(false);
        return rc;
    }

    // Throws when the table file this view has open is no longer the one at its path (removed,
    // moved or replaced): what it stored would go into a file nobody sees again.
    void checkNotMoved(bool afterCommit) const
    {
        int moved = 0;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved) return;
        throw EDBEngineError(QStringLiteral("Table file %1 was removed, moved or replaced while open: the record %2; "
                                            "close the window and open it again")
                                 .arg(files::shortPath(path), afterCommit ? QStringLiteral("went into the old file, not into the data location")
                                                                         : QStringLiteral("is not stored")));
    }

    // After a store failed for lack of space: writes the journal back and truncates it, so
    // that the room it holds is given back instead of filling the disk further.
    void giveBackJournalRoom(int rc)
    {
        if ((rc & 0xff) == SQLITE_FULL) sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }

    // Writes the pending record in one transaction; on failure nothing of it remains in the
    // file and the view is as it was. Once COMMIT has succeeded the record is stored, and
    // nothing that follows reports otherwise.
    void store()
    {
        const bool inserting = state == TDataSetState::dsInsert;
        sql::Transaction transaction(db);
        checkNotMoved(false);
        int rc = beginWrite(transaction);
        if (rc != SQLITE_OK) throw storeError(rc, sql::errmsg(db));

        sqlite3_stmt* stmt = inserting ? insertStmt.get() : updateStmt.get();
        qint64 rowid = editRowid;
        int changed = 0;
        QString msg;
        {
            sql::ResetGuard guard(stmt);
            // Empty texts are stored as empty strings, not NULL: a key of two empty texts
            // is then a key violation, as the operator would expect.
            const int n = int(fields.size());
            for (int i = 0; i < n; ++i) sql::bindText(stmt, i + 1, pending.value(i, QString()));
            if (!inserting) {
                sqlite3_bind_int64(stmt, n + 1, editRowid);
                for (int i = 0; i < n && i < int(original.size()); ++i) sqlite3_bind_value(stmt, n + 2 + i, original[i].get());
            }
            rc = sqlite3_step(stmt);
            if (!inserting && rc == SQLITE_ROW) {
                rowid = sqlite3_column_int64(stmt, 0);
                changed = 1;
                rc = sqlite3_step(stmt);
            }
            if (rc != SQLITE_DONE) msg = sql::errmsg(db);
            if (inserting) {
                rowid = sqlite3_last_insert_rowid(db);
                changed = sqlite3_changes(db);
            }
        }
        // Each throw below leaves the transaction to its guard, which rolls it back; lack of
        // space rolls back first, so that the journal's room can be given back.
        if (rc != SQLITE_DONE) {
            transaction.rollback();
            giveBackJournalRoom(rc);
            throw storeError(rc, msg);
        }
        if (!inserting && changed == 0) {
            // Another connection changed or removed the record since Edit read it: storing
            // now would silently undo that change.
            QStringList now;
            if (!readRow(editRowid, now)) throw recordGone();
            throw ERecordChanged(QStringLiteral("Record was changed by another user since it was read (table %1)").arg(fileName));
        }
        rc = transaction.commit();
        if (rc != SQLITE_OK) {
            msg = sql::errmsg(db);
            transaction.rollback();
            giveBackJournalRoom(rc);
            throw storeError(rc, msg);
        }
        // Committed, but into a file that is no longer the data location's: not stored.
        checkNotMoved(true);
        original.clear();
        afterStore(rowid, inserting);
    }

    // The record is stored: the view is back in browse with it as the current record.
    // Placing it among the rows cannot undo that; when placing fails, the rows are read
    // again, and when that fails too, the list is left to be built at its next use.
    void afterStore(qint64 rowid, bool inserted)
    {
        const QStringList stored = pending;
        pending.clear();
        state = TDataSetState::dsBrowse;
        const qint64 oldRowid = editRowid;
        curRowid = rowid;
        hasCurrent = true;
        curTexts = stored;  // text bound into text columns is stored as it is
        bof = eof = false;
        try {
            placeStored(rowid, oldRowid, inserted);
        } catch (const std::exception&) {
            try {
                buildList();
            } catch (const std::exception&) {
                rows.clear();
                listBuilt = false;
                pos = -1;
            }
        }
    }

    // Puts the stored record into the row list without reading the table again, unless
    // another connection committed meanwhile; then the list is rebuilt.
    void placeStored(qint64 rowid, qint64 oldRowid, bool inserted)
    {
        const qint64 version = readVersion();
        if (!listBuilt) {
            dataVersion = version;
            return;
        }
        if (version != dataVersion) {
            buildList();
            return;
        }
        if (!inserted) {
            if (auto row = rows.indexOf(oldRowid, pos)) rows.erase(*row);
        }
        const std::size_t row = placeOf(rowid);
        rows.insert(row, rowid);
        pos = std::ptrdiff_t(row);
    }
};

// --- TTable --------------------------------------------------------------------------------

TTable::TTable(QObject* parent, const QString& name) : QObject(parent), d(std::make_unique<Impl>(this))
{
    setObjectName(name);
}

TTable::~TTable()
{
    d->closeConnection();
}

QString TTable::DatabaseName() const { return d->alias; }

void TTable::setDatabaseName(const QString& alias)
{
    if (d->state != TDataSetState::dsInactive)
        throw EDatabaseError(objectName() + QStringLiteral(": Cannot perform this operation on an open dataset"));
    d->alias = alias;
}

QString TTable::TableName() const { return d->fileName; }

void TTable::setTableName(const QString& fileName)
{
    if (d->state != TDataSetState::dsInactive)
        throw EDatabaseError(objectName() + QStringLiteral(": Cannot perform this operation on an open dataset"));
    d->fileName = fileName;
}

void TTable::Open()
{
    if (d->state != TDataSetState::dsInactive) return;
    try {
        d->open();
    } catch (...) {
        d->closeConnection();
        d->dropAutoFields();
        throw;
    }
    d->state = TDataSetState::dsBrowse;
    emit recordsChanged();
    emit currentChanged();
    emit stateChanged();
    if (openObserver()) openObserver()(*this);
}

void TTable::Close()
{
    if (d->state == TDataSetState::dsInactive) return;
    d->closeConnection();
    d->dropAutoFields();
    emit recordsChanged();
    emit currentChanged();
    emit stateChanged();
}

bool TTable::Active() const { return d->state != TDataSetState::dsInactive; }
TDataSetState TTable::State() const { return d->state; }

int TTable::FieldCount() const { return int(d->fields.size()); }

TField* TTable::Fields(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw EDatabaseError(objectName() + QStringLiteral(": List index out of bounds (%1)").arg(index));
    return d->fields[index];
}

TField* TTable::FieldByName(const QString& fieldName) const
{
    const int i = d->fieldIndex(fieldName);
    if (i < 0) throw EDatabaseError(objectName() + QStringLiteral(": Field '%1' not found").arg(fieldName));
    return d->fields[i];
}

void TTable::First()
{
    d->checkActive();
    if (d->listBuilt) {
        if (d->rows.empty()) {
            d->hasCurrent = false;
            d->curTexts = d->emptyTexts();
        } else {
            d->loadRow(0);
        }
    } else {
        d->loadFirst();
    }
    d->bof = true;
    d->eof = !d->hasCurrent;
    emit currentChanged();
}

void TTable::Next()
{
    d->ensureList();
    d->bof = d->rows.empty();
    if (d->hasCurrent && std::size_t(d->pos + 1) < d->rows.size()) {
        d->loadRow(std::size_t(d->pos + 1));
        d->eof = false;
        emit currentChanged();
    } else {
        d->eof = true;
    }
}

void TTable::Prior()
{
    d->ensureList();
    d->eof = d->rows.empty();
    if (d->hasCurrent && d->pos > 0) {
        d->loadRow(std::size_t(d->pos - 1));
        d->bof = false;
        emit currentChanged();
    } else {
        d->bof = true;
    }
}

void TTable::Last()
{
    d->ensureList();
    if (!d->rows.empty()) d->loadRow(d->rows.size() - 1);
    d->bof = d->rows.empty();
    d->eof = d->rows.empty();
    emit currentChanged();
}

void TTable::MoveTo(int row)
{
    d->ensureList();
    if (!d->rows.empty()) d->loadRow(std::size_t(std::clamp<qint64>(row, 0, qint64(d->rows.size()) - 1)));
    d->bof = d->rows.empty();
    d->eof = d->rows.empty();
    emit currentChanged();
}

int TTable::CurrentRow()
{
    if (!Active()) return -1;
    d->ensureList();
    return d->hasCurrent ? int(d->pos) : -1;
}

int TTable::RecordCount()
{
    if (!Active()) return 0;
    d->ensureList();
    return int(d->rows.size());
}

bool TTable::IsEmpty()
{
    if (!Active()) return true;
    return d->listBuilt ? d->rows.empty() : !d->hasCurrent;
}

bool TTable::Eof() const { return d->eof; }
bool TTable::Bof() const { return d->bof; }

QVector<QStringList> TTable::Rows(int first, int count)
{
    QVector<QStringList> result;
    if (!Active() || count <= 0) return result;
    d->ensureList();
    const std::size_t begin = std::size_t(std::max(first, 0));
    const std::size_t end = std::min(d->rows.size(), begin + std::size_t(count));
    if (begin >= end) return result;
    result.reserve(qsizetype(end - begin));
    QStringList texts;
    for (std::size_t row = begin; row < end; ++row) {
        if (!d->readRow(d->rows.at(row), texts)) texts = d->emptyTexts();
        result.append(texts);
    }
    return result;
}

void TTable::Refresh()
{
    if (!Active()) return;
    if (d->readVersion() == d->dataVersion) return;
    if (d->listBuilt) {
        d->buildList();
    } else {
        d->dataVersion = d->readVersion();
        if (!d->hasCurrent || !d->readRow(d->curRowid, d->curTexts)) d->loadFirst();
    }
    emit recordsChanged();
    emit currentChanged();
}

void TTable::Append()
{
    d->checkActive();
    // A record still pending is stored first; when that fails nothing new is begun.
    if (d->state == TDataSetState::dsInsert || d->state == TDataSetState::dsEdit) Post();
    d->pending = d->emptyTexts();
    d->state = TDataSetState::dsInsert;
    emit stateChanged();
    emit currentChanged();
}

void TTable::Edit()
{
    d->checkActive();
    if (d->state == TDataSetState::dsInsert || d->state == TDataSetState::dsEdit) return;
    if (IsEmpty()) {
        d->pending = d->emptyTexts();
        d->state = TDataSetState::dsInsert;
    } else {
        // Begin from the record as it is stored now, not as this view last read it, and
        // remember it: the store is refused if someone else changes it meanwhile.
        if (!d->readRow(d->curRowid, d->curTexts, true)) throw d->recordGone();
        d->pending = d->curTexts;
        d->editRowid = d->curRowid;
        d->state = TDataSetState::dsEdit;
    }
    emit stateChanged();
    emit currentChanged();
}

void TTable::Post()
{
    d->checkActive();
    if (d->state != TDataSetState::dsInsert && d->state != TDataSetState::dsEdit) return;
    d->store();
    emit recordsChanged();
    emit currentChanged();
    emit stateChanged();
}

void TTable::Cancel()
{
    d->checkActive();
    if (d->state != TDataSetState::dsInsert && d->state != TDataSetState::dsEdit) return;
    d->pending.clear();
    d->original.clear();
    d->state = TDataSetState::dsBrowse;
    emit stateChanged();
    emit currentChanged();
}

QString TTable::FieldText(int index) const
{
    if (d->state == TDataSetState::dsInsert || d->state == TDataSetState::dsEdit) return d->pending.value(index);
    if (!d->hasCurrent) return {};
    return d->curTexts.value(index);
}

void TTable::SetFieldText(int index, const QString& text) { Fields(index)->setAsString(text); }

void TTable::addField(TField* field)
{
    // Fields made while the view is closed form its field list, in the order made.
    if (d->state == TDataSetState::dsInactive) d->fields.append(field);
}

int TTable::fieldIndexOf(const TField* field) const { return int(d->fields.indexOf(const_cast<TField*>(field))); }

QString TTable::originalFieldText(const TField* field) const
{
    return d->state == TDataSetState::dsEdit ? d->originalTexts.value(fieldIndexOf(field)) : QString();
}

void TTable::setPendingFieldText(const TField* field, const QString& value)
{
    d->checkEditing();
    const int i = fieldIndexOf(field);
    if (i < 0) throw EDatabaseError(objectName() + QStringLiteral(": Field '%1' is not in the field list").arg(field->FieldName()));
    d->pending[i] = value;
    emit currentChanged();
}

void TTable::checkEditing() const { d->checkEditing(); }

void TTable::setBusyTimeout(int milliseconds) { g_busyTimeout = std::max(0, milliseconds); }
int TTable::busyTimeout() { return g_busyTimeout; }

void TTable::setOpenObserver(std::function<void(const TTable&)> observer) { openObserver() = std::move(observer); }

void TTable::setLockWaitObserver(std::function<void(bool waiting)> observer) { lockWaitObserver() = std::move(observer); }

} // namespace pajak
