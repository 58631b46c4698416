#include "exchange/Import.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Field.h"
#include "exchange/OldFormat.h"
#include "data/PasswordHash.h"
#include "data/Rules.h"
#include "data/sqlite/Sqlite.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"
#include "data/Text.h"
#include "data/sqlite/Exclusive.h"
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

// A text from the old file as a message shows it: a character a field never holds (a
// newline, an escape, a direction override) as its code, so that the message stays one
// line, and one that a terminal shows as it is.
QString shown(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (refusedIn(QString(c)) == TextRefusal::None) out += c;
        else out += QStringLiteral("<U+%1>").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return out;
}

// The users' password: stored as a hash, as the views' password field stores it.
bool isPassword(const schema::TableDef& def, const schema::FieldDef& f)
{
    return def.fileName == schema::users().fileName && f.name == QLatin1String("Password");
}

// The key field's index in `def`.
int keyIndex(const schema::TableDef& def)
{
    for (int i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].name == def.primaryKey) return i;
    return -1;
}


// The checks every record passes before it is stored, on either kind of location: the field
// count, the register's rules (data/Rules.h), each field's own rule on characters, the widths; a clear-text password becomes its
// hash (an empty one stays empty). Names the record on refusal.
class RowCheck {
public:
    RowCheck(const schema::TableDef& def, QString origin) : def_(def), origin_(std::move(origin)), key_(keyIndex(def))
    {
        for (const schema::FieldDef& f : def.fields) rules_.push_back(std::make_unique<FieldRule>(f.name));
    }
    int key() const { return key_; }

    // Checks record number `n` and turns its password into the stored hash; throws on refusal.
    void operator()(QStringList& row, qint64 n) const
    {
        // Which record, for a message: built only when one is needed.
        const auto where = [&] {
            return key_ >= 0 ? QStringLiteral("%1, record %2 (%3 '%4')").arg(origin_).arg(n).arg(def_.primaryKey, shown(row.value(key_)))
                             : QStringLiteral("%1, record %2").arg(origin_).arg(n);
        };
        if (row.size() != def_.fields.size())
            throw EDBEngineError(pajak::text("%1: has %2 fields, table %3 has %4").arg(where()).arg(row.size()).arg(def_.fileName).arg(def_.fields.size()));
        for (int i = 0; i < def_.fields.size(); ++i) {
            try {
                rules_[std::size_t(i)]->checkText(row[i]);
            } catch (const Exception& e) {
                throw EDBEngineError(QStringLiteral("%1: %2").arg(where(), e.message()));
            }
        }
        // The register's rules, as the entry dialogs apply them: an NPWP in its printed form
        // is stored as its digits, and one that is no NPWP refuses the import.
        if (const std::optional<rules::Failure> failure = rules::normalise(def_, row))
            throw EDBEngineError(QStringLiteral("%1: %2").arg(where(), failure->message));
        for (int i = 0; i < def_.fields.size(); ++i) {
            const schema::FieldDef& f = def_.fields[i];
            const QString& text = row[i];
            const qsizetype length = characters(text);
            if (length > f.width)
                throw EDBEngineError(pajak::text("%1: Field '%2' is %3 characters long; in table %4 it holds %5")
                                         .arg(where(), f.name).arg(length).arg(def_.fileName).arg(f.width));
        }
        // Empty texts are stored as empty strings, as a view stores them.
        for (int i = 0; i < def_.fields.size(); ++i)
            if (isPassword(def_, def_.fields[i]) && !row[i].isEmpty()) row[i] = password::hash(row[i]);
    }

    [[noreturn]] void alreadyThere(const QString& keyText, qint64 n) const
    {
        throw EDBEngineError(pajak::text("%1 '%2' (%3, record %4) is already in table %5")
                                 .arg(def_.primaryKey, keyText, origin_).arg(n).arg(def_.fileName));
    }
    [[noreturn]] void twice(const QString& keyText, qint64 n) const
    {
        throw EDBEngineError(pajak::text("%1 '%2' is in %3 twice (the second time in record %4)")
                                 .arg(def_.primaryKey, keyText, origin_).arg(n));
    }

private:
    const schema::TableDef& def_;
    QString origin_;
    int key_;
    std::vector<std::unique_ptr<FieldRule>> rules_;
};

} // namespace

