// `pajak-data copy FROM TO`: both tables from one alias to another, between table files and a
// server in either direction. The target must hold no record; what it lacks is made first as
// `pajak-data init` makes it (on a server in the copy's own transaction). Everything is written
// in one transaction there, so that the target afterwards holds either the whole register or
// nothing of it. The source is only read. Records pass the register's rules (data/Rules.h) on
// the way, as an import's do.

#include "CopyCommand.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "location/Init.h"
#include "location/Maintenance.h"
#include "data/Rules.h"
#include "data/Text.h"
#include "data/Schema.h"
#include "data/sqlite/Sqlite.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"
#include "data/Text.h"
#include "data/sqlite/Exclusive.h"
#include "data/sqlite/SqliteStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <memory>

using namespace pajak;

namespace {

constexpr int kBatch = 500;

using RowSink = std::function<void(const QStringList& row)>;

QStringList fieldNames(const schema::TableDef& def)
{
    QStringList names;
    for (const schema::FieldDef& f : def.fields) names << f.name;
    return names;
}

QString selectStatement(const schema::TableDef& def, const QString& table)
{
    QStringList cols;
    for (const QString& n : fieldNames(def)) cols << sql::quote(n);
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(cols.join(QStringLiteral(", ")), table, sql::quote(def.primaryKey));
}

class Source {
public:
    virtual ~Source() = default;
    virtual qint64 count(const schema::TableDef& def) = 0;
    virtual void read(const schema::TableDef& def, const RowSink& sink) = 0;
};

class Target {
public:
    virtual ~Target() = default;
    // Begins the one transaction and refuses a target holding records.
    virtual void begin() = 0;
    virtual void write(const schema::TableDef& def, const QList<QStringList>& rows) = 0;
    virtual void commit() = 0;
};

// --- table files ---------------------------------------------------------------------------

class SqliteDb {
public:
    SqliteDb(const QString& path, bool write) : path_(path)
    {
        if (!QFileInfo(path).isFile())
            throw EDBEngineError(text("Table file %1 not found (see where each alias points with: pajak-data alias list)").arg(path));
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                                       write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) fail(pajak::text("Cannot open table file %1").arg(path));
        sqlite3_busy_timeout(db_, 5000);
    }
    ~SqliteDb() { sqlite3_close_v2(db_); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    sqlite3* get() const { return db_; }
    [[noreturn]] void fail(const QString& what) const
    {
        throw EDBEngineError(QStringLiteral("%1: %2").arg(what, db_ ? sql::errmsg(db_) : pajak::text("out of memory")));
    }
    const QString& path() const { return path_; }

private:
    QString path_;
    sqlite3* db_ = nullptr;
};

class SqliteSource : public Source {
public:
    explicit SqliteSource(QString dir) : dir_(std::move(dir)) {}
    qint64 count(const schema::TableDef& def) override
    {
        SqliteDb db(QDir(dir_).filePath(def.fileName), false);
        sql::Statement stmt;
        if (stmt.prepare(db.get(), QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(def.tableName()))) != SQLITE_OK
            || sqlite3_step(stmt) != SQLITE_ROW)
            db.fail(pajak::text("Cannot read %1").arg(def.fileName));
        return sqlite3_column_int64(stmt, 0);
    }
    void read(const schema::TableDef& def, const RowSink& sink) override
    {
        const QString path = QDir(dir_).filePath(def.fileName);
        SqliteDb db(path, false);
        sql::Statement stmt;
        if (stmt.prepare(db.get(), selectStatement(def, sql::quote(def.tableName()))) != SQLITE_OK)
            db.fail(pajak::text("Cannot read %1").arg(path));
        int rc;
        QStringList row;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            row.clear();
            for (int i = 0; i < def.fields.size(); ++i) row << sql::text(stmt, i);
            sink(row);
        }
        if (rc != SQLITE_DONE) db.fail(pajak::text("Cannot read %1").arg(path));
    }

