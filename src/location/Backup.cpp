#include "location/Backup.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/OldTableHeader.h"
#include "data/Text.h"
#include "data/Upkeep.h"
#include "data/files/Causes.h"
#include "data/files/FileBeside.h"
#include "data/files/Leftovers.h"
#include "data/files/LocationLock.h"
#include "data/files/Signals.h"
#include "data/files/Snapshot.h"
#include "location/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pajak::maintenance {

// `a` and `b` name the same directory.
bool sameDirectory(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString countText(const schema::TableDef& def, qint64 records)
{
    if (def.fileName == settings::fileName())
        return QStringLiteral("%1 setting%2").arg(records).arg(records == 1 ? QString() : QStringLiteral("s"));
    return pajak::text("%1 records").arg(records);
}

namespace {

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
        for (const QString& place : upkeep::open(a)->directories())
            if (!place.isEmpty() && sameDirectory(directory, place))
                throw EDBEngineError(
                    pajak::text("%1 is the data location of alias '%2'; back up into a directory of its own").arg(dir, a.name));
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

} // namespace

void refuseOnServer(const QString& alias, upkeep::FileJob job)
{
    std::unique_ptr<upkeep::Upkeep> location;
    try {
        location = upkeep::open(alias);
    } catch (const Exception&) {
        return; // the command itself says what is wrong with the alias
    }
    location->tableDirectory(job);
}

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
        if (defs[i].fileName == settingsDef.fileName && upkeep::holdsNoTable(copy->path())) continue;
        const upkeep::TableReport report
            = upkeep::inspectFile(copy->path(), files::shortPath(sources[i]), upkeep::atDeclaredWidths(copy->path(), defs[i]));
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
        upkeep::copyTableFile(copies[size_t(i)]->path(), to);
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

} // namespace pajak::maintenance
