/*
 * Examines one table file of a location and sorts what it finds into the lists of a TableReport.
 * check() takes a snapshot, runs inspect() on the copy and then, if no problem was recorded,
 * audit() on the same copy; inspectFile() runs inspect() alone on the path it is given. Inside
 * inspect() the order matters: can the file be read, is the table there, are its fields usable,
 * and only then layout, integrity, name index, history and count. The early steps return at the
 * first failure because the later ones build on them, while the later ones collect all they find.
 */
#include "data/Exception.h"
#include "data/OldTableHeader.h"
#include "data/Rules.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/Snapshot.h"
#include "data/sqlite/Sqlite.h"
#include "data/sqlite/SqliteFind.h"
#include "data/sqlite/SqliteHistory.h"
#include "data/sqlite/SqliteUpkeep.h"
#include "data/sqlite/TableFile.h"

namespace pajak::sqlite {

namespace {

// The record history of the file: there, whole, its chain unbroken (see History.h).
void checkHistory(sqlite3* db, const QString& prefix, const schema::TableDef& def, upkeep::TableReport& report)
{
    const history::ChainReport chain = history::sqliteVerify(db);
    // The anchors compare records with their newest entries, so they are asked for only when there
    // is a history. Without one, the report gets a single line in `history` and no problem.
    if (chain.present) {
        // Anchored to the records: what the newest entries say is what is stored.
        const history::AnchorReport anchors = history::sqliteAnchors(db, def);
        // Keeps a message short when many records are affected: 10 keys are all listed, while 12
        // keys give the first 10 followed by " and 2 more".
        const auto named = [](const QStringList& keys) {
            return keys.size() <= 10 ? keys.join(QStringLiteral(", "))
                                     : keys.mid(0, 10).join(QStringLiteral(", ")) + pajak::text(" and %1 more").arg(keys.size() - 10);
        };
        if (!anchors.tampered.isEmpty())
            report.historyProblems << prefix
                                          + text("the record history was changed: an entry of %1 was unsealed after entries sealed since; "
                                                 "Pajak does not seal it")
                                                .arg(named(anchors.tampered));
        if (!anchors.unanchored.isEmpty())
            report.historyProblems << prefix
                                          + text("records not as their record history leaves them (entries removed or changed): %1")
                                                .arg(named(anchors.unanchored));
        if (!anchors.withoutEntry.isEmpty())
            report.historyProblems << prefix + text("records without any record history entry: %1").arg(named(anchors.withoutEntry));
        if (anchors.leftoverWho)
            report.historyProblems << prefix
                                          + text("a row was left in pajak_who by another program, which keeps the record history from "
                                                 "being written; the next store of Pajak removes it");
        if (anchors.earlierKind)
            report.history << prefix
                                  + text("the record history numbers its entries as an earlier version did; bring it up to date with: "
                                         "pajak-data upgrade");
    }

    if (!chain.present) report.history << prefix + text("keeps no record history; add it with: pajak-data upgrade");
    // `broken` has a value only when the chain fails, and that value is the number of the entry
    // quoted in the message.
    if (chain.broken)
        report.historyProblems
            << prefix + text("the record history was changed: its entry %1 does not follow from the entries before it").arg(*chain.broken);
    // Goes to `history` and not to `historyProblems`, since unsealed entries are expected after
    // another program has written and do not count against the file.
    if (chain.unsealed > 0)
        report.history << prefix
                              + text("%1 record history entries written by another program are not sealed yet; "
                                     "the next store of Pajak seals them")
                                    .arg(chain.unsealed);
}

// What a view with the defined fields would say on opening the table, then the comparison
// with the definition, the integrity check and the count, all on the file at `path`.
// `shown` is the name of the file in messages.
void inspect(const QString& path, const QString& shown, const schema::TableDef& def, upkeep::TableReport& report)
{
    CopyConnection db(path);
    sql::Statement stmt;
    // SQLite matches table names without regard to ASCII case, so the lookup folds both sides in
    // the same way.
    int rc = stmt.prepare(db.get(), QStringLiteral("SELECT type FROM sqlite_master WHERE lower(name) = lower(?1)"));
    if (rc == SQLITE_OK) {
        sql::bindText(stmt, 1, def.tableName());
        rc = sqlite3_step(stmt);
    }
    // The low byte of a result is the primary code, also where extended codes are on: 267
    // (SQLITE_CORRUPT_VTAB) & 0xff is 11, SQLITE_CORRUPT. Both prepare and step can fail this way,
    // so the test comes after the two of them.
    if ((rc & 0xff) == SQLITE_NOTADB) {
        report.problems << oldformat::notADatabaseMessage(path, shown);
        return;
    }
    if ((rc & 0xff) == SQLITE_CORRUPT) {
        report.problems << pajak::text("Table file %1 is damaged: %2").arg(shown, sql::errmsg(db.get()));
        return;
    }
    // DONE means that no schema entry has the name. A view of that name is refused too, since only
    // a real table can be held against the definition.
    if (rc == SQLITE_DONE || (rc == SQLITE_ROW && sql::text(stmt, 0) != QLatin1String("table"))) {
        report.problems << pajak::text("File %1 is not a table file: it holds no table named '%2'").arg(shown, def.tableName());
        return;
    }
    // What is left here is neither a row nor an end of rows, such as a lock or a read error.
    if (rc != SQLITE_ROW) {
        report.problems << pajak::text("Cannot read table file %1: %2").arg(shown, sql::errmsg(db.get()));
        return;
    }

    // `pk` is 0 for a column outside the primary key and otherwise its place in the key counted
    // from 1, so any value above 0 makes it a key column.
    rc = stmt.prepare(db.get(), QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
    sql::bindText(stmt, 1, def.tableName());
    QStringList names, types, keys;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        names << sql::text(stmt, 0);
        types << sql::text(stmt, 1);
        if (sqlite3_column_int(stmt, 2) > 0) keys << sql::text(stmt, 0);
    }
    // As a view with the defined fields says it: a field it needs is missing or not text.
    const QString view = def.tableName() + QStringLiteral(": ");
    for (const schema::FieldDef& f : def.fields) {
        const qsizetype i = names.indexOf(f.name);
        // An exact match comes first, then one that differs in case only. A field defined as NAMA
        // and stored as Nama passes here, and the stricter comparison by position below still
        // reports it.
        const QString found = i >= 0 ? QString() : [&] {
            for (const QString& n : names)
                if (n.compare(f.name, Qt::CaseInsensitive) == 0) return n;
            return QString();
        }();
        const qsizetype at = i >= 0 ? i : names.indexOf(found);
        if (at < 0) {
            report.problems << view + pajak::text("Field '%1' not found").arg(f.name);
            return;
        }
        const QString type = sql::typeName(types[at]);
        if (type != QLatin1String("String")) {
            report.problems << view + pajak::text("Type mismatch for field '%1', expecting: String actual: %2").arg(f.name, type);
            return;
        }
    }

    const QString prefix = def.fileName + QStringLiteral(": ");
    // Fields added after the defined ones show up in this count alone, because the loop below goes
    // no further than the definition.
    if (names.size() != def.fields.size())
        report.problems << prefix + pajak::text("has %1 fields, expected %2").arg(names.size()).arg(def.fields.size());
    for (int i = 0; i < def.fields.size(); ++i) {
        const schema::FieldDef& f = def.fields[i];
        if (i >= names.size()) {
            report.problems << prefix + pajak::text("field '%1' is missing").arg(f.name);
            continue;
        }
        // Compared by position and with case. With A, B defined and A, X, B stored, the count is
        // reported as 3 instead of 2, and field 2 as 'X' where 'B' was expected.
        if (names[i] != f.name) {
            report.problems << prefix + pajak::text("field %1 is '%2', expected '%3'").arg(i + 1).arg(names[i], f.name);
            continue;
        }
        const int width = sql::declaredWidth(types[i]);
        // An `olderWidth` of 0 means there is no older width to accept. With an older width of 30
        // and a width of 50, a stored 30 gives a note, 50 gives nothing and 40 gives a problem.
        if (f.olderWidth > 0 && width == f.olderWidth)
            report.notes << prefix
                                + pajak::text("field '%1' is %2 wide, the older width; widen it to %3 with: pajak-data upgrade")
                                      .arg(f.name)
                                      .arg(f.olderWidth)
                                      .arg(f.width);
        else if (width != f.width)
            report.problems << prefix + pajak::text("field '%1' has width %2, expected %3").arg(f.name).arg(width).arg(f.width);
    }
    // The key must be this one column, spelled as defined: a table without a key or with a key of
    // several columns is reported.
    if (keys != QStringList{def.primaryKey})
        report.problems << prefix + pajak::text("primary key is (%1), expected (%2)").arg(keys.join(QStringLiteral(", ")), def.primaryKey);

    // A sound file answers with the single row "ok". The argument makes SQLite stop after 100
    // problems, which is why the summary below says "100 or more" from that number on.
    rc = stmt.prepare(db.get(), QStringLiteral("PRAGMA integrity_check(100)"));
    QStringList damage;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString line = sql::text(stmt, 0);
        if (line != QLatin1String("ok")) damage << line;
    }
    // A check that breaks off counts as damage itself, so that a file too broken to be walked does
    // not pass for sound.
    if (rc != SQLITE_DONE) damage << sql::errmsg(db.get());
    if (!damage.isEmpty()) {
        for (const QString& line : damage) report.details << prefix + line;
        report.problems << prefix
                               + (damage.size() == 1
                                      ? pajak::text("damaged: the integrity check found 1 problem")
                                      : pajak::text("damaged: the integrity check found %1 problems")
                                            .arg(damage.size() >= 100 ? pajak::text("100 or more") : QString::number(damage.size())));
    }

