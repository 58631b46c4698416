#include "data/sqlite/SqliteBulk.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Init.h"
#include "data/OldTableHeader.h"
#include "data/Schema.h"
#include "data/Session.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/Snapshot.h"
#include "data/sqlite/Exclusive.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/SqliteFind.h"
#include "data/sqlite/SqliteHistory.h"
#include "data/sqlite/SqliteStore.h"
#include "data/sqlite/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUtf8StringView>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pajak::sqlite {

namespace {

// --- reading -----------------------------------------------------------------------------

// `bytes` as the views read a stored text: a sequence that is not UTF-8 (written by another
// program) becomes U+FFFD, as the lists and the report show it.
QByteArray asTheViewsRead(QByteArray bytes)
{
    if (QUtf8StringView(bytes).isValidUtf8()) return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

// The table file read from a private copy opened read-only: looking at it writes nothing
// into the location, not even the lock files a reader of the table itself would leave there.
class FileRows : public bulk::TableRows {
public:
    FileRows(const QString& alias, const schema::TableDef& def, const QList<schema::FieldDef>& fields)
    {
        const QString directory = aliases::resolve(alias);
        path_ = files::tableFile(alias, directory, def.fileName);
        shown_ = files::shortPath(path_);
        // A consistent copy taken by reading only.
        snapshot_ = std::make_unique<files::Snapshot>(path_);
        copy_ = snapshot_->path();
        db_ = std::make_unique<TableFile>(copy_, SQLITE_OPEN_READONLY, TableFile::Name::ReadOnly);
        int rc = db_->opened();
        if (rc != SQLITE_OK) fail(rc);

        // The fields must be there and be text, as a view opening the table requires.
        sql::Statement info;
        rc = info.prepare(*db_, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
        if (rc != SQLITE_OK) fail(rc);
        sql::bindText(info, 1, def.tableName());
        QStringList names, types;
        while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
            names << sql::text(info, 0);
            types << sql::text(info, 1);
        }
        if (rc != SQLITE_DONE) fail(rc);
        if (names.isEmpty())
            throw EDBEngineError(pajak::text("File %1 is not a table file: it holds no table named '%2'").arg(shown_, def.tableName()));
        QStringList columns;
        for (const schema::FieldDef& f : fields) {
            const qsizetype i = names.indexOf(f.name);
            if (i < 0) throw EDatabaseError(pajak::text("%1: Field '%2' not found").arg(def.tableName(), f.name));
            if (sql::typeName(types[i]) != QLatin1String("String"))
                throw EDatabaseError(pajak::text("%1: Type mismatch for field '%2', expecting: String actual: %3")
                                         .arg(def.tableName(), f.name, sql::typeName(types[i])));
            columns << sql::quote(f.name);
        }
        const QString table = sql::quote(def.tableName());
        const QString order = names.contains(def.primaryKey) ? sql::quote(def.primaryKey) : QStringLiteral("rowid");
        // One statement: the count and the rows come from one read transaction.
        rc = rows_.prepare(*db_, QStringLiteral("SELECT (SELECT count(*) FROM %1), %2 FROM %1 ORDER BY %3")
                                     .arg(table, columns.join(QStringLiteral(", ")), order));
        if (rc != SQLITE_OK) fail(rc);
        width_ = int(fields.size());
    }
    FileRows(const FileRows&) = delete;
    FileRows& operator=(const FileRows&) = delete;

    bool next(QList<QByteArray>& texts) override
    {
        // A statement stepped again after its last row would begin anew.
        if (done_) return false;
        const int rc = sqlite3_step(rows_);
        if (rc == SQLITE_DONE) {
            done_ = true;
            return false;
        }
        if (rc != SQLITE_ROW) fail(rc);
        if (total_ < 0) total_ = sqlite3_column_int64(rows_, 0);
        texts.resize(width_);
        for (int i = 0; i < width_; ++i) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(rows_, i + 1));
            texts[i] = p ? asTheViewsRead(QByteArray(p, sqlite3_column_bytes(rows_, i + 1))) : QByteArray();
        }
        return true;
    }
    qint64 total() const override { return total_; }

private:
    [[noreturn]] void fail(int rc) const
    {
        const QString msg = db_ ? db_->error() : pajak::text("out of memory");
        switch (rc & 0xff) {
        case SQLITE_NOTADB: throw EDBEngineError(oldformat::notADatabaseMessage(copy_, shown_));
        case SQLITE_CORRUPT: throw EDBEngineError(pajak::text("Table file %1 is damaged: %2").arg(shown_, msg));
        default: throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(shown_, msg));
        }
    }

    // Members, so that a constructor that throws still closes what it opened.
    QString path_, shown_, copy_;
    std::unique_ptr<files::Snapshot> snapshot_; // removed after the connection closes
    std::unique_ptr<TableFile> db_;
    sql::Statement rows_; // finalized before the connection closes
    int width_ = 0;
    qint64 total_ = -1;
    bool done_ = false;
};

