#include "data/Maintenance.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Files.h"
#include "data/OldFormat.h"
#include "data/Settings.h"
#include "data/Sqlite.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pajak::maintenance {

namespace {

// A connection to a private copy (a snapshot or a file being written), never to a file of
// the location itself.
class Connection {
public:
    explicit Connection(const QString& path, int flags = SQLITE_OPEN_READWRITE) : path_(path)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = db_ ? sql::errmsg(db_) : pajak::text("out of memory");
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw EDBEngineError(pajak::text("Cannot open %1: %2").arg(files::shortPath(path), msg));
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, TTable::busyTimeout());
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return db_; }

    // Closes now, reporting a failure (a journal that could not be written back).
    void close()
    {
        const int rc = sqlite3_close(db_);
        if (rc != SQLITE_OK) throw EDBEngineError(pajak::text("Cannot close %1: %2").arg(files::shortPath(path_), sql::errmsg(db_)));
        db_ = nullptr;
    }

    void exec(const char* text)
    {
        if (sqlite3_exec(db_, text, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(files::shortPath(path_), sql::errmsg(db_)));
    }

private:
    QString path_;
    sqlite3* db_ = nullptr;
};

// What a view with the defined fields would say on opening the table, then the comparison
// with the definition, the integrity check and the count, all on the file at `path`.
// `shown` is the name of the file in messages.
void inspect(const QString& path, const QString& shown, const schema::TableDef& def, TableReport& report)
{
    Connection db(path);
    sql::Statement stmt;
    int rc = stmt.prepare(db.get(), QStringLiteral("SELECT type FROM sqlite_master WHERE lower(name) = lower(?1)"));
    if (rc == SQLITE_OK) {
        sql::bindText(stmt, 1, def.tableName());
        rc = sqlite3_step(stmt);
    }
    if ((rc & 0xff) == SQLITE_NOTADB) {
        report.problems << oldformat::notADatabaseMessage(path, shown);
        return;
    }
    if ((rc & 0xff) == SQLITE_CORRUPT) {
        report.problems << pajak::text("Table file %1 is damaged: %2").arg(shown, sql::errmsg(db.get()));
        return;
    }
    if (rc == SQLITE_DONE || (rc == SQLITE_ROW && sql::text(stmt, 0) != QLatin1String("table"))) {
        report.problems << pajak::text("File %1 is not a table file: it holds no table named '%2'").arg(shown, def.tableName());
        return;
    }
    if (rc != SQLITE_ROW) {
        report.problems << pajak::text("Cannot read table file %1: %2").arg(shown, sql::errmsg(db.get()));
        return;
    }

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
    if (names.size() != def.fields.size())
        report.problems << prefix + pajak::text("has %1 fields, expected %2").arg(names.size()).arg(def.fields.size());
    for (int i = 0; i < def.fields.size(); ++i) {
        const schema::FieldDef& f = def.fields[i];
        if (i >= names.size()) {
            report.problems << prefix + pajak::text("field '%1' is missing").arg(f.name);
            continue;
        }
        if (names[i] != f.name) {
            report.problems << prefix + pajak::text("field %1 is '%2', expected '%3'").arg(i + 1).arg(names[i], f.name);
            continue;
        }
        const int width = sql::declaredWidth(types[i]);
        if (f.olderWidth > 0 && width == f.olderWidth)
            report.notes << prefix + pajak::text("field '%1' is %2 wide, the older width; widen it to %3 with: pajak-data upgrade")
                                         .arg(f.name).arg(f.olderWidth).arg(f.width);
        else if (width != f.width)
            report.problems << prefix + pajak::text("field '%1' has width %2, expected %3").arg(f.name).arg(width).arg(f.width);
    }
    if (keys != QStringList{def.primaryKey})
        report.problems << prefix + pajak::text("primary key is (%1), expected (%2)")
                                        .arg(keys.join(QStringLiteral(", ")), def.primaryKey);

    rc = stmt.prepare(db.get(), QStringLiteral("PRAGMA integrity_check(100)"));
    QStringList damage;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString line = sql::text(stmt, 0);
        if (line != QLatin1String("ok")) damage << line;
    }
    if (rc != SQLITE_DONE) damage << sql::errmsg(db.get());
    if (!damage.isEmpty()) {
        for (const QString& line : damage) report.details << prefix + line;
        report.problems << prefix + (damage.size() == 1 ? pajak::text("damaged: the integrity check found 1 problem")
                                                        : pajak::text("damaged: the integrity check found %1 problems")
                                                              .arg(damage.size() >= 100 ? pajak::text("100 or more")
                                                                                        : QString::number(damage.size())));
    }

    rc = stmt.prepare(db.get(), QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(def.tableName())));
    if (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) report.records = sqlite3_column_int64(stmt, 0);
    else report.problems << prefix + pajak::text("cannot count the records: %1").arg(sql::errmsg(db.get()));
}

