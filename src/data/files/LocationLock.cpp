/*
 * Takes a write lock on SQLite's lock bytes in each table file that exists and keeps the
 * descriptors open, since closing them drops the locks.
 */
#include "data/files/LocationLock.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/Internal.h"

#include <fcntl.h>

namespace pajak::files {

using namespace internal;

LocationLock::LocationLock(const QStringList& tablePaths)
{
    for (const QString& path : tablePaths) {
        const int fd = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            const int err = errno;
            // A constructor that throws never reaches its destructor, so the descriptors gathered
            // so far are closed here.
            for (int held : fds_) ::close(held);
            throw EDBEngineError(pajak::text("Cannot open table file %1: %2").arg(shortPath(path), causeOf(err)));
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kLockStart;
        lock.l_len = kLockLength;
        // F_SETLK fails at once instead of waiting; even a shared lock of another process on these
        // bytes refuses it.
        if (::fcntl(fd, F_SETLK, &lock) != 0) {
            ::close(fd);
            for (int held : fds_) ::close(held);
            fds_.clear();
            throw EDBEngineError(pajak::text("Table file %1 is open in a program (Pajak or another); close it first").arg(shortPath(path)));
        }
        fds_.push_back(fd);
    }
}

LocationLock::~LocationLock()
{
    for (int fd : fds_) ::close(fd);
}

} // namespace pajak::files
