/*
 * Keeps named data locations in an INI file under the user's configuration directory and turns a
 * name into the directory or server address it stands for. Reading goes through a strict check of
 * the file's text before QSettings parses it, so a damaged file raises an EDBEngineError instead
 * of looking empty. Lookups read the file afresh, with no cache between calls, and writers look up
 * the old entry before they change it. Listing returns entries as they stand; whether an entry is
 * usable is decided when its name is resolved. A further guard uses the same list to keep output
 * files out of the data directories.
 */
#include "data/Alias.h"

#include "data/Exception.h"
#include "data/Field.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/postgres/Pg.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pajak::aliases {

namespace {

// An XDG base directory: the variable when it holds an absolute path, else the fallback
// under the home directory (relative values are to be ignored).
QString xdgDir(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    // cleanPath drops a trailing slash, so "/home/a/cfg/" becomes "/home/a/cfg" and callers can
    // append "/pajak/..." directly.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + '/' + fallbackUnderHome);
}

// An entry holds Directory or Uri depending on its kind; set() removes the one that does not
// apply.
const QString kDriverKey = QStringLiteral("Driver");
const QString kDirectoryKey = QStringLiteral("Directory");
const QString kUriKey = QStringLiteral("Uri");

// A control character or a text direction override: never part of a name or a path here.
bool hasControl(const QString& text) { return refusedIn(text) != TextRefusal::None; }

// Reads the alias file and looks at every line before QSettings does: QSettings takes an
// unreadable, binary or damaged file for an empty one, and of a key given twice it silently
// keeps one. Throws EDBEngineError naming the file, and the line where one is to blame.
void checkFile(const QString& file)
{
    const QString shown = files::shortPath(file);
    const QByteArray native = QFile::encodeName(file);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes the type checks below.
    if (::stat(native.constData(), &st) != 0) {
        if (errno == ENOENT) return; // no aliases defined yet
        throw EDBEngineError(pajak::text("Cannot read the alias file %1: %2").arg(shown, files::causeOf(errno)));
    }
    if (S_ISDIR(st.st_mode)) throw EDBEngineError(pajak::text("Cannot read the alias file %1: it is a directory").arg(shown));
    // Tested before open, because opening a FIFO for reading would block until something writes to
    // it.
    if (!S_ISREG(st.st_mode)) throw EDBEngineError(pajak::text("Cannot read the alias file %1: it is not a file").arg(shown));
    // The limit is 4194304 bytes; a file of exactly that size is still read. The whole file is
    // held in memory below.
    if (st.st_size > 4 * 1024 * 1024)
        throw EDBEngineError(pajak::text("Cannot read the alias file %1: it is too large to be an alias file").arg(shown));
    // Opened by descriptor so that errno gives the cause of a failure; AutoCloseHandle then hands
    // the descriptor to the QFile, which closes it.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EDBEngineError(pajak::text("Cannot read the alias file %1: %2").arg(shown, files::causeOf(errno)));
    QFile in;
    QByteArray bytes;
    if (in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) bytes = in.readAll();
    // Covers a failed open and a failed read alike, so a partly read file is never checked as if
    // it were whole.
    if (in.error() != QFileDevice::NoError) {
        throw EDBEngineError(pajak::text("Cannot read the alias file %1: %2").arg(shown, in.errorString()));
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xfeff))) text.remove(0, 1); // a byte order mark an editor wrote
    // fromUtf8 turns invalid bytes into the replacement character, so finding one means the file
    // is not UTF-8. A file that really contains that character is refused as well.
    if (bytes.contains('\0') || text.contains(QChar::ReplacementCharacter))
        throw EDBEngineError(pajak::text("Cannot read the alias file %1: it is not a text file").arg(shown));

    // Keys above the first section header belong to the group QSettings calls General.
    QString group = QStringLiteral("General");
    QHash<QString, int> seen; // "group\nkey" (group without regard to case) -> line
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also takes off the carriage return of a file with CRLF line ends.
        const QString line = lines[i].trimmed();
        const int number = i + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        // A header holding a control character is not accepted here and falls through to the
        // checks below, which refuse it.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && !hasControl(line)) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // indexOf gives -1 without an equals sign and 0 for a line such as "=x" that has no key;
        // both are refused.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || hasControl(line))
            throw EDBEngineError(pajak::text("Cannot read the alias file %1: line %2 is neither [NAME] nor KEY=VALUE").arg(shown).arg(number));
        const QString key = line.left(eq).trimmed();
        // The lines were split at the newline, so neither part can contain it and two different
        // pairs cannot give the same id. Driver under [Kantor] and again under [KANTOR] both give
        // "kantor\ndriver", which is refused; a repeated header with different keys is not.
        const QString id = group.toLower() + QLatin1Char('\n') + key.toLower();
        if (const auto first = seen.constFind(id); first != seen.cend())
            throw EDBEngineError(pajak::text("The alias file %1 gives %2 of alias '%3' twice: on line %4 and again on line %5")
                                     .arg(shown, key, group)
                                     .arg(*first)
                                     .arg(number));
        seen.insert(id, number);
    }
}

} // namespace