class FileReader : public bulk::Reader {
public:
    explicit FileReader(QString alias) : alias_(std::move(alias)) {}
    std::unique_ptr<bulk::TableRows> rows(const schema::TableDef& def, const QList<schema::FieldDef>& fields) override
    {
        return std::make_unique<FileRows>(alias_, def, fields);
    }

private:
    QString alias_;
};

// --- writing -----------------------------------------------------------------------------

// One connection holds every table file written, taken for itself, the second and later
// attached: one transaction then commits them all together, or none.
//
// First every record is kept in a private table (SQLite's temporary file, removed as soon
// as it is made, so that a kill leaves nothing), its key looked up in the table: a key
// already there or given twice leaves the table files byte for byte as they were. Then at
// the commit all of them go in at once, in one transaction over every file.
class FileWriter : public bulk::Writer {
public:
    FileWriter(const QString& alias, const QList<bulk::Target>& targets, const bulk::Told& made) : targets_(targets)
    {
        const QString directory = aliases::resolve(alias);
        directory_ = directory;
        const QDir dir(directory);
        // A directory without the table files gets them as init makes them (a file cannot be
        // made inside a transaction; an empty table file left by a failed write is what init
        // would have left).
        if (made) {
            bool unmade = !QFileInfo(directory).isDir();
            for (const schema::TableDef& def : schema::all()) unmade = unmade || !QFileInfo::exists(dir.filePath(def.fileName));
            if (unmade) init::embedded(alias, QString(), made);
        }
        QStringList paths;
        for (const bulk::Target& t : targets) {
            const QString path = dir.filePath(t.table->fileName);
            if (!QFileInfo(path).isFile())
                throw EDBEngineError(text("Table file %1 not found (see where each alias points with: pajak-data alias list)").arg(path));
            paths << path;
        }
        paths_ = paths;
        c_ = std::make_unique<ExclusiveTransaction>(paths);
        for (int i = 0; i < targets_.size(); ++i) {
            // The records go in in key order (see commit()), so that the key index is written
            // at its end and needs few pages at hand; a page cache this size is full at a
            // hundred thousand records already, and memory stays the same at ten times that.
            c_->exec(QStringLiteral("PRAGMA %1.cache_size=-8192").arg(sql::quote(c_->schema(i))),
                     text("Cannot set up table file %1").arg(paths[i]));
        }
        staged_.resize(targets_.size());
        added_.resize(targets_.size());
    }

    void requireEmpty() override
    {
        // Looked at before anything is written: a refusal leaves the files as they were.
        for (int i = 0; i < targets_.size(); ++i) {
            if (holdsRecords(i))
                throw EDBEngineError(pajak::text("The target already holds records in %1; copy only into an empty location").arg(paths_[i]));
        }
    }