    // The name index for finding, on this copy: missing on a location made before it, out of
    // step after a writer that went around its triggers.
    bool noIndex = false;
    // An absent index returns no text and sets `noIndex`, so it becomes a note and does not hold
    // back the audit in check(). The FTS5 check is issued as an INSERT, which a read-only
    // connection would refuse.
    report.problems << find::sqliteCheckIndex(db.get(), def, &noIndex);
    if (noIndex && !find::nameColumn(def).isEmpty())
        report.notes << prefix + text("no name index for finding; add it with: pajak-data upgrade");

    // History findings have lists of their own and leave `problems` alone, so the audit still runs
    // on a table whose history is in doubt.
    if (schema::hasHistory(def)) checkHistory(db.get(), prefix, def, report);

    rc = stmt.prepare(db.get(), QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(def.tableName())));
    if (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        report.records = sqlite3_column_int64(stmt, 0);
    else
        report.problems << prefix + pajak::text("cannot count the records: %1").arg(sql::errmsg(db.get()));
}

// The warnings of the register's rules on the records of a sound table file.
QStringList audit(const QString& path, const QString& shown, const schema::TableDef& def)
{
    CopyConnection db(path);
    QStringList columns;
    // The columns are named in the order of the definition, so that position i of a row is field i
    // for the rules.
    for (const schema::FieldDef& f : def.fields) columns << sql::quote(f.name);
    sql::Statement stmt;
    int rc = stmt.prepare(db.get(), QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), sql::quote(def.tableName())));
    rules::Audit audit(def);
    QStringList row;
    // Turns a successful prepare into the value the loop runs on; a failed prepare skips the loop
    // and reaches the throw with its own code.
    if (rc == SQLITE_OK) rc = SQLITE_ROW;
    while (rc == SQLITE_ROW && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        row.clear();
        for (int i = 0; i < def.fields.size(); ++i) row << sql::text(stmt, i);
        audit.add(row);
    }
    // Only DONE proves that every record was read. A scan that fails halfway throws, and the
    // warnings gathered so far are dropped.
    if (rc != SQLITE_DONE) throw EDBEngineError(text("Cannot read table file %1: %2").arg(shown, sql::errmsg(db.get())));
    return audit.warnings();
}

} // namespace

