#include "data/Maintenance.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Sqlite.h"
#include "data/Table.h"

#include <QDir>
#include <QFile>

namespace pajak::maintenance {

namespace {

// A read-only connection for looking; WAL files stay readable while a view stores.
class ReadConnection {
public:
    explicit ReadConnection(const QString& path)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = db_ ? sql::errmsg(db_) : QStringLiteral("out of memory");
            sqlite3_close_v2(db_);
            throw EDBEngineError(QStringLiteral("Cannot open table file %1: %2").arg(path, msg));
        }
        sqlite3_busy_timeout(db_, TTable::busyTimeout());
    }
    ~ReadConnection() { sqlite3_close_v2(db_); }
    ReadConnection(const ReadConnection&) = delete;
    ReadConnection& operator=(const ReadConnection&) = delete;
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

// Opens `fileName` of `alias` as a view with the given fields would; raises what Open raises.
static void openAsView(const QString& alias, const schema::TableDef& def)
{
    TTable view(nullptr, def.tableName());
    for (const schema::FieldDef& f : def.fields) {
        QString name = def.tableName() + f.name;
        new TStringField(&view, name.remove(QLatin1Char(' ')), f.name, f.width);
    }
    view.setDatabaseName(alias);
    view.setTableName(def.fileName);
    view.Open();
}

TableReport check(const QString& alias, const schema::TableDef& def)
{
    TableReport report;
    report.fileName = def.fileName;
    QString path;
    try {
        openAsView(alias, def);
        path = QDir(aliases::resolve(alias)).filePath(def.fileName);
    } catch (const Exception& e) {
        report.problems << e.message();
        return report;
    }

    try {
        ReadConnection db(path);
        sql::Statement stmt;
        int rc = stmt.prepare(db.get(), QStringLiteral("SELECT type FROM sqlite_master WHERE lower(name) = lower(?1)"));
        if (rc == SQLITE_OK) {
            sql::bindText(stmt, 1, def.tableName());
            rc = sqlite3_step(stmt);
        }
        if ((rc & 0xff) == SQLITE_NOTADB) {
            report.problems << QStringLiteral("File %1 is not a table file: it is not an SQLite database").arg(path);
            return report;
        }
        if (rc == SQLITE_DONE || (rc == SQLITE_ROW && sql::text(stmt, 0) != QLatin1String("table"))) {
            report.problems << QStringLiteral("File %1 is not a table file: it holds no table named '%2'").arg(path, def.tableName());
            return report;
        }
        if (rc != SQLITE_ROW) {
            report.problems << QStringLiteral("Cannot read table file %1: %2").arg(path, sql::errmsg(db.get()));
            return report;
        }

        rc = stmt.prepare(db.get(), QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
        sql::bindText(stmt, 1, def.tableName());
        QStringList names, keys;
        QStringList types;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            names << sql::text(stmt, 0);
            types << sql::text(stmt, 1);
            if (sqlite3_column_int(stmt, 2) > 0) keys << sql::text(stmt, 0);
        }
        const QString prefix = def.fileName + QStringLiteral(": ");
        if (names.size() != def.fields.size())
            report.problems << prefix + QStringLiteral("has %1 fields, expected %2").arg(names.size()).arg(def.fields.size());
        for (int i = 0; i < def.fields.size(); ++i) {
            const schema::FieldDef& f = def.fields[i];
            if (i >= names.size()) {
                report.problems << prefix + QStringLiteral("field '%1' is missing").arg(f.name);
                continue;
            }
            if (names[i] != f.name) {
                report.problems << prefix + QStringLiteral("field %1 is '%2', expected '%3'").arg(i + 1).arg(names[i], f.name);
                continue;
            }
            const QString type = sql::typeName(types[i]);
            if (type != QLatin1String("String"))
                report.problems << prefix + QStringLiteral("field '%1' is of type %2, expected String").arg(f.name, type);
            else if (f.olderWidth > 0 && sql::declaredWidth(types[i]) == f.olderWidth)
                report.notes << prefix + QStringLiteral("field '%1' is %2 wide, the older width; widen it to %3 with: pajak-data upgrade")
                                             .arg(f.name).arg(f.olderWidth).arg(f.width);
            else if (sql::declaredWidth(types[i]) != f.width)
                report.problems << prefix + QStringLiteral("field '%1' has width %2, expected %3")
                                                .arg(f.name).arg(sql::declaredWidth(types[i])).arg(f.width);
        }
        if (keys != QStringList{def.primaryKey})
            report.problems << prefix + QStringLiteral("primary key is (%1), expected (%2)")
                                            .arg(keys.join(QStringLiteral(", ")), def.primaryKey);

        rc = stmt.prepare(db.get(), QStringLiteral("PRAGMA integrity_check"));
        QStringList damage;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const QString line = sql::text(stmt, 0);
            if (line != QLatin1String("ok")) damage << line;
        }
        if (rc != SQLITE_DONE) damage << sql::errmsg(db.get());
        if (!damage.isEmpty())
            report.problems << prefix + QStringLiteral("integrity check failed: %1").arg(damage.mid(0, 3).join(QStringLiteral("; ")));

        rc = stmt.prepare(db.get(), QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(def.tableName())));
        if (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) report.records = sqlite3_column_int64(stmt, 0);
        else report.problems << prefix + QStringLiteral("cannot count the records: %1").arg(sql::errmsg(db.get()));
    } catch (const Exception& e) {
        report.problems << e.message();
    }
    return report;
}

std::optional<QString> storedPassword(const QString& alias, const QString& username)
{
    const schema::TableDef& def = schema::users();
    openAsView(alias, def);
    const QString path = QDir(aliases::resolve(alias)).filePath(def.fileName);
    ReadConnection db(path);
    sql::Statement stmt;
    int rc = stmt.prepare(db.get(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                        .arg(sql::quote(QStringLiteral("Password")), sql::quote(def.tableName()),
                                             sql::quote(QStringLiteral("Username"))));
    if (rc != SQLITE_OK)
        throw EDBEngineError(QStringLiteral("Cannot read table file %1: %2").arg(path, sql::errmsg(db.get())));
    sql::bindText(stmt, 1, username);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return sql::text(stmt, 0);
    if (rc == SQLITE_DONE) return std::nullopt;
    throw EDBEngineError(QStringLiteral("Cannot read table file %1: %2").arg(path, sql::errmsg(db.get())));
}

} // namespace pajak::maintenance
