/*
 * Swaps a descriptor for /dev/null and later restores it from a saved duplicate.
 */
#include "data/files/LibraryQuiet.h"

#include "data/files/Internal.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace pajak::files {

using namespace internal;

LibraryQuiet::LibraryQuiet(int fd) : fd_(fd)
{
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
    saved_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, fd);
    if (null >= 0) ::close(null);
}

LibraryQuiet::~LibraryQuiet()
{
    if (saved_ < 0) return;
    // Flushed while fd_ still leads to /dev/null, or the library's buffered text would appear
    // after the restore.
    std::fflush(fd_ == STDOUT_FILENO ? stdout : stderr);
    ::dup2(saved_, fd_);
    ::close(saved_);
}

} // namespace pajak::files