    void add(int t, const QStringList& row, qint64 n) override
    {
        Staged& s = stage(t);
        // The records are checked into the private tables in batches, each one transaction
        // (writing the temporary file, reading the table files): one a record cost a
        // transaction's set-up each, on every file.
        if (staging_ == 0) c_->exec(QStringLiteral("BEGIN"), text("Cannot make a temporary table"));
        if (++staging_ >= kBatch) endBatch();
        const schema::TableDef& def = *targets_[t].table;
        const QString keyText = row.value(s.key);
        // An update takes a stored key; the others refuse it here, before it is kept. A table
        // that held none when the first came holds none until the commit (no program writes
        // into a file this connection holds).
        if (!targets_[t].update && !s.empty) {
            sql::ResetGuard guard(s.look);
            sql::bindText(s.look, 1, keyText);
            const int rc = sqlite3_step(s.look);
            if (rc == SQLITE_ROW) throw bulk::Refused(bulk::Refused::KeyThere, t, n, -1, keyText, directory_, keyText);
            if (rc != SQLITE_DONE) c_->fail(rc, text("Cannot read table %1").arg(def.fileName));
        }
        // Keys that come in rising order cannot come twice: the private table needs its key
        // index only from the first that does not (an old keyed table gives them in order).
        if (!s.indexed) {
            QByteArray key = keyText.toUtf8();
            if (added_[t] > 0 && !(s.last < key)) // SQLite's BINARY order: the bytes'
                keyIndex(t);
            else
                s.last = std::move(key);
        }
        sql::ResetGuard guard(s.insert);
        for (int i = 0; i < def.fields.size(); ++i) sql::bindText(s.insert, i + 1, row.value(i));
        const int rc = sqlite3_step(s.insert);
        if (rc == SQLITE_CONSTRAINT_UNIQUE) throw bulk::Refused(bulk::Refused::KeyTwice, t, n, -1, keyText, directory_, keyText);
        if (rc != SQLITE_DONE) c_->fail(rc, text("Cannot keep %1, record %2 in a temporary table").arg(targets_[t].origin).arg(n));
        ++added_[t];
    }

    // Each key is told as it comes (add() throws); none is left for the end.
    QList<bulk::Refused> keyRefusals(int, qint64& total) override
    {
        total = 0;
        return {};
    }

    QList<bulk::Outcome> outcome() override
    {
        QList<bulk::Outcome> out;
        for (int i = 0; i < targets_.size(); ++i) {
            bulk::Outcome o;
            o.added = added_[i];
            if (targets_[i].update && staged_[i]) {
                const schema::TableDef& def = *targets_[i].table;
                const qint64 stored
                    = count(QStringLiteral("SELECT count(*) FROM temp.%1 AS i JOIN %2 AS t ON %3").arg(incoming(i), table(i), sameKey(def)),
                            def);
                o.unchanged = count(QStringLiteral("SELECT count(*) FROM temp.%1 AS i JOIN %2 AS t ON %3 WHERE %4")
                                        .arg(incoming(i), table(i), sameKey(def), sameRecord(def)),
                                    def);
                o.changed = stored - o.unchanged;
                o.added = added_[i] - stored;
            }
            out << o;
        }
        return out;
    }

    void commit(const QStringList& notes) override
    {
        endBatch();
        const QList<bulk::Outcome> outcomes = outcome();
        c_->begin();
        // Who made the load, entered before the rows so that the history's triggers leave
        // the records to one summary per table.
        std::vector<std::unique_ptr<history::Writer>> histories(targets_.size());
        for (int i = 0; i < targets_.size(); ++i) {
            if (!history::sqliteHas(c_->db(), c_->schema(i))) continue;
            histories[i] = std::make_unique<history::Writer>(c_->db(), c_->schema(i));
            if (const int rc = histories[i]->enter(session::who(), true); rc != SQLITE_OK)
                c_->fail(rc, text("Cannot store the records in table %1").arg(targets_[i].table->fileName));
        }
        for (int i = 0; i < targets_.size(); ++i) {
            if (!staged_[i]) continue;
            const schema::TableDef& def = *targets_[i].table;
            const QString what = text("Cannot store the records in table %1").arg(def.fileName);
            // In key order, as the private table's own index gives it (or as they came, when
            // they came in order): records that came in any order would otherwise land all
            // over the key index, a page read and written for each once the index outgrows
            // the page cache.
            if (!targets_[i].update) {
                if (staged_[i]->empty && bulkLoad(i, histories[i].get() != nullptr)) continue;
                c_->exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM temp.%3 ORDER BY %4")
                             .arg(table(i), names(def), incoming(i), order(i)),
                         what);
                continue;
            }
            // The records changed, each by a statement the history's triggers enter one by
            // one (who, before and after); then the new ones, summarised as a load.
            if (histories[i]) {
                if (const int rc = histories[i]->enter(session::who(), false); rc != SQLITE_OK) c_->fail(rc, what);
            }
            QStringList set;
            for (const schema::FieldDef& f : def.fields)
                if (f.name != def.primaryKey) set << QStringLiteral("%1 = i.%1").arg(sql::quote(f.name));
            c_->exec(QStringLiteral("UPDATE %1 AS t SET %2 FROM temp.%3 AS i WHERE %4 AND NOT (%5)")
                         .arg(table(i), set.join(QStringLiteral(", ")), incoming(i), sameKey(def), sameRecord(def)),
                     what);
            if (histories[i]) {
                if (const int rc = histories[i]->enter(session::who(), true); rc != SQLITE_OK) c_->fail(rc, what);
            }
            c_->exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM temp.%3 AS i WHERE NOT EXISTS (SELECT 1 FROM %1 AS t WHERE %4) "
                                    "ORDER BY i.%5")
                         .arg(table(i), names(def), incoming(i), sameKey(def), sql::quote(def.primaryKey)),
                     what);
        }
        // Each record stored is in the tables' change logs; the views need only the latest
        // (and read the order again when they are further behind), so a large load does not
        // leave its every key in the file. A table without a log has nothing to keep short.
        for (int i = 0; i < targets_.size(); ++i)
            sqlite3_exec(c_->db(), changeLogPrune(c_->schema(i)).toUtf8().constData(), nullptr, nullptr, nullptr);
        for (int i = 0; i < targets_.size(); ++i) {
            if (!histories[i]) continue;
            const schema::TableDef& def = *targets_[i].table;
            // An update that adds nothing has its entries, one per record changed.
            int rc = targets_[i].update && outcomes[i].added == 0
                         ? SQLITE_OK
                         : histories[i]->summary(def.tableName(), notes.value(i), outcomes[i].added);
            if (rc == SQLITE_OK) rc = histories[i]->seal();
            if (rc != SQLITE_OK) c_->fail(rc, text("Cannot store the records in table %1").arg(def.fileName));
        }
        histories.clear(); // finalized before the commit
        c_->commit();
    }

