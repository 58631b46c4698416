#include "data/Import.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Field.h"
#include "data/OldFormat.h"
#include "data/PasswordHash.h"
#include "data/Sqlite.h"
#include "data/Table.h"
#include "data/sqlite/SqliteStore.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <memory>
#include <vector>

namespace pajak::bulk {

namespace {

constexpr qint64 kProgressEvery = 8192;

// A view with the table's own fields, opened and closed again: the same checks as start-up
// (alias, file, fields, types), and an old-format file named as such.
void checkTable(const QString& alias, const schema::TableDef& def)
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

// An SQLite URI for `path` that opens an existing file only, never creating one.
QByteArray uri(const QString& path)
{
    return "file:" + QUrl::toPercentEncoding(QDir::cleanPath(path), "/") + "?mode=rw";
}

// A field's own rule on the characters it holds, without a view: the import refuses what
// a store through a view would refuse, in the same words.
class FieldRule : public TStringField {
public:
    explicit FieldRule(const QString& fieldName) : TStringField(nullptr, QString(), fieldName, 0) {}
    using TField::checkText;
};

// Widths count characters (code points), as the views' cut does.
qsizetype characters(const QString& text)
{
    qsizetype n = text.size();
    for (const QChar c : text)
        if (c.isLowSurrogate()) --n;
    return n;
}

// The users' password: stored as a hash, as the views' password field stores it.
bool isPassword(const schema::TableDef& def, const schema::FieldDef& f)
{
    return def.fileName == schema::users().fileName && f.name == QLatin1String("Password");
}

class Connection {
public:
    ~Connection()
    {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    sqlite3* db() const { return db_; }
    void setInTransaction(bool v) { open_ = v; }

    void openMain(const QString& path)
    {
        const int rc = sqlite3_open_v2(uri(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) fail(rc, QStringLiteral("Cannot open table file %1").arg(path));
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, TTable::busyTimeout());
    }
    [[noreturn]] void fail(int rc, const QString& what) const
    {
        const QString msg = db_ ? sql::errmsg(db_) : QStringLiteral("out of memory");
        switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: throw EDBEngineError(what + QStringLiteral(": the table is locked by another program"));
        case SQLITE_FULL: throw EDBEngineError(what + QStringLiteral(": disk full"));
        default: throw EDBEngineError(QStringLiteral("%1: %2").arg(what, msg));
        }
    }
    void exec(const QString& text, const QString& what) const
    {
        const int rc = sqlite3_exec(db_, text.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(rc, what);
    }

private:
    sqlite3* db_ = nullptr;
    bool open_ = false;
};

// The key field's index in `def`.
int keyIndex(const schema::TableDef& def)
{
    for (int i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].name == def.primaryKey) return i;
    return -1;
}

} // namespace

QList<qint64> addRecords(const QString& alias, const QList<Load>& loads, const Progress& progress)
{
    QList<qint64> stored;
    if (loads.isEmpty()) return stored;
    const auto location = aliases::find(alias);
    if (location && location->driver.compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) != 0)
        throw EDBEngineError(QStringLiteral("Alias '%1' uses driver '%2'; storing records in bulk works on 'sqlite' locations only")
                                 .arg(alias, location->driver));
    for (const Load& load : loads) checkTable(alias, *load.table);
    const QDir dir(aliases::resolve(alias));