// Returns the message to show, or an empty string when the name can be used. A slash separates
// groups in QSettings, so "a/b" would be stored as a subgroup and listed as "a"; brackets and the
// equals sign are the file's own syntax.
QString nameProblem(const QString& name)
{
    if (name.trimmed().isEmpty()) return pajak::text("An alias name cannot be empty");
    if (hasControl(name)) return pajak::text("Invalid alias name: it contains a control character");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('['))
        || name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('=')))
        return pajak::text("Invalid alias name '%1': it may not contain / \\ [ ] or =").arg(name);
    return {};
}

// Returns an empty string when there is no problem. set() applies it to server locations too,
// before their own check.
QString directoryProblem(const QString& directory)
{
    if (directory.trimmed().isEmpty()) return pajak::text("An alias needs a directory; an empty one is not allowed");
    if (hasControl(directory)) return pajak::text("Invalid directory: it contains a control character");
    return {};
}

QString configFile() { return xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/pajak/aliases.ini"); }

QString defaultDataDirectory() { return xdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/pajak/ZR"); }

QList<Alias> all()
{
    QList<Alias> result;
    checkFile(configFile());
    // checkFile() accepts a missing file silently: no file simply means no aliases.
    if (!QFileInfo::exists(configFile())) return result;
    QSettings ini(configFile(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EDBEngineError(pajak::text("Cannot read the alias file %1").arg(files::shortPath(configFile())));
    for (const QString& group : ini.childGroups()) {
        ini.beginGroup(group);
        // The location stays empty at first, because isServer() has to be asked before it is known
        // which key holds it. A missing key gives an empty string, which is left for resolving to
        // refuse.
        Alias a{group, ini.value(kDriverKey).toString(), {}};
        a.location = ini.value(a.isServer() ? kUriKey : kDirectoryKey).toString();
        result.append(a);
        ini.endGroup();
    }
    return result;
}

std::optional<Alias> find(const QString& name)
{
    // Alias names are matched without regard to case, as the data layer has always done.
    for (const Alias& alias : all())
        if (alias.name.compare(name, Qt::CaseInsensitive) == 0) return alias;
    return std::nullopt;
}

// Adds the alias or overwrites the one of that name. All checks come before the directory is
// created, so refused input leaves nothing behind on disk.
void set(const Alias& alias)
{
    if (const QString problem = nameProblem(alias.name); !problem.isEmpty()) throw EDBEngineError(problem);
    if (const QString problem = directoryProblem(alias.location); !problem.isEmpty()) throw EDBEngineError(problem);
    if (alias.isServer()) pg::checkLocation(alias.location); // refuses a password
    const QString file = configFile();
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir)) throw EDBEngineError(pajak::text("Cannot create the configuration directory %1").arg(files::shortPath(dir)));
    QSettings ini(file, QSettings::IniFormat);
    // Replace an alias spelled with another case instead of keeping both.
    if (auto old = find(alias.name); old && old->name != alias.name) ini.remove(old->name);
    // The old spelling has to be gone by now: with "Kantor" and "KANTOR" both in the file,
    // checkFile() would see Driver given twice and refuse the whole file from then on.
    ini.beginGroup(alias.name);
    ini.setValue(kDriverKey, alias.driver.isEmpty() ? QStringLiteral("sqlite") : alias.driver);
    // An alias that changes from a directory to a server, or back, must not keep its former
    // location under the other key.
    ini.remove(alias.isServer() ? kDirectoryKey : kUriKey);
    ini.setValue(alias.isServer() ? kUriKey : kDirectoryKey, alias.location);
    ini.endGroup();
    // Writes now, so that status() below reports on the write; left to the destructor, a failure
    // would go unnoticed.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        // QSettings keeps no error number. It writes a new file beside the old one and renames
        // it into place, so the directory must take a file; an existing file must be writable.
        int error = 0;
        // Creating and renaming a file in a directory takes both write and search permission. If
        // neither test finds a cause, error stays 0 and the message ends without one.
        if (::access(QFile::encodeName(dir).constData(), W_OK | X_OK) != 0)
            error = errno;
        else if (QFileInfo::exists(file) && ::access(QFile::encodeName(file).constData(), W_OK) != 0)
            error = errno;
        const QString cause = error != 0 ? QStringLiteral(": ") + files::causeOf(error) : QString();
        throw EDBEngineError(pajak::text("Cannot write alias '%1' to %2%3").arg(alias.name, files::shortPath(file), cause));
    }
}

// Returns false when no such alias exists, and throws when the file cannot be read or written.
bool remove(const QString& name)
{
    auto old = find(name);
    if (!old) return false;
    QSettings ini(configFile(), QSettings::IniFormat);
    // Removes the group by its stored spelling, which may differ in case from the name given,
    // together with its keys.
    ini.remove(old->name);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw EDBEngineError(pajak::text("Cannot remove alias '%1' from %2").arg(name, files::shortPath(configFile())));
    return true;
}

namespace {

// The alias `name` as defined; throws naming the config file when it is not.
Alias defined(const QString& name)
{
    if (name.isEmpty()) throw EDBEngineError(pajak::text("No alias given (DatabaseName is empty)"));
    auto alias = find(name);
    if (!alias) throw EDBEngineError(pajak::text("Alias '%1' is not defined (looked in %2)").arg(name, files::shortPath(configFile())));
    return *alias;
}

// The directory of `alias` (looked up as `name`); throws when it points elsewhere or nowhere.
QString directoryOf(const QString& name, const Alias& alias)
{
    if (alias.isServer())
        throw EDBEngineError(
            pajak::text("Alias '%1' points to a database server, not a directory (%2)").arg(name, files::shortPath(configFile())));
    if (alias.driver.compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) != 0)
        throw EDBEngineError(pajak::text("Alias '%1' uses driver '%2'; only 'sqlite' and 'postgresql' are supported (%3)")
                                 .arg(name, alias.driver, files::shortPath(configFile())));
    if (alias.location.isEmpty())
        throw EDBEngineError(pajak::text("Alias '%1' names no directory (%2)").arg(name, files::shortPath(configFile())));
    return alias.location;
}

} // namespace