// Takes no snapshot and catches nothing: the caller provides a file that may be opened directly
// and handles exceptions. The rules are not applied to the records here.
upkeep::TableReport inspectFile(const QString& path, const QString& shown, const schema::TableDef& def)
{
    upkeep::TableReport report;
    report.fileName = def.fileName;
    inspect(path, shown, def, report);
    return report;
}

// A settings file that holds no table at all (made, but its first store never committed)
// holds no settings: it is passed over as if it were missing.
bool holdsNoTable(const QString& path)
{
    CopyConnection db(path, SQLITE_OPEN_READONLY);
    sql::Statement stmt;
    // A file that cannot be read gives false, so check() passes it on to inspect(), which names
    // the cause. A zero-byte file is an empty database to SQLite and gives true.
    return stmt.prepare(db.get(), QStringLiteral("SELECT count(*) FROM sqlite_master")) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW
           && sqlite3_column_int64(stmt, 0) == 0;
}

upkeep::TableReport check(const QString& alias, const QString& directory, const schema::TableDef& def)
{
    upkeep::TableReport report;
    report.fileName = def.fileName;
    // An Exception from locating, copying or reading the file becomes a problem of this table, so
    // a caller still receives a report.
    try {
        const QString path = files::tableFile(alias, directory, def.fileName);
        // All steps below read this one copy, so the structure, the count and the warnings
        // describe the same state of the file.
        const files::Snapshot copy(path);
        // Only the settings file is let through without a table; for another file inspect()
        // reports the missing table as a problem.
        if (def.fileName == schema::settings().fileName && holdsNoTable(copy.path())) {
            report.records = 0;
        } else {
            inspect(copy.path(), files::shortPath(path), def, report);
            // The audit selects each defined field by name and needs a readable table, so it waits
            // for a report without problems. The settings file is not put through the rules.
            if (report.problems.isEmpty() && def.fileName != schema::settings().fileName)
                report.warnings = audit(copy.path(), files::shortPath(path), def);
        }
    } catch (const Exception& e) {
        report.problems << e.message();
    }
    report.sound = pajak::text("%1: %2 records, ok").arg(def.fileName).arg(report.records);
    return report;
}

} // namespace pajak::sqlite
