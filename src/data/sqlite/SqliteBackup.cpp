#include "data/Exception.h"
#include "data/Session.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/FileBeside.h"
#include "data/files/Leftovers.h"
#include "data/files/Snapshot.h"
#include "data/sqlite/Exclusive.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/SqliteHistory.h"
#include "data/sqlite/SqliteUpkeep.h"
#include "data/sqlite/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pajak::sqlite {

namespace {

// Creates `path` owner-only and empty; it must not exist.
void createEmpty(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw EDBEngineError(pajak::text("Cannot create %1: %2").arg(files::shortPath(path), files::causeOf(errno)));
    ::close(fd);
}

// Runs a statement that returns rows; `row` is called for each.
template <typename Row>
void eachRow(ExclusiveTransaction& t, const QString& statement, const QStringList& params, Row row)
{
    sql::Statement stmt;
    int rc = stmt.prepare(t.db(), statement);
    if (rc != SQLITE_OK) t.fail(rc, text("Cannot restore"));
    for (int i = 0; i < params.size(); ++i) sql::bindText(stmt, i + 1, params[i]);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    if (rc != SQLITE_DONE) t.fail(rc, text("Cannot restore"));
}

// The tables of `schemaName` as PRAGMA table_list names them: "table", "shadow" (an index's
// own tables), "virtual" or "view", SQLite's own left out; with whether each has a rowid.
struct Listed {
    QString name, type;
    bool rowid = true;
};
QList<Listed> tablesOf(ExclusiveTransaction& t, const QString& schemaName)
{
    QList<Listed> out;
    eachRow(t, QStringLiteral("PRAGMA %1.table_list").arg(sql::quote(schemaName)), {}, [&](sqlite3_stmt* stmt) {
        const QString name = sql::text(stmt, 1);
        if (!name.startsWith(QLatin1String("sqlite_"))) out << Listed{name, sql::text(stmt, 2), sqlite3_column_int(stmt, 4) == 0};
    });
    return out;
}

// `statement` (as sqlite_master keeps it, of the main database) made to create its object in
// `schemaName` instead.
QString inSchema(const QString& statement, const QString& schemaName)
{
    static const char* const kHeads[]
        = {"CREATE VIRTUAL TABLE ", "CREATE UNIQUE INDEX ", "CREATE TABLE ", "CREATE INDEX ", "CREATE VIEW ", "CREATE TRIGGER "};
    for (const char* head : kHeads) {
        const QLatin1String h(head);
        if (statement.startsWith(h, Qt::CaseInsensitive))
            return statement.left(h.size()) + sql::quote(schemaName) + QLatin1Char('.') + statement.mid(h.size());
    }
    return {};
}

// Replaces everything the file attached as `to` holds by what `from` holds, inside the open
// transaction: the tables with their indexes and triggers (the shape of the backup, an older
// width included), every row with its rowid, the change log, the version numbers of the header.
//
// The record history is the exception: where the file keeps one, it stays as it is (the
// history table, its who table, their indexes and triggers), for it answers for every change
// made here, those after the backup included, and it is never pruned. The backup's history
// is left out then; the restore itself is an entry of its own (see restore()).
void replaceContent(ExclusiveTransaction& t, const QString& to, const QString& from)
{
    const QString what = text("Cannot restore");
    // The rows go back as they were: the change log comes with them, and nothing is logged twice.
    const sql::TriggersOff off(t.db());
    const QString target = sql::quote(to);
    const bool keepHistory = history::sqliteHas(t.db(), to);
    const QStringList kept = keepHistory ? QStringList{history::tableName(), history::whoTable()} : QStringList{};
    // What the file holds now goes: triggers and views first, then the tables an index
    // keeps (their own tables go with them), then the rest.
    QStringList drops;
    eachRow(t, QStringLiteral("SELECT type, name, tbl_name FROM %1.sqlite_master WHERE type IN ('trigger', 'view')").arg(target), {},
            [&](sqlite3_stmt* stmt) {
                if (kept.contains(sql::text(stmt, 2))) return;
                drops << QStringLiteral("DROP %1 %2.%3").arg(sql::text(stmt, 0).toUpper(), target, sql::quote(sql::text(stmt, 1)));
            });
    for (const QString& drop : std::as_const(drops)) t.exec(drop, what);
    for (const QString& pass : {QStringLiteral("virtual"), QStringLiteral("table")})
        for (const Listed& l : tablesOf(t, to))
            if (l.type == pass && !kept.contains(l.name)) t.exec(QStringLiteral("DROP TABLE %1.%2").arg(target, sql::quote(l.name)), what);

    const QList<Listed> tables = tablesOf(t, from);
    QStringList shadows;
    for (const Listed& l : tables)
        if (l.type == QLatin1String("shadow")) shadows << l.name;
    QStringList creates;
    eachRow(t,
            QStringLiteral("SELECT name, tbl_name, sql FROM %1.sqlite_master WHERE sql IS NOT NULL "
                           "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 WHEN 'view' THEN 2 ELSE 3 END, rowid")
                .arg(sql::quote(from)),
            {}, [&](sqlite3_stmt* stmt) {
                const QString name = sql::text(stmt, 0);
                if (name.startsWith(QLatin1String("sqlite_")) || shadows.contains(name) || shadows.contains(sql::text(stmt, 1))) return;
                if (kept.contains(sql::text(stmt, 1))) return;
                const QString create = inSchema(sql::text(stmt, 2), to);
                if (create.isEmpty())
                    throw EDBEngineError(text("Not restored: the backup holds an object SQLite cannot make again: %1").arg(name));
                creates << create;
            });
    for (const QString& create : std::as_const(creates)) t.exec(create, what);

    for (const Listed& l : tables) {
        if (l.type != QLatin1String("table") && l.type != QLatin1String("shadow")) continue;
        if (kept.contains(l.name)) continue;
        QStringList cols;
        if (l.rowid) cols << QStringLiteral("rowid");
        eachRow(t, QStringLiteral("SELECT name FROM pragma_table_xinfo(?1, ?2) WHERE hidden = 0"), {l.name, from},
                [&](sqlite3_stmt* stmt) { cols << sql::quote(sql::text(stmt, 0)); });
        const QString list = cols.join(QStringLiteral(", "));
        // An index's own tables get their first rows when the index is made: the backup's take
        // their place.
        t.exec(QStringLiteral("DELETE FROM %1.%2; INSERT INTO %1.%2 (%3) SELECT %3 FROM %4.%2")
                   .arg(target, sql::quote(l.name), list, sql::quote(from)),
               what);
    }
    bool counters = false;
    eachRow(t, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE name = 'sqlite_sequence'").arg(sql::quote(from)), {},
            [&](sqlite3_stmt*) { counters = true; });
    if (counters)
        t.exec(QStringLiteral("DELETE FROM %1.sqlite_sequence; INSERT INTO %1.sqlite_sequence SELECT name, seq FROM %2.sqlite_sequence")
                   .arg(target, sql::quote(from)),
               what);
    for (const char* pragma : {"user_version", "application_id"}) {
        qint64 value = 0;
        eachRow(t, QStringLiteral("PRAGMA %1.%2").arg(sql::quote(from), QLatin1String(pragma)), {},
                [&](sqlite3_stmt* stmt) { value = sqlite3_column_int64(stmt, 0); });
        t.exec(QStringLiteral("PRAGMA %1.%2 = %3").arg(target, QLatin1String(pragma)).arg(value), what);
    }
}

} // namespace

