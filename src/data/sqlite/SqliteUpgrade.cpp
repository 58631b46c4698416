#include "data/Exception.h"
#include "data/Rules.h"
#include "data/Session.h"
#include "data/Text.h"
#include "data/sqlite/Exclusive.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/SqliteFind.h"
#include "data/sqlite/SqliteHistory.h"
#include "data/sqlite/SqliteUpkeep.h"
#include "data/sqlite/TableFile.h"

#include <QDir>
#include <QFileInfo>

namespace pajak::sqlite {

namespace {

class Connection {
public:
    explicit Connection(const QString& path) : path_(path), db_(path, SQLITE_OPEN_READWRITE)
    {
        if (!db_.isOpen()) fail(pajak::text("cannot open it"));
    }

    [[noreturn]] void fail(const QString& what) const
    {
        const QString msg = db_.error();
        throw EDBEngineError(pajak::text("Cannot upgrade table file %1: %2 (%3)").arg(path_, what, msg));
    }

    sqlite3* handle() const { return db_.db(); }

    void check(int rc, const QString& text) const
    {
        if (rc != SQLITE_OK) fail(pajak::text("'%1' failed").arg(text.left(60)));
    }

    void exec(const QString& text) { check(db_.exec(text), text); }

    QList<QStringList> rows(const QString& text, const QString& bound = QString())
    {
        sql::Statement stmt;
        if (stmt.prepare(db_, text) != SQLITE_OK) fail(pajak::text("cannot read its structure"));
        if (!bound.isNull()) sql::bindText(stmt, 1, bound);
        QList<QStringList> out;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) row << sql::text(stmt, i);
            out << row;
        }
        if (rc != SQLITE_DONE) fail(pajak::text("cannot read it"));
        return out;
    }

private:
    QString path_;
    TableFile db_;
};

// Rebuilds `def`'s table when some field still has its older width; returns what it did.
QString widenTable(const QString& directory, const schema::TableDef& def)
{
    const QString path = QDir(directory).filePath(def.fileName);
    if (!QFileInfo(path).isFile()) throw EDBEngineError(pajak::text("Table file %1 not found in %2").arg(def.fileName, directory));
    Connection db(path);
    sql::Transaction transaction(db.handle()); // ends before the connection closes
    db.check(transaction.begin(), QStringLiteral("BEGIN IMMEDIATE"));

    const QString table = def.tableName();
    const QList<QStringList> columns = db.rows(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"), table);
    if (columns.size() != def.fields.size())
        db.fail(pajak::text("it has %1 fields, expected %2; run pajak-data check").arg(columns.size()).arg(def.fields.size()));
    QStringList widened;
    for (int i = 0; i < def.fields.size(); ++i) {
        const schema::FieldDef& f = def.fields[i];
        if (columns[i][0] != f.name)
            db.fail(pajak::text("field %1 is '%2', expected '%3'; run pajak-data check").arg(i + 1).arg(columns[i][0], f.name));
        const int width = sql::declaredWidth(columns[i][1]);
        if (width == f.width) continue;
        if (f.olderWidth == 0 || width != f.olderWidth)
            db.fail(pajak::text("field '%1' has width %2, which no upgrade knows").arg(f.name).arg(width));
        widened << pajak::text("'%1' from %2 to %3").arg(f.name).arg(width).arg(f.width);
    }
    if (widened.isEmpty()) return pajak::text("%1: already current, not changed").arg(def.fileName);

    // SQLite cannot change a column's declared type in place: build the table anew under
    // another name, copy the records with their rowids (so that anything holding a rowid
    // still finds its record), then put it in the old one's place with its indexes and
    // triggers. All in the one transaction.
    const QList<QStringList> dependents
        = db.rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND type IN ('index', 'trigger') AND sql IS NOT NULL"),
                  table);
    const QString fresh = table + QStringLiteral("_widened");
    // Never ours from an earlier run (the transaction leaves nothing behind), so not ours to drop.
    if (!db.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE lower(name) = lower(?1)"), fresh).isEmpty())
        db.fail(pajak::text("it already holds a table named '%1'").arg(fresh));
    db.exec(schema::createStatement(def, fresh));
    QStringList names;
    for (const schema::FieldDef& f : def.fields) names << sql::quote(f.name);
    const QString cols = names.join(QStringLiteral(", "));
    db.exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3").arg(sql::quote(fresh), cols, sql::quote(table)));
    const QString before = db.rows(QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(table))).value(0).value(0);
    const QString after = db.rows(QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(fresh))).value(0).value(0);
    // Defensive: one INSERT ... SELECT in this same transaction copies every row or fails as a
    // whole, so the counts differ only if the engine itself went wrong; the table is dropped
    // next, and a copy short of a record must never take its place.
    if (before != after) db.fail(pajak::text("the copy holds %1 records, the table %2").arg(after, before));
    db.exec(QStringLiteral("DROP TABLE %1").arg(sql::quote(table)));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sql::quote(fresh), sql::quote(table)));
    for (const QStringList& d : dependents) db.exec(d.value(0));
    // Rebuilt without a row's trigger firing: the history says so in one entry.
    if (history::sqliteHas(db.handle())) {
        history::Writer writer(db.handle());
        const QString what = pajak::text("upgrade: widened %1").arg(widened.join(QStringLiteral(", ")));
        db.check(writer.enter(session::who(), true), QStringLiteral("history"));
        db.check(writer.summary(table, what, before.toLongLong()), QStringLiteral("history"));
        db.check(writer.seal(), QStringLiteral("history"));
    }
    const QList<QStringList> integrity = db.rows(QStringLiteral("PRAGMA integrity_check"));
    if (integrity.size() != 1 || integrity[0].value(0) != QLatin1String("ok"))
        db.fail(pajak::text("the rebuilt table fails its integrity check"));
    db.check(transaction.commit(), QStringLiteral("COMMIT"));
    return pajak::text("%1: widened %2, %3 records kept").arg(def.fileName, widened.join(QStringLiteral(", ")), before);
}

} // namespace

