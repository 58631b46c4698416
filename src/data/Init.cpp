/*
 * Sets up a directory of SQLite table files and the alias that names it. The directory is settled
 * first, from the existing alias, the wanted path or the default, and then checked, created and
 * filled. A failing step throws and ends the run, while finished steps stay on disk and are
 * reported as kept by the next run.
 */
#include "data/Init.h"

#include "data/Rules.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/NetworkShare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace pajak::init {

namespace {

// Creates `dir` owner-only; an existing directory is kept as it is.
void makeDataDirectory(const QString& dir, const std::function<void(const QString&)>& say)
{
    const QFileInfo info(dir);
    if (info.exists()) {
        if (!info.isDir()) throw EDBEngineError(text("%1 exists and is not a directory").arg(dir));
        say(text("Kept directory %1").arg(dir));
        return;
    }
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent)) throw EDBEngineError(text("Cannot create directory %1").arg(parent));
    // Only this last directory gets mode 0700; mkpath makes missing parents with the process's
    // default permissions. mkdir also fails if the name has appeared since the check above.
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0) throw EDBEngineError(text("Cannot create directory %1").arg(dir));
    say(text("Created directory %1").arg(dir));
}

} // namespace

void embedded(const QString& alias, const QString& wanted, const std::function<void(const QString&)>& say, const Widths& widths)
{
    QString dir;
    const auto existing = aliases::find(alias);
    if (existing) {
        dir = existing->location;
        // Only the stored location is normalised here, so `wanted` must arrive in cleanPath form:
        // a stored /srv/p/ matches a wanted /srv/p, but not the other way round.
        if (!wanted.isEmpty() && QDir::cleanPath(dir) != wanted)
            throw EDBEngineError(text("alias %1 already points to %2; kept it (change it with: pajak-data alias set %1 %3)")
                                     .arg(alias, aliases::describe(*existing), shellWord(wanted)));
        if (existing->driver.compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) != 0)
            throw EDBEngineError(text("alias %1 uses driver '%2'; kept it, but only 'sqlite' is supported").arg(alias, existing->driver));
    } else {
        dir = wanted.isEmpty() ? aliases::defaultDataDirectory() : wanted;
    }

    // Both checks come before the first write, so a directory they reject leaves nothing behind.
    files::checkPathLength(dir);
    files::refuseNetworkShare(dir);
    makeDataDirectory(dir, say);
    for (const schema::TableDef& def : schema::all()) {
        const QString path = QDir(dir).filePath(def.fileName);
        if (QFileInfo::exists(path)) {
            say(text("Kept table file %1 (not changed)").arg(path));
            continue;
        }
        // `widths` reaches only the files made in this run; a kept file stays with the columns it
        // has.
        schema::create(dir, rules::withWidths(def, widths));
        say(text("Created table file %1").arg(path));
    }
    if (existing) {
        say(text("Kept alias %1 -> %2").arg(existing->name, dir));
    } else {
        aliases::set(Alias{alias, QStringLiteral("sqlite"), dir});
        say(text("Defined alias %1 -> %2 (in %3)").arg(alias, dir, aliases::configFile()));
    }
}

QString shellWord(const QString& word)
{
    // The + makes an empty word fail the match, so it comes out as '' instead of vanishing from
    // the command line.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+,:@=-]+$"));
    if (plain.match(word).hasMatch()) return word;
    // Inside single quotes a quote cannot be escaped, so each one closes the string, adds \' and
    // reopens it: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

bool noAliasFile()
{
    // A dangling link or anything else under the file's name counts as a file: it is not
    // replaced by a set-up nobody asked for.
    const QFileInfo file(aliases::configFile());
    return !file.exists() && !file.isSymLink();
}

} // namespace pajak::init
