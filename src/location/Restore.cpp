#include "location/Restore.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Text.h"
#include "data/Upkeep.h"
#include "data/files/Causes.h"
#include "data/files/FileBeside.h"
#include "data/files/Leftovers.h"
#include "data/files/LocationLock.h"
#include "data/files/Signals.h"
#include "data/files/Snapshot.h"
#include "location/Backup.h"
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
    QStringList copyPaths;
    QList<schema::TableDef> restoredDefs; // in the order of copies, with the records each holds
    QList<qint64> restoredRecords;
    QStringList restored;
    for (const schema::TableDef& def : std::as_const(defs)) {
        const QString source = QDir(directory).filePath(def.fileName);
        if (!QFileInfo::exists(source))
            throw EDBEngineError(pajak::text("The backup in %1 has no %2").arg(files::shortPath(directory), def.fileName));
        auto copy = std::make_unique<files::Snapshot>(source);
        if (def.fileName == settingsDef.fileName && upkeep::holdsNoTable(copy->path())) continue;
        const upkeep::TableReport report
            = upkeep::inspectFile(copy->path(), files::shortPath(source), upkeep::atDeclaredWidths(copy->path(), def));
        if (!report.problems.isEmpty())
            throw EDBEngineError(pajak::text("Not restored: %1").arg(report.problems.join(QStringLiteral("; "))));
        copyPaths << copy->path();
        copies.push_back(std::move(copy));
        restoredDefs << def;
        restoredRecords << report.records;
        restored << QDir(location).filePath(def.fileName);
        lines << pajak::text("Restored %1 (%2) from %3").arg(def.fileName, countText(def, report.records), files::shortPath(source));
        // A backup made before an upgrade brings the older widths back: said, not hidden.
        lines << report.notes;
    }

    upkeep::replaceFromCopies(restored, copyPaths, restoredDefs, restoredRecords,
                              pajak::text("restore from %1").arg(files::shortPath(directory)));
    return lines;
}

} // namespace pajak::maintenance