namespace {

QList<qint64> addToEmbedded(const QString& alias, const QList<Load>& loads, const Progress& progress)
{
    QList<qint64> stored;
    const QDir dir(aliases::resolve(alias));

    // One connection holds every table file of the location, taken for itself, the second
    // and later attached: one transaction then commits them all together, or none.
    QStringList paths;
    for (const Load& load : loads) paths << dir.filePath(load.table->fileName);
    sqlite::ExclusiveTransaction c(paths);
    QStringList schemas;
    for (int i = 0; i < loads.size(); ++i) {
        schemas << c.schema(i);
        // A larger page cache keeps the key index in memory while records arrive in any key
        // order; it is bounded, not per record.
        c.exec(QStringLiteral("PRAGMA %1.cache_size=-32768").arg(sql::quote(schemas.last())),
               text("Cannot set up table file %1").arg(paths[i]));
    }

    // First every record is checked and kept in a private table (SQLite's temporary file,
    // removed as soon as it is made, so that a kill leaves nothing): a record refused, a key
    // already there or given twice leaves the table files byte for byte as they were.
    for (int li = 0; li < loads.size(); ++li) {
        const schema::TableDef& def = *loads[li].table;
        RowSource& source = *loads[li].rows;
        const QString table = QStringLiteral("%1.%2").arg(sql::quote(schemas[li]), sql::quote(def.tableName()));
        const QString incoming = sql::quote(QStringLiteral("incoming%1").arg(li));
        QStringList names, params;
        for (int i = 0; i < def.fields.size(); ++i) {
            names << sql::quote(def.fields[i].name);
            params << QStringLiteral("?%1").arg(i + 1);
        }
        RowCheck check(def, source.origin());
        const QString key = sql::quote(def.primaryKey);
        c.exec(QStringLiteral("CREATE TEMP TABLE %1 (%2); CREATE UNIQUE INDEX temp.%3 ON %1 (%4)")
                   .arg(incoming, names.join(QStringLiteral(", ")), sql::quote(QStringLiteral("incoming%1_key").arg(li)), key),
               text("Cannot make a temporary table"));
        sql::Statement insert, look;
        int rc = insert.prepare(c.db(), QStringLiteral("INSERT INTO temp.%1 (%2) VALUES (%3)")
                                            .arg(incoming, names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
        if (rc != SQLITE_OK) c.fail(rc, text("Cannot make a temporary table"));
        rc = look.prepare(c.db(), QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1").arg(table, key));
        if (rc != SQLITE_OK) c.fail(rc, text("Cannot read table %1").arg(def.fileName));

        const qint64 total = source.count();
        QStringList row;
        qint64 n = 0;
        while (source.next(row)) {
            ++n;
            check(row, n);
            const QString keyText = row.value(check.key());
            {
                sql::ResetGuard guard(look);
                sql::bindText(look, 1, keyText);
                rc = sqlite3_step(look);
                if (rc == SQLITE_ROW) check.alreadyThere(keyText, n);
                if (rc != SQLITE_DONE) c.fail(rc, text("Cannot read table %1").arg(def.fileName));
            }
            sql::ResetGuard guard(insert);
            for (int i = 0; i < def.fields.size(); ++i) sql::bindText(insert, i + 1, row[i]);
            rc = sqlite3_step(insert);
            if (rc == SQLITE_CONSTRAINT_UNIQUE) check.twice(keyText, n);
            if (rc != SQLITE_DONE)
                c.fail(rc, text("Cannot keep %1, record %2 in a temporary table").arg(source.origin()).arg(n));
            if (progress && n % kProgressEvery == 0) progress(def, n, total);
        }
        if (progress) progress(def, n, total);
        stored << n;
    }

    // Then all of them go in at once, in one transaction over every file.
    c.begin();
    for (int li = 0; li < loads.size(); ++li) {
        const schema::TableDef& def = *loads[li].table;
        QStringList names;
        for (const schema::FieldDef& f : def.fields) names << sql::quote(f.name);
        c.exec(QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %3 FROM temp.%4 ORDER BY rowid")
                   .arg(sql::quote(schemas[li]), sql::quote(def.tableName()), names.join(QStringLiteral(", ")),
                        sql::quote(QStringLiteral("incoming%1").arg(li))),
               text("Cannot store the records in table %1").arg(def.fileName));
    }

    // Each record stored is in the tables' change logs; the views need only the latest
    // (and read the order again when they are further behind), so a large import does not
    // leave its every key in the file. A table without a log has nothing to keep short.
    for (const QString& schemaName : std::as_const(schemas))
        sqlite3_exec(c.db(), sqlite::changeLogPrune(schemaName).toUtf8().constData(), nullptr, nullptr, nullptr);

    c.commit();
    return stored;
}

// Rows go to the server with COPY, this many at a time, each under a savepoint; a batch the
// server refuses is stored again row by row to find the first record that is refused.
constexpr int kServerBatch = 20000;

QList<qint64> addToServer(const Alias& location, const QList<Load>& loads, const Progress& progress)
{
    QList<qint64> stored;
    pg::Connection c(location.location, pajak::text("the import"));
    // A lock another desk holds is waited for a while; the statements themselves may take long.
    c.setTimeouts(TTable::busyTimeout(), 0);
    pg::Transaction t(c);
    // A bulk load: the change log gets one "table loaded" entry for each COPY instead of one
    // for every record, and open lists read their order again.
    c.exec(QStringLiteral("SELECT set_config($1, 'on', true)"), {pg::schema::loadSetting()});

    for (const Load& load : loads) {
        const schema::TableDef& def = *load.table;
        RowSource& source = *load.rows;
        const QString table = pg::quote(def.tableName());
        // No desk stores into the table meanwhile (reading goes on): a key checked as free
        // stays free until the import commits.
        try {
            c.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table));
        } catch (const pg::ServerError& e) {
            if (e.connectionLost() || e.sqlState() != QLatin1String("55P03")) throw;
            throw EDBEngineError(pajak::text("Table %1 is locked by another user on %2; try again when their work is done")
                                     .arg(def.fileName, pg::describe(location.location)));
        }
        QStringList names;
        for (const schema::FieldDef& f : def.fields) names << pg::quote(f.name);
        const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, names.join(QStringLiteral(", ")));
        const auto statement = [&](int rows) {
            QStringList tuples;
            int p = 0;
            for (int r = 0; r < rows; ++r) {
                QStringList one;
                for (int i = 0; i < def.fields.size(); ++i) one << QStringLiteral("$%1").arg(++p);
                tuples << QLatin1Char('(') + one.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            return head + tuples.join(QStringLiteral(", "));
        };
        const QString one = statement(1);
        const QByteArray oneName = "import_one_" + def.tableName().toUtf8();
        const QString copy = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, names.join(QStringLiteral(", ")));

        RowCheck check(def, source.origin());
        const qint64 total = source.count();
        QList<QStringList> batch;
        qint64 n = 0;      // records read from the source
        qint64 first = 1;  // the number of the batch's first record

        const auto refused = [&](const pg::ServerError& e, const QString& what) -> void {
            if (e.sqlState() == QLatin1String("42501"))
                throw EDBEngineError(pajak::text("Permission denied: the role may not add records to table %1 on %2")
                                         .arg(def.tableName(), pg::describe(location.location)));
            // A desk in the middle of a store holds what the import waits for.
            if (e.sqlState() == QLatin1String("55P03"))
                throw EDBEngineError(pajak::text("Table %1 is locked by another user on %2; try again when their work is done")
                                         .arg(def.fileName, pg::describe(location.location)));
            throw EDBEngineError(pajak::text("Cannot store %1 into table %2: %3").arg(what, def.fileName, e.message()));
        };
        const auto flush = [&] {
            if (batch.isEmpty()) return;
            try {
                c.exec(QStringLiteral("SAVEPOINT \"import_batch\""));
                c.copyBegin(copy);
                for (const QStringList& row : batch) c.copyRow(row, def.fields.size());
                c.copyEnd();
                c.exec(QStringLiteral("RELEASE SAVEPOINT \"import_batch\""));
            } catch (const pg::ServerError& e) {
                if (e.connectionLost() || e.sqlState() != QLatin1String("23505"))
                    refused(e, QStringLiteral("%1, records %2 to %3").arg(source.origin()).arg(first).arg(first + batch.size() - 1));
                // Which record of the batch was it? The first one refused, row by row.
                c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT \"import_batch\""));
                for (int r = 0; r < batch.size(); ++r) {
                    try {
                        c.execPrepared(oneName, one, batch[r]);
                    } catch (const pg::ServerError& e1) {
                        if (e1.connectionLost() || e1.sqlState() != QLatin1String("23505"))
                            refused(e1, QStringLiteral("%1, record %2").arg(source.origin()).arg(first + r));
                        const QString keyText = batch[r].value(check.key());
                        // Was it there before the import, or is it the source's second record
                        // with that key? Looked at once the import's own records are gone.
                        c.rollback();
                        const bool before = c.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1").arg(table, pg::quote(def.primaryKey)),
                                                   {keyText})
                                                .rows()
                                            > 0;
                        if (before) check.alreadyThere(keyText, first + r);
                        check.twice(keyText, first + r);
                    }
                }
                throw;  // the batch was refused, yet each of its records is stored alone
            }
            first += batch.size();
            batch.clear();
        };

        QStringList row;
        while (source.next(row)) {
            ++n;
            check(row, n);
            batch << row;
            if (batch.size() == kServerBatch) flush();
            if (progress && n % kProgressEvery == 0) progress(def, n, total);
        }
        flush();
        if (progress) progress(def, n, total);
        stored << n;
    }
    t.commit();
    return stored;
}

} // namespace

QList<qint64> addRecords(const QString& alias, const QList<Load>& loads, const Progress& progress)
{
    if (loads.isEmpty()) return {};
    const Alias location = aliases::resolveAny(alias);
    // The same checks as start-up (alias, table, fields, types), on either kind of location.
    for (const Load& load : loads) checkTable(alias, *load.table);
    if (location.isServer()) return addToServer(location, loads, progress);
    return addToEmbedded(alias, loads, progress);
}

} // namespace pajak::bulk