QString tablePath(const QString& alias, const schema::TableDef& def)
{
    return files::tableFile(alias, aliases::resolve(alias), def.fileName);
}

// `a` and `b` name the same directory.
bool sameDirectory(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Creates `path` owner-only and empty; it must not exist.
void createEmpty(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw EDBEngineError(pajak::text("Cannot create %1: %2").arg(files::shortPath(path), files::causeOf(errno)));
    ::close(fd);
}

void removeFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw EDBEngineError(pajak::text("Cannot remove %1: %2").arg(files::shortPath(path), files::causeOf(errno)));
}

void renameFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EDBEngineError(pajak::text("Cannot rename %1 to %2: %3")
                                 .arg(files::shortPath(from), files::shortPath(to), files::causeOf(errno)));
}

// Refuses `directory` as the place of a backup unless every file of a table's name there is
// one a backup may replace: an earlier backup (a table file no program has open), an empty
// file, or a link (the rename replaces the link, not what it names). The office's old table
// files, another data location's tables or any other file are never replaced.
void refuseForeignFiles(const QString& directory, const QList<schema::TableDef>& defs)
{
    const QString dir = files::shortPath(directory);
    for (const Alias& a : aliases::all())
        if (!a.isServer() && !a.directory.isEmpty() && sameDirectory(directory, a.directory))
            throw EDBEngineError(pajak::text("%1 is the data location of alias '%2'; back up into a directory of its own")
                                     .arg(dir, a.name));
    for (const schema::TableDef& def : defs) {
        const QString path = QDir(directory).filePath(def.fileName);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const QString refused = pajak::text("refused to back up into %1: %2 there ").arg(dir, def.fileName);
        if (!S_ISREG(st.st_mode)) throw EDBEngineError(refused + pajak::text("is not a file"));
        if (st.st_size == 0) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EDBEngineError(refused + pajak::text("cannot be read: %1").arg(file.errorString()));
        if (file.read(16) != QByteArray("SQLite format 3", 16)) {
            if (oldformat::isParadoxTable(path))
                throw EDBEngineError(refused + pajak::text("is a table file of the old format (Paradox), not a backup; "
                                                              "back up into a directory of its own"));
            throw EDBEngineError(refused + pajak::text("is not a table file; back up into a directory of its own"));
        }
        file.close();
        // Only a file that can be written is stored into; one that cannot is not in use so.
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0) continue;
        try {
            const files::LocationLock probe({path});
        } catch (const EDBEngineError&) {
            throw EDBEngineError(refused + pajak::text("is open in a program (Pajak or another): it is a table in use, not a backup"));
        }
    }
}

// Writes the whole of the table file at `from` into a new file `to` through SQLite's backup,
// as a rollback-journal file with nothing beside it, flushed to disk.
void copyTable(const QString& from, const QString& to)
{
    createEmpty(to);
    try {
        Connection source(from, SQLITE_OPEN_READONLY);
        Connection target(to);
        target.exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
        sqlite3_backup* job = sqlite3_backup_init(target.get(), "main", source.get(), "main");
        if (!job) throw EDBEngineError(pajak::text("Cannot copy into %1: %2").arg(files::shortPath(to), sql::errmsg(target.get())));
        const int rc = sqlite3_backup_step(job, -1);
        sqlite3_backup_finish(job);
        if (rc != SQLITE_DONE)
            throw EDBEngineError(pajak::text("Cannot copy into %1: %2")
                                     .arg(files::shortPath(to), (rc & 0xff) == SQLITE_FULL ? pajak::text("disk full")
                                                                                           : sql::errmsg(target.get())));
        // The copy keeps the source's journal mode in its header; write it as a plain file.
        target.exec("PRAGMA journal_mode=DELETE");
        target.close();
        files::syncPath(to);
    } catch (...) {
        QFile::remove(to);
        QFile::remove(to + QStringLiteral("-journal"));
        QFile::remove(to + QStringLiteral("-wal"));
        QFile::remove(to + QStringLiteral("-shm"));
        throw;
    }
}

// A settings file that holds no table at all (made, but its first store never committed)
// holds no settings: it is passed over as if it were missing.
bool holdsNoTable(const QString& path)
{
    Connection db(path, SQLITE_OPEN_READONLY);
    sql::Statement stmt;
    return stmt.prepare(db.get(), QStringLiteral("SELECT count(*) FROM sqlite_master")) == SQLITE_OK
           && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int64(stmt, 0) == 0;
}

