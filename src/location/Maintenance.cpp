#include "location/Maintenance.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Find.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/Signals.h"
#include "data/files/Snapshot.h"
#include "data/files/LocationLock.h"
#include "data/files/Leftovers.h"
#include "data/files/FileBeside.h"
#include "data/History.h"
#include "data/sqlite/SqliteHistory.h"
#include "data/sqlite/SqliteFind.h"
#include "data/Session.h"
#include "data/OldTableHeader.h"
#include "data/Rules.h"
#include "location/Settings.h"
#include "data/sqlite/Sqlite.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/ServerSchema.h"
#include "data/sqlite/Exclusive.h"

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

// The record history of the file: there, whole, its chain unbroken (see History.h).
void checkHistory(sqlite3* db, const QString& prefix, TableReport& report)
{
    const history::ChainReport chain = history::sqliteVerify(db);
    if (!chain.present) report.history << prefix + text("keeps no record history; add it with: pajak-data upgrade");
    if (chain.broken)
        report.historyProblems
            << prefix + text("the record history was changed: its entry %1 does not follow from the entries before it").arg(*chain.broken);
    if (chain.unsealed > 0)
        report.history << prefix
                              + text("%1 record history entries written by another program are not sealed yet; "
                                     "the next store of Pajak seals them")
                                    .arg(chain.unsealed);
}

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
            report.notes << prefix
                                + pajak::text("field '%1' is %2 wide, the older width; widen it to %3 with: pajak-data upgrade")
                                      .arg(f.name)
                                      .arg(f.olderWidth)
                                      .arg(f.width);
        else if (width != f.width)
            report.problems << prefix + pajak::text("field '%1' has width %2, expected %3").arg(f.name).arg(width).arg(f.width);
    }
    if (keys != QStringList{def.primaryKey})
        report.problems << prefix + pajak::text("primary key is (%1), expected (%2)").arg(keys.join(QStringLiteral(", ")), def.primaryKey);

    rc = stmt.prepare(db.get(), QStringLiteral("PRAGMA integrity_check(100)"));
    QStringList damage;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString line = sql::text(stmt, 0);
        if (line != QLatin1String("ok")) damage << line;
    }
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
    report.problems << find::sqliteCheckIndex(db.get(), def, &noIndex);
    if (noIndex && !find::nameColumn(def).isEmpty())
        report.notes << prefix + text("no name index for finding; add it with: pajak-data upgrade");

    if (schema::hasHistory(def)) checkHistory(db.get(), prefix, report);

    rc = stmt.prepare(db.get(), QStringLiteral("SELECT count(*) FROM %1").arg(sql::quote(def.tableName())));
    if (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        report.records = sqlite3_column_int64(stmt, 0);
    else
        report.problems << prefix + pajak::text("cannot count the records: %1").arg(sql::errmsg(db.get()));
}

// The warnings of the register's rules on the records of a sound table file.
QStringList audit(const QString& path, const QString& shown, const schema::TableDef& def)
{
    Connection db(path);
    QStringList columns;
    for (const schema::FieldDef& f : def.fields) columns << sql::quote(f.name);
    sql::Statement stmt;
    int rc = stmt.prepare(db.get(), QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), sql::quote(def.tableName())));
    rules::Audit audit(def);
    QStringList row;
    if (rc == SQLITE_OK) rc = SQLITE_ROW;
    while (rc == SQLITE_ROW && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        row.clear();
        for (int i = 0; i < def.fields.size(); ++i) row << sql::text(stmt, i);
        audit.add(row);
    }
    if (rc != SQLITE_DONE) throw EDBEngineError(text("Cannot read table file %1: %2").arg(shown, sql::errmsg(db.get())));
    return audit.warnings();
}

QString tablePath(const QString& alias, const schema::TableDef& def)
{
    return files::tableFile(alias, aliases::resolve(alias), def.fileName);
}

// `a` and `b` name the same directory.
bool sameDirectory(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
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

void renameFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EDBEngineError(
            pajak::text("Cannot rename %1 to %2: %3").arg(files::shortPath(from), files::shortPath(to), files::causeOf(errno)));
}