// Accepts directories and servers. The server location is checked again although set() did so,
// since the file can also be edited by hand.
Alias resolveAny(const QString& name)
{
    const Alias alias = defined(name);
    if (alias.isServer()) {
        if (alias.location.isEmpty())
            throw EDBEngineError(pajak::text("Alias '%1' names no server (%2)").arg(name, files::shortPath(configFile())));
        pg::checkLocation(alias.location);
        return alias;
    }
    // Called for its exceptions; the directory it returns is already in the alias.
    directoryOf(name, alias);
    return alias;
}

// For callers that need a directory: a server alias throws. The path comes back as stored, without
// a test that it exists.
QString resolve(const QString& name) { return directoryOf(name, defined(name)); }

QString describe(const Alias& alias) { return alias.isServer() ? pg::describe(alias.location) : alias.location; }

// Gives the stored location for display. One that pg::checkLocation() refuses is not returned as
// it stands but as pg::describe() words it, with the reason added, so a listing does not stop at a
// bad entry.
QString shown(const Alias& alias)
{
    if (!alias.isServer()) return alias.location;
    try {
        pg::checkLocation(alias.location);
        return alias.location;
    } catch (const EDBEngineError& e) {
        return pajak::text("%1 (refused: %2)").arg(pg::describe(alias.location), e.message());
    }
}

bool looksLikeServer(const QString& location) { return pg::looksLikeServer(location); }

namespace {

// `path` or a directory above it is `dir`.
bool inside(const QString& path, const QString& dir)
{
    // The slash is added so that "/data/ZR2" does not count as inside "/data/ZR"; the root
    // directory already ends in one.
    return path == dir || path.startsWith(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
}

} // namespace

// Throws when writing `target` would put a file into an alias's directory. The target need not
// exist yet. A damaged alias file throws here too.
void refuseInsideLocation(const QString& target)
{
    const QFileInfo info(target);
    const QString file = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    // Resolves links in the parent of a file not yet there: if /tmp/out links to /data/ZR, the
    // target /tmp/out/a.csv looks harmless by its path, but its parent resolves to /data/ZR. Empty
    // when the parent does not exist.
    const QString parent = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    for (const Alias& a : all()) {
        if (a.driver.compare(QStringLiteral("sqlite"), Qt::CaseInsensitive) != 0 || a.location.isEmpty()) continue;
        const QString canonical = QFileInfo(a.location).canonicalFilePath();
        // canonicalFilePath() is empty for a directory that does not exist, so its cleaned
        // absolute path is compared instead.
        const QString dir = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(a.location).absoluteFilePath()) : canonical;
        if ((!parent.isEmpty() && inside(parent, dir)) || inside(file, dir))
            throw EDBEngineError(pajak::text("refused to write %1: it is inside the data location of alias %2 (%3)").arg(file, a.name, dir));
    }
}

} // namespace pajak::aliases