// The name a file being written takes beside its final name.
QString partName(const QString& directory, const QString& fileName)
{
    return QDir(directory).filePath(QStringLiteral(".%1.part-%2").arg(fileName).arg(::getpid()));
}

// The files written beside their places before they are renamed in together: removed when
// the work fails half-way, and when a signal (Ctrl-C) ends the process meanwhile.
class Parts {
public:
    Parts() = default;
    ~Parts()
    {
        for (const QString& p : paths_) QFile::remove(p);
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    void add(const QString& path)
    {
        paths_ << path;
        armed_.push_back(std::make_unique<files::RemovedOnSignal>(QFile::encodeName(path), files::RemovedOnSignal::WithJournals));
    }
    const QStringList& paths() const { return paths_; }
    // All are in their places now: none is removed any more.
    void keep()
    {
        paths_.clear();
        armed_.clear();
    }

private:
    QStringList paths_;
    std::vector<std::unique_ptr<files::RemovedOnSignal>> armed_;
};

} // namespace

TableReport check(const QString& alias, const schema::TableDef& def)
{
    TableReport report;
    report.fileName = def.fileName;
    try {
        const QString path = tablePath(alias, def);
        const files::Snapshot copy(path);
        if (def.fileName == settings::fileName() && holdsNoTable(copy.path())) {
            report.records = 0;
            return report;
        }
        inspect(copy.path(), files::shortPath(path), def, report);
    } catch (const Exception& e) {
        report.problems << e.message();
    }
    return report;
}

std::optional<QString> storedPassword(const QString& alias, const QString& username)
{
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) {
        pg::Connection server(a.directory, pajak::text("table %1").arg(QStringLiteral("tUser.db")));
        return pg::schema::storedPassword(server, username);
    }
    const schema::TableDef& def = schema::users();
    const QString path = tablePath(alias, def);
    const files::Snapshot copy(path);
    TableReport report;
    inspect(copy.path(), files::shortPath(path), def, report);
    if (report.records < 0 && !report.problems.isEmpty()) throw EDBEngineError(report.problems.first());
    Connection db(copy.path());
    sql::Statement stmt;
    int rc = stmt.prepare(db.get(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1")
                                        .arg(sql::quote(QStringLiteral("Password")), sql::quote(def.tableName()),
                                             sql::quote(QStringLiteral("Username"))));
    if (rc != SQLITE_OK)
        throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(files::shortPath(path), sql::errmsg(db.get())));
    sql::bindText(stmt, 1, username);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return sql::text(stmt, 0);
    if (rc == SQLITE_DONE) return std::nullopt;
    throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(files::shortPath(path), sql::errmsg(db.get())));
}

namespace {

QString countText(const schema::TableDef& def, qint64 records)
{
    if (def.fileName == settings::fileName())
        return QStringLiteral("%1 setting%2").arg(records).arg(records == 1 ? QString() : QStringLiteral("s"));
    return pajak::text("%1 records").arg(records);
}

} // namespace

QStringList backup(const QString& alias, const QString& directory)
{
    const QString location = aliases::resolve(alias);
    QList<schema::TableDef> defs = schema::all();
    QStringList sources;
    for (const schema::TableDef& def : defs) sources << files::tableFile(alias, location, def.fileName);
    // The settings file is there only once the office set something.
    const schema::TableDef& settingsDef = settings::definition();
    if (QFileInfo::exists(QDir(location).filePath(settingsDef.fileName))) {
        defs << settingsDef;
        sources << files::tableFile(alias, location, settingsDef.fileName);
    }

    if (!QFileInfo(directory).isDir()) {
        if (QFileInfo::exists(directory))
            throw EDBEngineError(pajak::text("%1 exists and is not a directory").arg(files::shortPath(directory)));
        if (!QDir().mkpath(QFileInfo(directory).absolutePath())
            || ::mkdir(QFile::encodeName(directory).constData(), 0700) != 0)
            throw EDBEngineError(pajak::text("Cannot create directory %1: %2").arg(files::shortPath(directory), files::causeOf(errno)));
    }
    if (sameDirectory(directory, location))
        throw EDBEngineError(pajak::text("%1 is the data location itself; back up into another directory")
                                 .arg(files::shortPath(directory)));
    // The settings file of an earlier backup is replaced or removed: it is looked at too.
    refuseForeignFiles(directory, schema::all() + QList<schema::TableDef>{settingsDef});

    // Every copy is written whole before any replaces an earlier backup, so that a failure
    // leaves the earlier backup as it was, not half old and half new.
    QStringList done, names;
    // A Ctrl-C half-way leaves no part behind; once all are whole, they are renamed together.
    Parts parts;
    for (int i = 0; i < defs.size(); ++i) {
        const files::Snapshot copy(sources[i]);
        if (defs[i].fileName == settingsDef.fileName && holdsNoTable(copy.path())) continue;
        TableReport report;
        inspect(copy.path(), files::shortPath(sources[i]), defs[i], report);
        // A damaged table, or a file that is none, is named as such (not by the copy that fails).
        if (!report.details.isEmpty() || (report.records < 0 && !report.problems.isEmpty()))
            throw EDBEngineError(report.problems.join(QStringLiteral("; ")) + pajak::text(" (run: pajak-data check)"));
        const QString part = partName(directory, defs[i].fileName);
        parts.add(part);
        names << defs[i].fileName;
        copyTable(copy.path(), part);
        done << pajak::text("Backed up %1 (%2) to %3")
                    .arg(defs[i].fileName, countText(defs[i], report.records),
                         files::shortPath(QDir(directory).filePath(defs[i].fileName)));
    }
    {
        const files::SignalsHeld held;
        for (int i = 0; i < parts.paths().size(); ++i) renameFile(parts.paths()[i], QDir(directory).filePath(names[i]));
        parts.keep();
    }
    // Settings an earlier backup here held are not this location's: a restore would bring
    // them back beside these tables.
    if (!names.contains(settingsDef.fileName)) {
        const QString stale = QDir(directory).filePath(settingsDef.fileName);
        if (QFileInfo::exists(stale)) {
            removeFile(stale);
            done << pajak::text("Removed %1 of an earlier backup: the location has no settings").arg(files::shortPath(stale));
        }
    }
    files::syncPath(directory);
    return done;
}