// Refuses `directory` as the place of a backup unless every file of a table's name there is
// one a backup may replace: an earlier backup (a table file no program has open), an empty
// file, or a link (the rename replaces the link, not what it names). The office's old table
// files, another data location's tables or any other file are never replaced.
void refuseForeignFiles(const QString& directory, const QList<schema::TableDef>& defs)
{
    const QString dir = files::shortPath(directory);
    for (const Alias& a : aliases::all())
        if (!a.isServer() && !a.location.isEmpty() && sameDirectory(directory, a.location))
            throw EDBEngineError(pajak::text("%1 is the data location of alias '%2'; back up into a directory of its own").arg(dir, a.name));
    for (const schema::TableDef& def : defs) {
        const QString path = QDir(directory).filePath(def.fileName);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const QString refused = pajak::text("refused to back up into %1: %2 there ").arg(dir, def.fileName);
        if (!S_ISREG(st.st_mode)) throw EDBEngineError(refused + pajak::text("is not a file"));
        if (st.st_size == 0) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw EDBEngineError(refused + pajak::text("cannot be read: %1").arg(file.errorString()));
        if (file.read(16) != QByteArray("SQLite format 3", 16)) {
            if (oldformat::isParadoxTable(path))
                throw EDBEngineError(refused
                                     + pajak::text("is a table file of the old format (Paradox), not a backup; "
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
            throw EDBEngineError(
                pajak::text("Cannot copy into %1: %2")
                    .arg(files::shortPath(to), (rc & 0xff) == SQLITE_FULL ? pajak::text("disk full") : sql::errmsg(target.get())));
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
    return stmt.prepare(db.get(), QStringLiteral("SELECT count(*) FROM sqlite_master")) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW
           && sqlite3_column_int64(stmt, 0) == 0;
}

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
        if (report.problems.isEmpty() && def.fileName != settings::fileName())
            report.warnings = audit(copy.path(), files::shortPath(path), def);
    } catch (const Exception& e) {
        report.problems << e.message();
    }
    return report;
}

std::optional<QString> storedPassword(const QString& alias, const QString& username)
{
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) {
        pg::Connection server(a.location, pajak::text("table %1").arg(QStringLiteral("tUser.db")));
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

    // A link to a directory stays a link: the backup goes where it points.
    const QString target = QFileInfo(directory).isDir() ? QFileInfo(directory).canonicalFilePath() : QFileInfo(directory).absoluteFilePath();
    const bool earlier = QFileInfo(target).isDir();
    if (!earlier && QFileInfo::exists(target))
        throw EDBEngineError(pajak::text("%1 exists and is not a directory").arg(files::shortPath(directory)));
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent))
        throw EDBEngineError(text("Cannot create directory %1: %2").arg(files::shortPath(parent), files::causeOf(errno)));
    // What a backup here that was killed left behind goes first.
    files::removeLeftovers({parent, target});
    if (earlier) {
        if (sameDirectory(target, location))
            throw EDBEngineError(
                pajak::text("%1 is the data location itself; back up into another directory").arg(files::shortPath(directory)));
        // The settings file of an earlier backup is replaced or removed: it is looked at too.
        refuseForeignFiles(target, schema::all() + QList<schema::TableDef>{settingsDef});
        // The new backup is made beside the directory and renamed into its place, which the
        // top of a mounted medium cannot be.
        struct stat own {
        }, above{};
        if (::stat(QFile::encodeName(target).constData(), &own) == 0 && ::stat(QFile::encodeName(parent).constData(), &above) == 0
            && own.st_dev != above.st_dev)
            throw EDBEngineError(text("refused to back up into %1: it is the top of a mounted medium; back up into a directory on it "
                                      "(for one, %2)")
                                     .arg(files::shortPath(directory), files::shortPath(QDir(target).filePath(QStringLiteral("pajak")))));
        // The new backup takes the place of the whole directory: anything else in it would go.
        QStringList ours;
        for (const schema::TableDef& def : schema::all() + QList<schema::TableDef>{settingsDef})
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ours << def.fileName + QLatin1String(suffix);
        QStringList others;
        for (const QString& name : QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (!ours.contains(name)) others << name;
        if (!others.isEmpty())
            throw EDBEngineError(text("refused to back up into %1: it holds more than a backup (%2); back up into a directory of its own")
                                     .arg(files::shortPath(directory), others.mid(0, 3).join(QStringLiteral(", "))));
    }

    // Every table is checked as a restore checks it, before anything is written: a backup that
    // a restore would refuse is refused now, in the same words.
    std::vector<std::unique_ptr<files::Snapshot>> copies;
    QList<qint64> counts;
    QList<schema::TableDef> taken;
    for (int i = 0; i < defs.size(); ++i) {
        auto copy = std::make_unique<files::Snapshot>(sources[i]);
        if (defs[i].fileName == settingsDef.fileName && holdsNoTable(copy->path())) continue;
        TableReport report;
        inspect(copy->path(), files::shortPath(sources[i]), defs[i], report);
        if (!report.problems.isEmpty())
            throw EDBEngineError(text("Not backed up: %1 (run: pajak-data check)").arg(report.problems.join(QStringLiteral("; "))));
        copies.push_back(std::move(copy));
        counts << report.records;
        taken << defs[i];
    }

    // The new backup is written whole into a directory of its own beside the place, then
    // takes the place in one rename: a kill, a full disk or a power cut leaves the earlier
    // backup or the new one, never files of both.
    const QString fresh = QDir(parent).filePath(QStringLiteral(".%1.new-%2").arg(QFileInfo(target).fileName()).arg(::getpid()));
    if (::mkdir(QFile::encodeName(fresh).constData(), 0700) != 0)
        throw EDBEngineError(text("Cannot create directory %1: %2").arg(files::shortPath(fresh), files::causeOf(errno)));
    struct Fresh {
        QString path;
        std::vector<std::unique_ptr<files::RemovedOnSignal>> armed;
        ~Fresh()
        {
            if (!path.isEmpty()) QDir(path).removeRecursively();
        }
    } made{fresh, {}};
    QStringList done;
    for (int i = 0; i < taken.size(); ++i) {
        const QString to = QDir(fresh).filePath(taken[i].fileName);
        // A Ctrl-C half-way removes what is written (the directory with its last file).
        made.armed.push_back(std::make_unique<files::RemovedOnSignal>(QFile::encodeName(to), files::RemovedOnSignal::WithDirectory));
        copyTable(copies[size_t(i)]->path(), to);
        done << pajak::text("Backed up %1 (%2) to %3")
                    .arg(taken[i].fileName, countText(taken[i], counts[i]), files::shortPath(QDir(target).filePath(taken[i].fileName)));
    }
    files::syncPath(fresh);
    const bool staleSettings = earlier && QFileInfo::exists(QDir(target).filePath(settingsDef.fileName))
                               && (taken.isEmpty() || taken.last().fileName != settingsDef.fileName);
    {
        const files::SignalsHeld held;
        const QByteArray from = QFile::encodeName(fresh), to = QFile::encodeName(target);
        if (!earlier) {
            if (::rename(from.constData(), to.constData()) != 0)
                throw EDBEngineError(
                    text("Cannot rename %1 to %2: %3").arg(files::shortPath(fresh), files::shortPath(target), files::causeOf(errno)));
        } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
            // A file system that cannot swap two names: the earlier backup steps aside first.
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
                throw EDBEngineError(
                    text("Cannot rename %1 to %2: %3").arg(files::shortPath(fresh), files::shortPath(target), files::causeOf(errno)));
            const QString aside = QDir(parent).filePath(QStringLiteral(".%1.old-%2").arg(QFileInfo(target).fileName()).arg(::getpid()));
            renameFile(target, aside);
            if (::rename(from.constData(), to.constData()) != 0) {
                const int err = errno;
                ::rename(QFile::encodeName(aside).constData(), to.constData());
                throw EDBEngineError(
                    text("Cannot rename %1 to %2: %3").arg(files::shortPath(fresh), files::shortPath(target), files::causeOf(err)));
            }
            made.path = aside;
        }
        // The earlier backup (now where the new one was made) goes; none, when there was none.
        made.armed.clear();
        if (!earlier) made.path.clear();
    }
    files::syncPath(parent);
    // Settings an earlier backup here held are not this location's: a restore would have
    // brought them back beside these tables.
    if (staleSettings)
        done << pajak::text("Removed %1 of an earlier backup: the location has no settings")
                    .arg(files::shortPath(QDir(target).filePath(settingsDef.fileName)));
    return done;
}