private:
    struct Staged {
        sql::Statement insert, look;
        int key = -1;
        bool empty = false;   // the table held no record when the first came
        bool indexed = false; // the private table has its key index
        QByteArray last;      // without it, the last key kept (UTF-8)
    };
    static constexpr int kBatch = 50000;

    void endBatch()
    {
        if (staging_ == 0) return;
        staging_ = 0;
        c_->exec(QStringLiteral("COMMIT"), text("Cannot make a temporary table"));
    }

    static QString names(const schema::TableDef& def)
    {
        QStringList names;
        for (const schema::FieldDef& f : def.fields) names << sql::quote(f.name);
        return names.join(QStringLiteral(", "));
    }
    QString table(int i) const
    {
        return QStringLiteral("%1.%2").arg(sql::quote(c_->schema(i)), sql::quote(targets_[i].table->tableName()));
    }
    static QString incoming(int i) { return sql::quote(QStringLiteral("incoming%1").arg(i)); }
    // Conditions over a stored record t and an incoming one i: the same key; every field the same.
    static QString sameKey(const schema::TableDef& def) { return QStringLiteral("t.%1 = i.%1").arg(sql::quote(def.primaryKey)); }
    static QString sameRecord(const schema::TableDef& def)
    {
        QStringList same;
        for (const schema::FieldDef& f : def.fields) same << QStringLiteral("t.%1 IS i.%1").arg(sql::quote(f.name));
        return same.join(QStringLiteral(" AND "));
    }
    qint64 count(const QString& statement, const schema::TableDef& def) const
    {
        sql::Statement stmt;
        const int rc = stmt.prepare(c_->db(), statement);
        if (rc != SQLITE_OK || sqlite3_step(stmt) != SQLITE_ROW) c_->fail(rc, text("Cannot read table %1").arg(def.fileName));
        return sqlite3_column_int64(stmt, 0);
    }

    // The private table of table `t`, made when its first record comes.
    Staged& stage(int t)
    {
        if (staged_[t]) return *staged_[t];
        const schema::TableDef& def = *targets_[t].table;
        auto s = std::make_unique<Staged>();
        QStringList params;
        for (int i = 0; i < def.fields.size(); ++i) {
            params << QStringLiteral("?%1").arg(i + 1);
            if (def.fields[i].name == def.primaryKey) s->key = i;
        }
        const QString key = sql::quote(def.primaryKey);
        c_->exec(QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(incoming(t), names(def)), text("Cannot make a temporary table"));
        int rc = s->insert.prepare(c_->db(), QStringLiteral("INSERT INTO temp.%1 (%2) VALUES (%3)")
                                                 .arg(incoming(t), names(def), params.join(QStringLiteral(", "))));
        if (rc != SQLITE_OK) c_->fail(rc, text("Cannot make a temporary table"));
        s->empty = !targets_[t].update && !holdsRecords(t);
        if (!s->empty) {
            rc = s->look.prepare(c_->db(), QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1").arg(table(t), key));
            if (rc != SQLITE_OK) c_->fail(rc, text("Cannot read table %1").arg(def.fileName));
        }
        staged_[t] = std::move(s);
        // An update looks its records up by key.
        if (targets_[t].update) keyIndex(t);
        return *staged_[t];
    }

    // The private table's key index, made on the records kept so far (none twice).
    void keyIndex(int t)
    {
        Staged& s = *staged_[t];
        c_->exec(QStringLiteral("CREATE UNIQUE INDEX temp.%1 ON %2 (%3)")
                     .arg(sql::quote(QStringLiteral("incoming%1_key").arg(t)), incoming(t), sql::quote(targets_[t].table->primaryKey)),
                 text("Cannot make a temporary table"));
        s.indexed = true;
        s.last.clear();
    }
    // The private table's records in key order: as they came, while they came in order.
    QString order(int t) const { return staged_[t]->indexed ? sql::quote(targets_[t].table->primaryKey) : QStringLiteral("rowid"); }

    bool holdsRecords(int t) const
    {
        sql::Statement stmt;
        const int rc = stmt.prepare(c_->db(), QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(table(t)));
        if (rc != SQLITE_OK || sqlite3_step(stmt) != SQLITE_ROW)
            c_->fail(rc, text("Cannot read table %1").arg(targets_[t].table->fileName));
        return sqlite3_column_int(stmt, 0) != 0;
    }

    // The records of table `i`, which held none, into it with its triggers off but for the
    // last ones: the name index filled once from the table (its trigger, a statement and
    // merging work a record, was most of the commit's time), the change log and the history
    // left to the triggers of those last records, which the change log keeps in the end
    // anyway. Only where every trigger of the table is one of ours, whose work for the
    // others is known: the history enters none for a load (`summarised`), and the change
    // log drops all but its newest entries. False, having done nothing, otherwise.
    bool bulkLoad(int i, bool summarised)
    {
        const schema::TableDef& def = *targets_[i].table;
        const qint64 tail = kChangeLogKept;
        const qint64 head = added_[i] - tail;
        if (head <= 0) return false;
        const QString log = changeLogTable();
        QStringList ours = find::sqliteIndexTriggers();
        ours << log + QStringLiteral("_insert") << log + QStringLiteral("_delete") << log + QStringLiteral("_update");
        if (summarised) ours << history::sqliteRecordTriggers();
        const QString schema = sql::quote(c_->schema(i));
        const QString what = text("Cannot store the records in table %1").arg(def.fileName);
        bool logged = false;
        {
            sql::Statement triggers;
            int rc
                = triggers.prepare(c_->db(),
                                   QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'trigger' AND tbl_name = ?1").arg(schema));
            if (rc != SQLITE_OK) c_->fail(rc, what);
            sql::bindText(triggers, 1, def.tableName());
            while ((rc = sqlite3_step(triggers)) == SQLITE_ROW) {
                const QString name = sql::text(triggers, 0);
                if (!ours.contains(name)) return false;
                logged = logged || name == log + QStringLiteral("_insert");
            }
            if (rc != SQLITE_DONE) c_->fail(rc, what);
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM temp.%3 ORDER BY %4 LIMIT %5")
                                   .arg(table(i), names(def), incoming(i), order(i));
        find::SqliteIndexLoad index(c_->db(), c_->schema(i), def);
        {
            const sql::TriggersOff off(c_->db());
            c_->exec(insert.arg(head), what);
            if (const int rc = index.fill(); rc != SQLITE_OK) c_->fail(rc, what);
        }
        // The log numbers its entries on from the newest: where the head's would have ended,
        // as if they had been written. That entry goes with the others at the prune.
        if (logged)
            c_->exec(QStringLiteral("INSERT INTO %1.%2 (seq, kind) SELECT ifnull(max(seq), 0) + %3, 0 FROM %1.%2")
                         .arg(schema, sql::quote(log))
                         .arg(head),
                     what);
        c_->exec(insert.arg(QStringLiteral("-1 OFFSET %1").arg(head)), what);
        if (const int rc = index.finish(); rc != SQLITE_OK) c_->fail(rc, what);
        return true;
    }

    QList<bulk::Target> targets_;
    QString directory_;
    QStringList paths_;
    std::unique_ptr<ExclusiveTransaction> c_;
    std::vector<std::unique_ptr<Staged>> staged_; // finalized before the connection closes
    std::vector<qint64> added_;                   // records per table, for the history
    int staging_ = 0;                             // records checked in the open batch
};

// --- the settings file -------------------------------------------------------------------

const char* const kCreateSettings
    = "CREATE TABLE IF NOT EXISTS \"tSetting\" (\"Key\" VARCHAR(20) NOT NULL PRIMARY KEY, \"Value\" VARCHAR(200) NOT NULL)";

QString settingsPath(const QString& alias) { return QDir(aliases::resolve(alias)).filePath(schema::settings().fileName); }

class SettingsConnection {
public:
    SettingsConnection(const QString& file, int flags) : file_(file), db_(file, flags | SQLITE_OPEN_NOMUTEX)
    {
        if (!db_.isOpen()) fail(pajak::text("cannot be opened"));
    }

    [[noreturn]] void fail(const QString& what) const
    {
        const QString detail = db_.db() ? sql::errmsg(db_) : QString();
        throw EDBEngineError(
            pajak::text("Settings file %1 %2%3").arg(file_, what, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }
    void exec(const char* statement, const QString& what)
    {
        if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) != SQLITE_OK) fail(what);
    }
    // Runs `statement` once for each of `rows` (its parameters); fails as "cannot be written".
    void each(const char* statement, const QList<QStringList>& rows)
    {
        sql::Statement st;
        if (st.prepare(db_, QString::fromUtf8(statement)) != SQLITE_OK) fail(pajak::text("cannot be written"));
        for (const QStringList& row : rows) {
            for (int i = 0; i < row.size(); ++i) sql::bindText(st, i + 1, row[i]);
            if (sqlite3_step(st) != SQLITE_DONE) fail(pajak::text("cannot be written"));
            sqlite3_reset(st);
        }
    }
    sqlite3* db() const { return db_; }

private:
    QString file_;
    TableFile db_;
};

} // namespace

std::unique_ptr<bulk::Reader> openReader(const QString& alias) { return std::make_unique<FileReader>(alias); }

std::unique_ptr<bulk::Writer> openWriter(const QString& alias, const QList<bulk::Target>& targets, const bulk::Told& made)
{
    return std::make_unique<FileWriter>(alias, targets, made);
}

bulk::StoredSettings readSettings(const QString& alias)
{
    const QString file = settingsPath(alias);
    bulk::StoredSettings result;
    result.where = pajak::text("file %1").arg(file);
    if (!QFileInfo::exists(file)) return result;
    SettingsConnection c(file, SQLITE_OPEN_READONLY);
    sql::Statement st;
    if (st.prepare(c.db(), QStringLiteral("SELECT \"Key\", \"Value\" FROM \"tSetting\"")) != SQLITE_OK) {
        // A file created but never given its table holds no settings.
        if (sql::errmsg(c.db()).startsWith(QLatin1String("no such table"))) return result;
        c.fail(pajak::text("cannot be read"));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) result.values.insert(sql::text(st, 0), sql::text(st, 1));
    if (rc != SQLITE_DONE) c.fail(pajak::text("cannot be read"));
    return result;
}

void writeSettings(const QString& alias, const QMap<QString, QString>& changes, const QStringList& removed)
{
    const QString file = settingsPath(alias);
    if (!QFileInfo::exists(file)) {
        // Created owner-only, as the tables are: the letterhead is the office's own.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw EDBEngineError(
                pajak::text("Settings file %1 cannot be created: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
    }
    SettingsConnection c(file, SQLITE_OPEN_READWRITE);
    c.exec("PRAGMA synchronous=FULL", pajak::text("cannot be written"));
    sql::Transaction t(c.db());
    if (t.begin() != SQLITE_OK) c.fail(pajak::text("cannot be written"));
    c.exec(kCreateSettings, pajak::text("cannot be written"));
    QList<QStringList> rows;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) rows.append({it.key(), it.value()});
    c.each("INSERT OR REPLACE INTO \"tSetting\" (\"Key\", \"Value\") VALUES (?, ?)", rows);
    rows.clear();
    for (const QString& key : removed) rows.append({key});
    c.each("DELETE FROM \"tSetting\" WHERE \"Key\" = ?", rows);
    if (t.commit() != SQLITE_OK) c.fail(pajak::text("cannot be written"));
}

} // namespace pajak::sqlite