QStringList restore(const QString& alias, const QString& directory)
{
    const QString location = aliases::resolve(alias);
    if (!QFileInfo(location).isDir())
        throw EDBEngineError(pajak::text("Directory %1 of alias '%2' does not exist").arg(files::shortPath(location), alias));
    if (!QFileInfo(directory).isDir())
        throw EDBEngineError(pajak::text("Backup directory %1 does not exist").arg(files::shortPath(directory)));
    if (sameDirectory(directory, location))
        throw EDBEngineError(pajak::text("%1 is the data location itself, not a backup").arg(files::shortPath(directory)));

    QList<schema::TableDef> defs = schema::all();
    // The settings come back when the backup has them; a backup without them (one made
    // before the office set any) leaves the location's settings as they are.
    const schema::TableDef& settingsDef = settings::definition();
    if (QFileInfo::exists(QDir(directory).filePath(settingsDef.fileName))) defs << settingsDef;
    QStringList targets;
    for (const schema::TableDef& def : defs) targets << QDir(location).filePath(def.fileName);
    // Refuse before any work while a program has a table open; checked again at the swap.
    { const files::LocationLock probe(targets); }

    // Each copy is checked, then written beside its table as a whole, flushed file.
    QStringList lines, replaced;
    // A Ctrl-C half-way leaves no part in the location; the tables are swapped together.
    Parts parts;
    for (int i = 0; i < defs.size(); ++i) {
        const schema::TableDef& def = defs[i];
        const QString source = QDir(directory).filePath(def.fileName);
        if (!QFileInfo::exists(source))
            throw EDBEngineError(pajak::text("The backup in %1 has no %2").arg(files::shortPath(directory), def.fileName));
        const files::Snapshot copy(source);
        if (def.fileName == settingsDef.fileName && holdsNoTable(copy.path())) continue;
        TableReport report;
        inspect(copy.path(), files::shortPath(source), def, report);
        if (!report.problems.isEmpty())
            throw EDBEngineError(pajak::text("Not restored: %1").arg(report.problems.join(QStringLiteral("; "))));
        const QString part = partName(location, def.fileName);
        parts.add(part);
        copyTable(copy.path(), part);
        replaced << targets[i];
        lines << pajak::text("Restored %1 (%2) from %3").arg(def.fileName, countText(def, report.records), files::shortPath(source));
        // A backup made before an upgrade brings the older widths back: said, not hidden.
        lines << report.notes;
    }

    // Held from here to the end: no program opens a table while it is being replaced.
    const files::LocationLock lock(targets);
    const files::SignalsHeld held;
    for (int i = 0; i < parts.paths().size(); ++i) {
        // A journal left beside the old table would be read into the restored one.
        removeFile(replaced[i] + QStringLiteral("-wal"));
        removeFile(replaced[i] + QStringLiteral("-shm"));
        removeFile(replaced[i] + QStringLiteral("-journal"));
        renameFile(parts.paths()[i], replaced[i]);
    }
    parts.keep();
    files::syncPath(location);
    return lines;
}

} // namespace pajak::maintenance