namespace {

// Runs a statement that returns rows; `row` is called for each.
template <typename Row>
void eachRow(sqlite::ExclusiveTransaction& t, const QString& statement, const QStringList& params, Row row)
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
QList<Listed> tablesOf(sqlite::ExclusiveTransaction& t, const QString& schemaName)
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

// Triggers off while the rows of a backup are put back as they were: the change log comes
// with them, and nothing is logged twice.
class TriggersOff {
public:
    explicit TriggersOff(sqlite3* db) : db_(db) { sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr); }
    ~TriggersOff() { sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr); }
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    sqlite3* db_;
};

// Replaces everything the file attached as `to` holds by what `from` holds, inside the open
// transaction: the tables with their indexes and triggers (the shape of the backup, an older
// width included), every row with its rowid, the change log, the version numbers of the header.
//
// The record history is the exception: where the file keeps one, it stays as it is (the
// history table, its who table, their indexes and triggers), for it answers for every change
// made here, those after the backup included, and it is never pruned. The backup's history
// is left out then; the restore itself is an entry of its own (see restore()).
void replaceContent(sqlite::ExclusiveTransaction& t, const QString& to, const QString& from)
{
    const QString what = text("Cannot restore");
    const TriggersOff off(t.db());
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

namespace {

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
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(table).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            // No waiting: a program that holds the file is in the middle of its own work.
            sqlite3_busy_timeout(db, 0);
            if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
                sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(db);
    }
}

} // namespace