private:
    QString dir_;
};

// Both table files through one connection (the second attached), taken for the copy alone:
// one transaction commits both together, and a failure, a kill or a power cut leaves both
// as they were.
class SqliteTarget : public Target {
public:
    explicit SqliteTarget(QString dir) : dir_(std::move(dir))
    {
        QStringList paths;
        for (const schema::TableDef& def : schema::all()) {
            const QString path = QDir(dir_).filePath(def.fileName);
            if (!QFileInfo(path).isFile())
                throw EDBEngineError(text("Table file %1 not found (see where each alias points with: pajak-data alias list)").arg(path));
            paths << path;
        }
        db_ = std::make_unique<sqlite::ExclusiveTransaction>(paths);
    }
    void begin() override
    {
        // Looked at before anything is written: a refused copy leaves the files as they were.
        for (const schema::TableDef& def : schema::all()) {
            sql::Statement stmt;
            const int rc = stmt.prepare(db_->db(), QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(table(def)));
            if (rc != SQLITE_OK || sqlite3_step(stmt) != SQLITE_ROW) db_->fail(rc, pajak::text("Cannot read %1").arg(def.fileName));
            if (sqlite3_column_int(stmt, 0) != 0)
                throw EDBEngineError(pajak::text("The target already holds records in %1; copy only into an empty location")
                                         .arg(QDir(dir_).filePath(def.fileName)));
        }
        db_->begin();
    }
    void write(const schema::TableDef& def, const QList<QStringList>& rows) override
    {
        QStringList cols, params;
        for (int i = 0; i < def.fields.size(); ++i) {
            cols << sql::quote(def.fields[i].name);
            params << QStringLiteral("?%1").arg(i + 1);
        }
        sql::Statement stmt;
        int rc = stmt.prepare(db_->db(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(table(def), cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
        if (rc != SQLITE_OK) db_->fail(rc, pajak::text("Cannot write %1").arg(def.fileName));
        for (const QStringList& row : rows) {
            for (int i = 0; i < row.size(); ++i) sql::bindText(stmt, i + 1, row[i]);
            rc = sqlite3_step(stmt);
            if (rc != SQLITE_DONE) {
                if ((rc & 0xff) == SQLITE_CONSTRAINT)
                    throw EDBEngineError(pajak::text("Key violation: a record with %1 '%2' is in the source twice (%3); nothing was copied")
                                             .arg(def.primaryKey, row.value(int(fieldNames(def).indexOf(def.primaryKey))), def.fileName));
                db_->fail(rc, pajak::text("Cannot write %1").arg(def.fileName));
            }
            sqlite3_reset(stmt);
        }
    }
    void commit() override
    {
        // Every record copied is in the tables' change logs; the views need the latest only.
        for (int i = 0; i < schema::all().size(); ++i) {
            const QByteArray prune = sqlite::changeLogPrune(db_->schema(i)).toUtf8();
            sqlite3_exec(db_->db(), prune.constData(), nullptr, nullptr, nullptr);  // a table without a log has none to keep short
        }
        db_->commit();
    }

private:
    QString table(const schema::TableDef& def) const
    {
        const QList<schema::TableDef> defs = schema::all();
        int at = 0;
        while (at < defs.size() && defs[at].fileName != def.fileName) ++at;
        return sql::quote(db_->schema(at)) + QLatin1Char('.') + sql::quote(def.tableName());
    }
    QString dir_;
    std::unique_ptr<sqlite::ExclusiveTransaction> db_;
};

// --- a server ------------------------------------------------------------------------------

class ServerSource : public Source {
public:
    explicit ServerSource(const QString& uri) : c_(uri, pajak::text("the copy's source"))
    {
        c_.setTimeouts(5000, 0);
        // One snapshot for both tables: the copy is of one moment of the register.
        c_.begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    ~ServerSource() override { c_.rollback(); }
    qint64 count(const schema::TableDef& def) override
    {
        return c_.exec(QStringLiteral("SELECT count(*) FROM %1").arg(pg::quote(def.tableName()))).text(0, 0).toLongLong();
    }
    void read(const schema::TableDef& def, const RowSink& sink) override
    {
        c_.exec(QStringLiteral("DECLARE \"copy_rows\" NO SCROLL CURSOR FOR ") + selectStatement(def, pg::quote(def.tableName())));
        while (true) {
            const pg::Result r = c_.exec(QStringLiteral("FETCH 5000 FROM \"copy_rows\""));
            if (r.rows() == 0) break;
            QStringList row;
            for (int i = 0; i < r.rows(); ++i) {
                row.clear();
                for (int j = 0; j < r.columns(); ++j) row << r.text(i, j);
                sink(row);
            }
        }
        c_.exec(QStringLiteral("CLOSE \"copy_rows\""));
    }

private:
    pg::Connection c_;
};

class ServerTarget : public Target {
public:
    explicit ServerTarget(const QString& uri) : c_(uri, pajak::text("the copy's target")) { c_.setTimeouts(5000, 0); }
    ~ServerTarget() override { c_.rollback(); }
    void begin() override
    {
        c_.begin();
        // A server without the tables gets them as init makes them, in this transaction: a
        // copy that fails leaves the server as it was.
        bool missing = false;
        for (const schema::TableDef& def : schema::all())
            missing = missing || !pg::schema::tableExists(c_, def.tableName());
        if (missing)
            pg::schema::createMissing(c_, &made_);
        for (const schema::TableDef& def : schema::all()) {
            try {
                // No desk stores meanwhile; reading goes on.
                c_.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(pg::quote(def.tableName())));
            } catch (const pg::ServerError& e) {
                if (e.sqlState() == QLatin1String("42P01"))
                    throw EDBEngineError(text("Table %1 not found on %2").arg(def.tableName(), pg::describe(c_.uri())));
                throw;
            }
            if (c_.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(pg::quote(def.tableName()))).text(0, 0) == QLatin1String("t"))
                throw EDBEngineError(pajak::text("The target already holds records in table %1 on %2; copy only into an empty location")
                                         .arg(def.tableName(), pg::describe(c_.uri())));
        }
    }
    // Each table goes in with one COPY, its rows not logged one by one: the log gets one
    // "table loaded" entry, and open lists read the order again.
    void write(const schema::TableDef& def, const QList<QStringList>& rows) override
    {
        if (rows.isEmpty()) return;
        try {
            if (loading_ != &def) {
                endLoad();
                c_.exec(QStringLiteral("SELECT set_config($1, 'on', true)"), {pg::schema::loadSetting()});
                QStringList names;
                for (const schema::FieldDef& f : def.fields) names << pg::quote(f.name);
                c_.copyBegin(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(pg::quote(def.tableName()), names.join(QStringLiteral(", "))));
                loading_ = &def;
            }
            for (const QStringList& row : rows) c_.copyRow(row, def.fields.size());
        } catch (const pg::ServerError& e) {
            refused(def, e);
        }
    }
    void commit() override
    {
        endLoad();
        c_.commit();
        // Told once they are there.
        for (const QString& line : made_) std::printf("%s\n", line.toLocal8Bit().constData());
    }

private:
    // The server checks the rows as they come and answers for them all here.
    void endLoad()
    {
        if (!loading_) return;
        const schema::TableDef& def = *loading_;
        loading_ = nullptr;
        try {
            c_.copyEnd();
        } catch (const pg::ServerError& e) {
            refused(def, e);
        }
    }
    [[noreturn]] void refused(const schema::TableDef& def, const pg::ServerError& e)
    {
        if (e.sqlState() == QLatin1String("23505"))
            throw EDBEngineError(pajak::text("Key violation: the source holds a %1 twice (table %2); nothing was copied")
                                     .arg(def.primaryKey, def.tableName()));
        if (e.sqlState() == QLatin1String("22001"))
            throw EDBEngineError(pajak::text("A value in table %1 is wider than its field on the server (%2); nothing was copied")
                                     .arg(def.tableName(), e.message()));
        if (e.sqlState() == QLatin1String("42501"))
            throw EDBEngineError(pajak::text("Permission denied: the role may not add records to table %1 on %2; nothing was copied")
                                     .arg(def.tableName(), pg::describe(c_.uri())));
        throw e;
    }

    pg::Connection c_;
    const schema::TableDef* loading_ = nullptr;  // the table a COPY is open for
    QStringList made_;
};

std::unique_ptr<Source> sourceOf(const Alias& a)
{
    if (a.isServer()) return std::make_unique<ServerSource>(a.location);
    return std::make_unique<SqliteSource>(a.location);
}

std::unique_ptr<Target> targetOf(const Alias& a)
{
    if (a.isServer()) return std::make_unique<ServerTarget>(a.location);
    return std::make_unique<SqliteTarget>(a.location);
}

QString where(const Alias& a) { return a.isServer() ? pg::describe(a.location) : a.location; }

} // namespace

int copyCommand(const QStringList& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "pajak-data: %s\n", pajak::text("copy needs: copy FROM TO (two aliases)").toLocal8Bit().constData());
        return 2;
    }
    const Alias from = aliases::resolveAny(args[0]);
    const Alias to = aliases::resolveAny(args[1]);
    // Whatever a killed copy left in either location (ZR's was looked at already).
    for (const QString& name : args) maintenance::removeLeftovers(name);
    if (from.isServer() == to.isServer() && from.location == to.location)
        throw EDBEngineError(pajak::text("Aliases %1 and %2 are the same location; nothing to copy").arg(from.name, to.name));

    auto source = sourceOf(from);
    // A directory without the table files gets them as init makes them (a file cannot be
    // made inside a transaction; an empty table file left by a failed copy is what init
    // would have left).
    bool unmade = !to.isServer() && !QFileInfo(to.location).isDir();
    for (const schema::TableDef& def : schema::all())
        unmade = unmade || (!to.isServer() && !QFileInfo::exists(QDir(to.location).filePath(def.fileName)));
    if (unmade)
        init::embedded(to.name, QString(), [](const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); });
    auto target = targetOf(to);
    target->begin();
    QElapsedTimer progress;
    progress.start();
    for (const schema::TableDef& def : schema::all()) {
        const qint64 total = source->count(def);
        qint64 done = 0;
        QList<QStringList> batch;
        batch.reserve(kBatch);
        const int key = int(fieldNames(def).indexOf(def.primaryKey));
        source->read(def, [&](const QStringList& read) {
            // The register's rules, as import applies them: a record stored before them (or by
            // another program) that fails refuses the copy, naming it.
            QStringList row = read;
            if (const std::optional<rules::Failure> failure = rules::normalise(def, row))
                throw EDBEngineError(text("%1, record with %2 '%3': %4; nothing was copied")
                                         .arg(def.fileName, def.primaryKey, read.value(key), failure->message));
            batch.append(row);
            if (batch.size() < kBatch) return;
            target->write(def, batch);
            done += batch.size();
            batch.clear();
            if (progress.elapsed() > 1000) {
                const QString line = pajak::text("%1: %2 of %3 records").arg(def.tableName()).arg(done).arg(total);
                std::fprintf(stderr, "pajak-data: %s\n", line.toLocal8Bit().constData());
                progress.restart();
            }
        });
        target->write(def, batch);
        done += batch.size();
        std::printf("%s\n", pajak::text("%1: %2 records to copy").arg(def.tableName()).arg(done).toLocal8Bit().constData());
    }
    target->commit();
    const QString copied = pajak::text("Copied both tables from %1 (%2) to %3 (%4)").arg(from.name, where(from), to.name, where(to));
    std::printf("%s\n", copied.toLocal8Bit().constData());
    return 0;
}
