#pragma once
// Internal to src/data/files: the small system calls its parts share.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace pajak::files::internal {

inline QByteArray native(const QString& path) { return QFile::encodeName(path); }

inline int statOf(const QString& path, struct stat& st) { return ::stat(native(path).constData(), &st) == 0 ? 0 : errno; }

inline bool readOnlyFileSystem(const QString& directory)
{
    struct statvfs vfs {};
    return ::statvfs(native(directory).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

// 0 when `path` may be accessed as `mode` asks (access(2)), else the system error. Never
// open and close a table file to find out: closing any descriptor of a file drops every
// POSIX lock this process holds on it, SQLite's locks of the views included.
inline int tryAccess(const QString& path, int mode) { return ::access(native(path).constData(), mode) == 0 ? 0 : errno; }

// SQLite's lock bytes in a table file (pending, reserved and the shared range): a
// connection holds a shared lock there for as long as it has the file open in WAL mode.
inline constexpr off_t kLockStart = 0x40000000;
inline constexpr off_t kLockLength = 2 + 510;

} // namespace pajak::files::internal
