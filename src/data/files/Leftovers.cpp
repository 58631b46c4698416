#include "data/files/Leftovers.h"

#include "data/files/Internal.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>

namespace pajak::files {

using namespace internal;

namespace {

// The process `pid` has ended: no such process (one of another user still counts as running).
bool ended(qint64 pid)
{
    if (pid <= 0 || pid == ::getpid()) return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

bool ownedByMe(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && st.st_uid == ::getuid();
}

// A table file whose header says WAL mode (file format versions 2 and 2).
bool inWalMode(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char header[20] = {};
    const bool wal = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) && std::memcmp(header, "SQLite format 3", 16) == 0
                     && header[18] == 2 && header[19] == 2;
    ::close(fd);
    return wal;
}

} // namespace

QString privateDirTemplate() { return QDir(QDir::tempPath()).filePath(QStringLiteral("pajak-data-%1-XXXXXX").arg(::getpid())); }

QString partName(const QString& fileName) { return QStringLiteral(".%1.part-%2").arg(fileName).arg(::getpid()); }

int removeLeftovers(const QStringList& directories)
{
    int removed = 0;
    static const QRegularExpression privateDir(QStringLiteral("^pajak-data-(\\d+)-[A-Za-z0-9]{6}$"));
    const QDir tmp(QDir::tempPath());
    for (const QString& name : tmp.entryList({QStringLiteral("pajak-data-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const auto m = privateDir.match(name);
        const QString path = tmp.filePath(name);
        if (!m.hasMatch() || !ownedByMe(path) || !ended(m.captured(1).toLongLong())) continue;
        if (QDir(path).removeRecursively()) ++removed;
    }
    // ".NAME.part-PID", a file written beside NAME, with the journals SQLite kept beside it;
    // ".NAME.part-PID-XXXXXX" as FileBeside makes it; ".NAME.new-PID", a backup being made.
    static const QRegularExpression part(QStringLiteral("^\\..+\\.(part|new)-(\\d+)(-[A-Za-z0-9]{6})?(-journal|-wal|-shm)?$"));
    for (const QString& directory : directories) {
        if (directory.isEmpty()) continue;
        const QDir dir(directory);
        for (const QFileInfo& entry :
             dir.entryInfoList({QStringLiteral(".*")}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
            const auto m = part.match(entry.fileName());
            if (!m.hasMatch() || !ownedByMe(entry.filePath()) || !ended(m.captured(2).toLongLong())) continue;
            const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                  : ::unlink(native(entry.filePath()).constData()) == 0;
            if (gone) ++removed;
        }
    }
    return removed;
}

int removeStaleJournals(const QString& directory)
{
    int removed = 0;
    const QDir dir(directory);
    for (const QString& name : dir.entryList({QStringLiteral("*.db-journal")}, QDir::Files | QDir::Hidden)) {
        const QString journal = dir.filePath(name);
        const QString table = dir.filePath(name.chopped(8));
        if (!ownedByMe(journal)) continue;
        const int fd = ::open(native(table).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // A program that holds any lock on the table may be writing that journal now.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = kLockStart;
        probe.l_len = kLockLength;
        const bool free = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
        ::close(fd);
        if (!free) continue;
        // SQLite reads a journal only beside a file in rollback mode, and only one whose first
        // byte is not zero.
        QFile f(journal);
        const bool unread = inWalMode(table) || (f.open(QIODevice::ReadOnly) && (f.size() == 0 || f.read(1) == QByteArray(1, '\0')));
        f.close();
        if (unread && ::unlink(native(journal).constData()) == 0) ++removed;
    }
    // A super-journal ties the journals of one commit over several files; with no journal
    // left it ties nothing (SQLite leaves one behind when a cut came before its children
    // named it), unless a commit is running now, which holds its first table's lock.
    if (!dir.entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden).isEmpty()) return removed;
    for (const QString& name : dir.entryList({QStringLiteral("*.db-mj*")}, QDir::Files | QDir::Hidden)) {
        const QString super = dir.filePath(name);
        const QString table = dir.filePath(name.section(QStringLiteral("-mj"), 0, 0));
        if (!ownedByMe(super)) continue;
        const int fd = ::open(native(table).constData(), O_RDONLY | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = kLockStart;
        probe.l_len = kLockLength;
        const bool free = fd < 0 || (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_UNLCK);
        if (fd >= 0) ::close(fd);
        if (free && ::unlink(native(super).constData()) == 0) ++removed;
    }
    return removed;
}

} // namespace pajak::files