void removeLeftovers(const QString& alias)
{
    QStringList directories;
    try {
        if (const Alias a = aliases::resolveAny(alias); !a.isServer()) directories << a.location;
    } catch (const Exception&) {
        // No location to look in: the temporary directory still is.
    }
    files::removeLeftovers(directories);
    for (const QString& directory : std::as_const(directories)) {
        if (files::onReadOnlyMedium(directory)) continue;
        recoverInterrupted(directory);
        files::removeStaleJournals(directory);
    }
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
    // Refuse before any work while a program has a table open; the transaction takes them.
    {
        const files::LocationLock probe(targets);
    }

    // Each copy is checked first, on a private copy that stays for the transaction.
    QStringList lines;
    std::vector<std::unique_ptr<files::Snapshot>> copies;
    std::vector<schema::TableDef> restoredDefs; // in the order of copies, with the records each holds
    std::vector<qint64> restoredRecords;
    QStringList restored;
    for (const schema::TableDef& def : std::as_const(defs)) {
        const QString source = QDir(directory).filePath(def.fileName);
        if (!QFileInfo::exists(source))
            throw EDBEngineError(pajak::text("The backup in %1 has no %2").arg(files::shortPath(directory), def.fileName));
        auto copy = std::make_unique<files::Snapshot>(source);
        if (def.fileName == settingsDef.fileName && holdsNoTable(copy->path())) continue;
        TableReport report;
        inspect(copy->path(), files::shortPath(source), def, report);
        if (!report.problems.isEmpty())
            throw EDBEngineError(pajak::text("Not restored: %1").arg(report.problems.join(QStringLiteral("; "))));
        copies.push_back(std::move(copy));
        restoredDefs.push_back(def);
        restoredRecords.push_back(report.records);
        restored << QDir(location).filePath(def.fileName);
        lines << pajak::text("Restored %1 (%2) from %3").arg(def.fileName, countText(def, report.records), files::shortPath(source));
        // A backup made before an upgrade brings the older widths back: said, not hidden.
        lines << report.notes;
    }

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
    for (const QString& path : std::as_const(restored))
        if (!QFileInfo::exists(path)) {
            createEmpty(path);
            made.paths << path;
        }

    // All the files in one transaction: a kill, a full disk or a power cut on the way leaves
    // every one as it was.
    sqlite::ExclusiveTransaction t(restored);
    for (int i = 0; i < int(copies.size()); ++i) t.attachReadOnly(copies[size_t(i)]->path(), QStringLiteral("b%1").arg(i));
    t.begin();
    for (int i = 0; i < int(copies.size()); ++i) replaceContent(t, t.schema(i), QStringLiteral("b%1").arg(i));
    // The history kept its every entry; that the records came back from a backup is one more.
    for (int i = 0; i < int(copies.size()); ++i) {
        if (!history::sqliteHas(t.db(), t.schema(i))) continue;
        const schema::TableDef& def = restoredDefs[size_t(i)];
        history::Writer writer(t.db(), t.schema(i));
        int rc = writer.enter(session::who(), true);
        if (rc == SQLITE_OK)
            rc = writer.summary(def.tableName(), pajak::text("restore from %1").arg(files::shortPath(directory)), restoredRecords[size_t(i)]);
        if (rc == SQLITE_OK) rc = writer.seal();
        if (rc != SQLITE_OK) t.fail(rc, text("Cannot restore"));
    }
    t.commit();
    made.keep = true;
    return lines;
}

} // namespace pajak::maintenance