QStringList widen(const QString& directory, const Widths& widths)
{
    QStringList done;
    // At the location's own widths: a wide location's names are current at theirs.
    for (const schema::TableDef& def : schema::all()) done << widenTable(directory, rules::withWidths(def, widths));
    return done;
}

namespace {

// One table's declaration and what `upgrade --wide` changes in it.
struct Declaration {
    QString table;
    QString sql;         // the CREATE TABLE statement as stored
    QStringList widened; // "'Nama' from 15 to 40"
};

// The first column of the first row of `statement` with `bound` as its parameters.
QString oneText(const ExclusiveTransaction& tx, const QString& statement, const QStringList& bound)
{
    sql::Statement st;
    int rc = st.prepare(tx.db(), statement);
    if (rc != SQLITE_OK) tx.fail(rc, statement.left(60));
    for (int i = 0; i < bound.size(); ++i) sql::bindText(st, i + 1, bound[i]);
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return sql::text(st, 0);
    if (rc != SQLITE_DONE) tx.fail(rc, statement.left(60));
    return {};
}

const QString kDeclaredType = QStringLiteral("SELECT type FROM pragma_table_info(?1, ?2) WHERE name = ?3");

} // namespace

QStringList widenTo(const QString& directory, const Widths& widths, const upkeep::Progress& progress)
{
    const QList<schema::TableDef> defs = schema::all();
    QStringList paths;
    for (const schema::TableDef& def : defs) {
        const QString path = QDir(directory).filePath(def.fileName);
        if (!QFileInfo(path).isFile()) throw EDBEngineError(pajak::text("Table file %1 not found in %2").arg(def.fileName, directory));
        paths << path;
    }
    // Both files in one transaction, taken for itself: a kill or a full disk leaves both as
    // they were. SQLite keeps a column's declared type as text beside the records, which a
    // wider VARCHAR does not change: only the declaration is written, not a record.
    ExclusiveTransaction tx(paths);
    QList<Declaration> changes;
    for (int i = 0; i < defs.size(); ++i) {
        const schema::TableDef& def = defs[i];
        const QString schemaName = sql::quote(tx.schema(i));
        Declaration d{def.tableName(),
                      oneText(tx, QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(schemaName),
                              {def.tableName()}),
                      {}};
        if (d.sql.isEmpty()) throw EDBEngineError(pajak::text("Table file %1 holds no table %2").arg(def.fileName, def.tableName()));
        for (const schema::FieldDef& f : def.fields) {
            const int wanted = widths.of(f.name);
            if (wanted <= 0 || f.name == QLatin1String("Password")) continue;
            const QString type = oneText(tx, kDeclaredType, {def.tableName(), tx.schema(i), f.name});
            const int declared = sql::declaredWidth(type);
            if (type.isEmpty() || declared <= 0)
                throw EDBEngineError(pajak::text("Cannot widen table file %1: field '%2' declares no width; run pajak-data check").arg(def.fileName, f.name));
            if (declared >= wanted) continue;
            const QString before = sql::quote(f.name) + QLatin1Char(' ') + type;
            if (d.sql.count(before) != 1)
                throw EDBEngineError(pajak::text("Cannot widen table file %1: the declaration of field '%2' is not the program's; run pajak-data check")
                                         .arg(def.fileName, f.name));
            d.sql.replace(before, sql::quote(f.name) + QStringLiteral(" VARCHAR(%1)").arg(wanted));
            d.widened << pajak::text("'%1' from %2 to %3").arg(f.name).arg(declared).arg(wanted);
        }
        changes << d;
    }
    QStringList done;
    bool any = false;
    for (const Declaration& d : changes) any = any || !d.widened.isEmpty();
    if (!any) {
        for (const schema::TableDef& def : defs) done << pajak::text("%1: wide already, not changed").arg(def.fileName);
        return done;
    }
    tx.begin();
    tx.exec(QStringLiteral("PRAGMA writable_schema = ON"), pajak::text("Cannot widen the tables"));
    for (int i = 0; i < changes.size(); ++i) {
        const Declaration& d = changes[i];
        if (d.widened.isEmpty()) continue;
        const QString schemaName = sql::quote(tx.schema(i));
        sql::Statement update;
        int rc = update.prepare(tx.db(), QStringLiteral("UPDATE %1.sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2").arg(schemaName));
        if (rc == SQLITE_OK) {
            sql::bindText(update, 1, d.sql);
            sql::bindText(update, 2, d.table);
            rc = sqlite3_step(update);
        }
        if (rc != SQLITE_DONE) tx.fail(rc, pajak::text("Cannot widen table file %1").arg(defs[i].fileName));
        // Every connection reads the declarations anew at its next statement.
        const QString version = oneText(tx, QStringLiteral("PRAGMA %1.schema_version").arg(schemaName), {});
        tx.exec(QStringLiteral("PRAGMA %1.schema_version = %2").arg(schemaName).arg(version.toLongLong() + 1),
                pajak::text("Cannot widen table file %1").arg(defs[i].fileName));
    }
    tx.exec(QStringLiteral("PRAGMA writable_schema = OFF"), pajak::text("Cannot widen the tables"));
    // The new declarations are read back before the commit: each field as wide as asked.
    for (int i = 0; i < defs.size(); ++i)
        for (const schema::FieldDef& f : defs[i].fields) {
            const int wanted = widths.of(f.name);
            if (wanted <= 0 || f.name == QLatin1String("Password")) continue;
            const QString type = oneText(tx, kDeclaredType, {defs[i].tableName(), tx.schema(i), f.name});
            if (sql::declaredWidth(type) < wanted)
                throw EDBEngineError(pajak::text("Cannot widen table file %1: field '%2' reads back as %3").arg(defs[i].fileName, f.name, type));
        }
    tx.commit();
    for (int i = 0; i < changes.size(); ++i) {
        if (progress) progress(defs[i].fileName, 1, 1);
        done << (changes[i].widened.isEmpty() ? pajak::text("%1: wide already, not changed").arg(defs[i].fileName)
                                              : pajak::text("%1: widened %2; every record kept as it was")
                                                    .arg(defs[i].fileName, changes[i].widened.join(QStringLiteral(", "))));
    }
    return done;
}