    // One connection holds every table file of the location, the second and later attached:
    // one transaction then covers them all.
    Connection c;
    QStringList schemas;
    for (int i = 0; i < loads.size(); ++i) {
        const QString path = dir.filePath(loads[i].table->fileName);
        const QString schemaName = QStringLiteral("t%1").arg(i);
        if (i == 0) {
            c.openMain(path);
            schemas << QStringLiteral("main");
        } else {
            sql::Statement attach;
            int rc = attach.prepare(c.db(), QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(sql::quote(schemaName)));
            if (rc == SQLITE_OK) {
                const QByteArray u = uri(path);
                sqlite3_bind_text(attach, 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                rc = sqlite3_step(attach);
            }
            if (rc != SQLITE_DONE) c.fail(rc, QStringLiteral("Cannot open table file %1").arg(path));
            schemas << schemaName;
        }
        // As the views store: crash-safe commits. A larger page cache keeps the key index
        // in memory while records arrive in any key order; it is bounded, not per record.
        c.exec(QStringLiteral("PRAGMA %1.synchronous=FULL; PRAGMA %1.cache_size=-32768").arg(sql::quote(schemas.last())),
               QStringLiteral("Cannot set up table file %1").arg(path));
    }

    c.exec(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("Cannot begin storing"));
    c.setInTransaction(true);

    for (int li = 0; li < loads.size(); ++li) {
        const schema::TableDef& def = *loads[li].table;
        RowSource& source = *loads[li].rows;
        const QString table = QStringLiteral("%1.%2").arg(sql::quote(schemas[li]), sql::quote(def.tableName()));
        QStringList names, params;
        for (int i = 0; i < def.fields.size(); ++i) {
            names << sql::quote(def.fields[i].name);
            params << QStringLiteral("?%1").arg(i + 1);
        }
        sql::Statement insert;
        int rc = insert.prepare(c.db(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                            .arg(table, names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
        if (rc != SQLITE_OK) c.fail(rc, QStringLiteral("Cannot store into table %1").arg(def.fileName));

        const int key = keyIndex(def);
        std::vector<std::unique_ptr<FieldRule>> rules;
        for (const schema::FieldDef& f : def.fields) rules.push_back(std::make_unique<FieldRule>(f.name));
        const qint64 total = source.count();
        QStringList row;
        qint64 n = 0;
        while (source.next(row)) {
            ++n;
            // Which record, for a message: built only when one is needed.
            const auto where = [&] {
                return key >= 0 ? QStringLiteral("%1, record %2 (%3 '%4')").arg(source.origin()).arg(n).arg(def.primaryKey, row.value(key))
                                : QStringLiteral("%1, record %2").arg(source.origin()).arg(n);
            };
            if (row.size() != def.fields.size())
                throw EDBEngineError(QStringLiteral("%1: has %2 fields, table %3 has %4").arg(where()).arg(row.size()).arg(def.fileName).arg(def.fields.size()));
            sql::ResetGuard guard(insert);
            for (int i = 0; i < def.fields.size(); ++i) {
                const schema::FieldDef& f = def.fields[i];
                const QString& text = row[i];
                try {
                    rules[std::size_t(i)]->checkText(text);
                } catch (const Exception& e) {
                    throw EDBEngineError(QStringLiteral("%1: %2").arg(where(), e.message()));
                }
                const qsizetype length = characters(text);
                if (length > f.width)
                    throw EDBEngineError(QStringLiteral("%1: Field '%2' is %3 characters long; in table %4 it holds %5")
                                             .arg(where(), f.name).arg(length).arg(def.fileName).arg(f.width));
                // Empty texts are stored as empty strings, as a view stores them.
                sql::bindText(insert, i + 1, isPassword(def, f) && !text.isEmpty() ? password::hash(text) : text);
            }
            rc = sqlite3_step(insert);
            if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE) {
                // Was it there before, or is this the source's second record with that key?
                const QString keyText = row.value(key);
                c.setInTransaction(false);
                sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
                sql::Statement look;
                bool before = false;
                if (look.prepare(c.db(), QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1").arg(table, sql::quote(def.primaryKey))) == SQLITE_OK) {
                    sql::bindText(look, 1, keyText);
                    before = sqlite3_step(look) == SQLITE_ROW;
                }
                if (before)
                    throw EDBEngineError(QStringLiteral("%1 '%2' (%3, record %4) is already in table %5")
                                             .arg(def.primaryKey, keyText, source.origin()).arg(n).arg(def.fileName));
                throw EDBEngineError(QStringLiteral("%1 '%2' is in %3 twice (the second time in record %4)")
                                         .arg(def.primaryKey, keyText, source.origin()).arg(n));
            }
            if (rc != SQLITE_DONE) c.fail(rc, QStringLiteral("Cannot store %1 into table %2").arg(where(), def.fileName));
            if (progress && n % kProgressEvery == 0) progress(def, n, total);
        }
        if (progress) progress(def, n, total);
        stored << n;
    }

    // Each record stored is in the tables' change logs; the views need only the latest
    // (and read the order again when they are further behind), so a large import does not
    // leave its every key in the file. A table without a log has nothing to keep short.
    for (const QString& schemaName : std::as_const(schemas))
        sqlite3_exec(c.db(), sqlite::changeLogPrune(schemaName).toUtf8().constData(), nullptr, nullptr, nullptr);

    const int rc = sqlite3_exec(c.db(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) c.fail(rc, QStringLiteral("Cannot store the records"));
    c.setInTransaction(false);
    return stored;
}

} // namespace pajak::bulk
