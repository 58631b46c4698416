/*
 * Turns failures to reach a table file into messages that name the cause. One path checks ahead:
 * the directory, then the file, then read access, throwing at the first obstacle. The other works
 * backwards from an error SQLite has already met, probing the files and the directory to find
 * which one refused. Both shorten paths for display only and share the same wording for system
 * errors.
 */
#include "data/files/Causes.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "data/files/Internal.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <cstring>
#include <fcntl.h>

namespace pajak::files {

using namespace internal;

QString shortPath(const QString& path, int max)
{
    // A limit below 8 shortens nothing, which keeps head at 3 or more, so the index head - 1 below
    // stays valid.
    if (path.size() <= max || max < 8) return path;
    // With max 200, head is 99 and tail 100; the ellipsis makes 200. A surrogate pair at a cut is
    // dropped whole, so the result may be shorter, never longer.
    qsizetype head = max / 2 - 1;
    qsizetype tail = max - head - 1;
    // Never cut between the two halves of a surrogate pair.
    if (path[head - 1].isHighSurrogate()) --head;
    if (path[path.size() - tail].isLowSurrogate()) --tail;
    return path.left(head) + QChar(0x2026) + path.right(tail);
}

bool onReadOnlyMedium(const QString& directory) { return readOnlyFileSystem(directory); }

QString causeOf(int error)
{
    // Codes that mean the same to a user share one text: an exhausted quota reads as a full disk.
    // Others fall back to the system's own wording, which does not pass through the translator.
    switch (error) {
    case EACCES:
    case EPERM: return pajak::text("permission denied");
    case EROFS: return pajak::text("the file system is read-only");
    case ENOSPC:
    case EDQUOT: return pajak::text("disk full");
    case ENOENT: return pajak::text("no such file or directory");
    case EISDIR: return pajak::text("it is a directory");
    case ENOTDIR: return pajak::text("a part of the path is not a directory");
    case EIO: return pajak::text("input/output error");
    case ENAMETOOLONG: return pajak::text("the name is too long");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString tableFile(const QString& alias, const QString& directory, const QString& fileName)
{
    const QString dir = shortPath(directory);
    struct stat st {};
    // The directory is tested before the file, so that a missing location is not reported as a
    // missing table. The arg() calls taking several strings fill the placeholders in one pass, so
    // a "%2" inside a path stays as it is.
    if (const int err = statOf(directory, st); err == ENOENT)
        throw EDBEngineError(pajak::text("Directory %1 of alias '%2' does not exist").arg(dir, alias));
    else if (err == EACCES)
        throw EDBEngineError(pajak::text("Permission denied: directory %1 of alias '%2' cannot be reached").arg(dir, alias));
    else if (err != 0)
        throw EDBEngineError(pajak::text("Cannot reach directory %1 of alias '%2': %3").arg(dir, alias, causeOf(err)));
    if (!S_ISDIR(st.st_mode)) throw EDBEngineError(pajak::text("%1, the location of alias '%2', is not a directory").arg(dir, alias));

    const QString path = QDir(directory).filePath(fileName);
    // This reuses st, so the directory's type must have been tested by now. EACCES here concerns
    // searching the directory, not reading the file, which is tried separately below.
    if (const int err = statOf(path, st); err == ENOENT)
        throw EDBEngineError(pajak::text("Table file %1 not found in %2 (alias '%3')").arg(fileName, dir, alias));
    else if (err == EACCES)
        throw EDBEngineError(pajak::text("Permission denied: directory %1 of alias '%2' cannot be searched").arg(dir, alias));
    else if (err != 0)
        throw EDBEngineError(pajak::text("Cannot reach table file %1: %2").arg(shortPath(path), causeOf(err)));
    if (!S_ISREG(st.st_mode)) throw EDBEngineError(pajak::text("Table file %1 is not a file").arg(shortPath(path)));
    if (const int err = tryAccess(path, R_OK); err != 0)
        throw EDBEngineError(pajak::text("Cannot open table file %1: %2").arg(shortPath(path), causeOf(err)));
    return path;
}

QString openCause(const QString& directory, const QString& path, int error)
{
    const QString file = shortPath(path);
    if (error == ENOSPC || error == EDQUOT) return pajak::text("Cannot open table file %1: disk full").arg(file);
    // Comes before the permission probes, because on a read-only mount the write tests below would
    // fail too and be blamed on permissions.
    if (error == EROFS || readOnlyFileSystem(directory))
        return pajak::text("Cannot open table file %1: the file system is read-only").arg(file);
    // SQLite answers some refusals without a system error ("attempt to write a readonly
    // database"): look for a permission that is missing then too.
    if (error == EACCES || error == EPERM || error == 0) {
        // Which file: the table, a journal beside it, or the directory that must hold them.
        if (tryAccess(path, R_OK) != 0) return pajak::text("Permission denied: cannot read table file %1").arg(file);
        // A journal that does not exist is no obstacle; one that does must be both readable and
        // writable.
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString journal = path + QLatin1String(suffix);
            if (QFile::exists(journal) && tryAccess(journal, R_OK | W_OK) != 0)
                return pajak::text("Permission denied: cannot open %1, the journal of table file %2").arg(shortPath(journal), file);
        }
        // Making a new file in a directory takes write and search permission on it together.
        if (::access(native(directory).constData(), W_OK | X_OK) != 0)
            return pajak::text("Permission denied: cannot create the journal of table file %1 in directory %2").arg(file, shortPath(directory));
        if (error != 0) return pajak::text("Permission denied: cannot open table file %1").arg(file);
        // With error 0 and no probe failing, nothing is known, so the empty text leaves the caller
        // with SQLite's message.
        return {};
    }
    if (error != 0) return pajak::text("Cannot open table file %1: %2").arg(file, causeOf(error));
    return {};
}

} // namespace pajak::files