QStringList addFindIndexes(const QString& directory, const upkeep::Progress& progress)
{
    QStringList lines;
    for (const schema::TableDef& def : schema::all()) {
        const QString path = QDir(directory).filePath(def.fileName);
        if (!QFileInfo(path).isFile()) throw EDBEngineError(text("Table file %1 not found in %2").arg(def.fileName, directory));
        lines << find::sqliteAddIndex(path, def, [&](qint64 done, qint64 total) {
            if (progress) progress(def.fileName, done, total);
        });
    }
    return lines;
}

QStringList addHistory(const QString& directory)
{
    QStringList done;
    for (const schema::TableDef& def : schema::all()) {
        if (!schema::hasHistory(def)) continue;
        const QString path = QDir(directory).filePath(def.fileName);
        if (!QFileInfo(path).isFile()) throw EDBEngineError(pajak::text("Table file %1 not found in %2").arg(def.fileName, directory));
        Connection db(path);
        sql::Transaction transaction(db.handle());
        db.check(transaction.begin(), QStringLiteral("BEGIN IMMEDIATE"));
        if (history::sqliteHas(db.handle())) {
            bool renumbered = false;
            db.check(history::sqliteRenumber(db.handle(), def, &renumbered), QStringLiteral("history"));
            if (!renumbered) {
                done << pajak::text("%1: record history already present, not changed").arg(def.fileName);
                continue;
            }
            db.check(transaction.commit(), QStringLiteral("COMMIT"));
            done << pajak::text("%1: record history brought up to date (its entry numbers are never given again)").arg(def.fileName);
            continue;
        }
        db.exec(history::sqliteScript(def));
        // The records already there have no entry of their own: one says they were there.
        const QString records = db.rows(QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(def.tableName()))).value(0).value(0);
        if (records.toLongLong() > 0) {
            history::Writer writer(db.handle());
            db.check(writer.enter(session::who(), true), QStringLiteral("history"));
            db.check(writer.summary(def.tableName(), pajak::text("upgrade: record history begun"), records.toLongLong()),
                     QStringLiteral("history"));
            db.check(writer.seal(), QStringLiteral("history"));
        }
        db.check(transaction.commit(), QStringLiteral("COMMIT"));
        done << pajak::text("%1: record history added (every change from now on)").arg(def.fileName);
    }
    return done;
}

} // namespace pajak::sqlite