// Writes the table file at `from`, a private copy already checked, into a new file `to` as a
// rollback-journal file with nothing beside it, flushed to disk: its log is written back into
// it first, then its bytes are copied as they are, what was checked being what is written.
void copyTable(const QString& from, const QString& to)
{
    {
        CopyConnection source(from);
        source.exec("PRAGMA journal_mode=DELETE");
        source.close();
    }
    try {
        files::copyWhole(from, to);
        files::syncPath(to);
    } catch (...) {
        QFile::remove(to);
        throw;
    }
}

void replaceFromCopies(const QStringList& targets, const QStringList& copies, const QList<schema::TableDef>& defs,
                       const QList<qint64>& records, const QString& note)
{
    // A table file the location lacks is made empty (an empty file is an empty database),
    // and removed again when the restore does not complete.
    struct Made {
        QStringList paths;
        bool keep = false;
        ~Made()
        {
            if (!keep)
                for (const QString& p : paths) QFile::remove(p);
        }
    } made;
    for (const QString& path : targets)
        if (!QFileInfo::exists(path)) {
            createEmpty(path);
            made.paths << path;
        }

    // All the files in one transaction: a kill, a full disk or a power cut on the way leaves
    // every one as it was.
    ExclusiveTransaction t(targets);
    for (int i = 0; i < copies.size(); ++i) t.attachReadOnly(copies[i], QStringLiteral("b%1").arg(i));
    t.begin();
    for (int i = 0; i < copies.size(); ++i) replaceContent(t, t.schema(i), QStringLiteral("b%1").arg(i));
    // The history kept its every entry; that the records came back from a backup is one more.
    for (int i = 0; i < copies.size(); ++i) {
        if (!history::sqliteHas(t.db(), t.schema(i))) continue;
        const schema::TableDef& def = defs[i];
        history::Writer writer(t.db(), t.schema(i));
        int rc = writer.enter(session::who(), true);
        if (rc == SQLITE_OK) rc = writer.summary(def.tableName(), note, records[i]);
        if (rc == SQLITE_OK) rc = writer.seal();
        if (rc != SQLITE_OK) t.fail(rc, text("Cannot restore"));
    }
    t.commit();
    made.keep = true;
}

// A bulk command that was killed (or the power cut) in its transaction left hot journals
// beside the tables: any connection that may write rolls them back when it first reads,
// but one that only reads (a copy's source) cannot. Done here, at start, the location is
// whole again for every reader, and back in WAL mode.
void recoverInterrupted(const QString& directory)
{
    const QDir dir(directory);
    for (const QString& name : dir.entryList({QStringLiteral("*.db-journal")}, QDir::Files | QDir::Hidden)) {
        const QString table = dir.filePath(name.chopped(8));
        if (!QFileInfo(table).isFile()) continue;
        // No waiting: a program that holds the file is in the middle of its own work.
        TableFile db(table, SQLITE_OPEN_READWRITE, TableFile::Name::Path, 0);
        if (db.isOpen() && db.exec("PRAGMA schema_version") == SQLITE_OK) db.exec("PRAGMA journal_mode=WAL");
    }
}

} // namespace pajak::sqlite
