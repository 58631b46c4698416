#include "data/files/Snapshot.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/Internal.h"
#include "data/files/Leftovers.h"

#include <QDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace pajak::files {

using namespace internal;

namespace {

std::function<void()>& midCopyHook()
{
    static std::function<void()> hook;
    return hook;
}

[[noreturn]] void cannotWrite(const QString& to, int err)
{
    throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(shortPath(to), causeOf(err)));
}

// Copies what `in` holds (open on `from`) to `to`, created owner-only, in the kernel where it
// can. `midway` runs once after the first chunk (tests put a writer there).
void copyOpen(int in, const QString& from, const QString& to, const std::function<void()>& midway)
{
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) cannotWrite(to, errno);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closeOut{out};
    constexpr size_t kChunk = size_t(8) << 20;
    loff_t at = 0;
    bool inKernel = true, first = true;
    QByteArray buffer;
    for (;;) {
        ssize_t n;
        if (inKernel) {
            loff_t outAt = at;
            n = ::copy_file_range(in, &at, out, &outAt, kChunk, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) && at == 0) {
                inKernel = false;
                continue;
            }
        } else {
            if (buffer.isEmpty()) buffer.resize(1 << 20);
            n = ::pread(in, buffer.data(), size_t(buffer.size()), at);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::pwrite(out, buffer.constData() + done, size_t(n - done), at + done);
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) cannotWrite(to, errno);
                done += w;
            }
            if (n > 0) at += n;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            // copy_file_range says nothing of which side failed: the target's disk is the likely one.
            if (err == ENOSPC || err == EDQUOT || err == EFBIG) cannotWrite(to, err);
            throw EDBEngineError(pajak::text("Cannot read %1: %2").arg(shortPath(from), causeOf(err)));
        }
        if (n == 0) break;
        if (first && midway) {
            first = false;
            midway();
        }
    }
}

// Copies `from` to `to`; false when `from` does not exist.
bool copyFile(const QString& from, const QString& to)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT) return false;
        throw EDBEngineError(pajak::text("Cannot read %1: %2").arg(shortPath(from), causeOf(errno)));
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closeIn{in};
    copyOpen(in, from, to, {});
    return true;
}

// The journals a table file may have beside it; the wal-index (-shm) is rebuilt from the
// write-ahead log by whoever opens a copy, so it is not taken.
const char* const kJournals[] = {"-wal", "-journal"};

// What tells whether a table file moved while it was copied, read in a few bytes: its size
// and header (the change counter and page count a commit in rollback mode bumps), and each
// journal's size and header. The write-ahead log's header holds its checkpoint sequence and
// salts, which change whenever it starts again from its beginning; frames appended to it do
// not change it, and a checkpoint writes only pages whose frames stay in it, so its size is
// left out and a copy of it taken after the table file still makes one state with it.
struct Marks {
    qint64 size = -1;
    QByteArray head;
    qint64 journalSize[2] = {-1, -1};
    QByteArray journalHead[2];
    bool operator==(const Marks&) const = default;
};

QByteArray headOf(int fd, int bytes)
{
    QByteArray head(bytes, '\0');
    const ssize_t n = ::pread(fd, head.data(), size_t(bytes), 0);
    head.resize(n < 0 ? 0 : int(n));
    return head;
}

Marks marksOf(int table, const QString& tablePath)
{
    Marks m;
    struct stat st {};
    if (::fstat(table, &st) == 0) m.size = st.st_size;
    m.head = headOf(table, 100);
    for (int i = 0; i < 2; ++i) {
        const int fd = ::open(native(tablePath + QLatin1String(kJournals[i])).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::fstat(fd, &st) == 0) m.journalSize[i] = st.st_size;
        m.journalHead[i] = headOf(fd, i == 0 ? 32 : 28);
        ::close(fd);
    }
    m.journalSize[0] = m.journalSize[0] > 0 ? 1 : m.journalSize[0]; // the log only grows: whether it holds anything
    return m;
}

// A shared lock on the table file as SQLite takes one (a read lock on its pending byte, one on
// the shared range, the pending byte let go), held by this descriptor alone (an open file
// description lock: the process's own locks, its views' included, are not touched). While it
// is held no writer in rollback mode can write into the file, nor can the last connection
// that closes in WAL mode write its log back and delete it. False when a writer holds the file.
bool lockShared(int fd)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockStart;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return false;
    struct flock shared = lock;
    shared.l_start = kLockStart + 2;
    shared.l_len = kLockLength - 2;
    const bool held = ::fcntl(fd, F_OFD_SETLK, &shared) == 0;
    lock.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &lock);
    return held;
}

} // namespace

void copyWhole(const QString& from, const QString& to)
{
    if (!copyFile(from, to)) throw EDBEngineError(pajak::text("Cannot read %1: %2").arg(shortPath(from), causeOf(ENOENT)));
}

void Snapshot::setMidCopyHookForTests(std::function<void()> hook) { midCopyHook() = std::move(hook); }

Snapshot::Snapshot(const QString& tablePath)
{
    {
        // Made and armed with no signal between: a Ctrl-C right after the making removes it.
        const SignalsHeld held;
        dir_ = std::make_unique<QTemporaryDir>(privateDirTemplate());
        if (!dir_->isValid()) throw EDBEngineError(pajak::text("Cannot make a temporary directory: %1").arg(dir_->errorString()));
        path_ = dir_->filePath(QFileInfo(tablePath).fileName());
        armed_ = std::make_unique<RemovedOnSignal>(native(path_), RemovedOnSignal::WithDirectory);
    }
    const int table = ::open(native(tablePath).constData(), O_RDONLY | O_CLOEXEC);
    if (table < 0) {
        if (errno == ENOENT) throw EDBEngineError(pajak::text("Table file %1 not found").arg(shortPath(tablePath)));
        throw EDBEngineError(pajak::text("Cannot read %1: %2").arg(shortPath(tablePath), causeOf(errno)));
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{table};
    std::function<void()> midway = midCopyHook();
    // Up to about ten seconds for a writer to let go of the file, or for it to hold still.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (attempt > 0) QThread::msleep(10);
        if (!lockShared(table)) continue;
        const Marks before = marksOf(table, tablePath);
        copyOpen(table, tablePath, path_, std::exchange(midway, {}));
        for (const char* suffix : kJournals) {
            const QString copy = path_ + QLatin1String(suffix);
            if (!copyFile(tablePath + QLatin1String(suffix), copy)) QFile::remove(copy);
        }
        const bool still = marksOf(table, tablePath) == before;
        struct flock unlock {};
        unlock.l_type = F_UNLCK;
        unlock.l_whence = SEEK_SET;
        unlock.l_start = kLockStart;
        unlock.l_len = kLockLength;
        ::fcntl(table, F_OFD_SETLK, &unlock);
        if (still) return;
    }
    throw EDBEngineError(pajak::text("Table file %1 kept changing while it was copied; try again").arg(shortPath(tablePath)));
}

namespace {

QByteArray packed(const Marks& m)
{
    QByteArray out = QByteArray::number(m.size) + ' ' + m.head;
    for (int i = 0; i < 2; ++i) out += ' ' + QByteArray::number(m.journalSize[i]) + ' ' + m.journalHead[i];
    return out;
}

} // namespace

InPlace::InPlace(const QString& tablePath) : path_(tablePath)
{
    fd_ = ::open(native(tablePath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 || !lockShared(fd_)) return;
    const Marks m = marksOf(fd_, tablePath);
    // A log or a journal beside it, even an empty one: a program has it open, or left one.
    if (m.journalSize[0] >= 0 || m.journalSize[1] >= 0) return;
    marks_ = packed(m);
    held_ = true;
}

InPlace::~InPlace()
{
    if (fd_ >= 0) ::close(fd_);
}

bool InPlace::still() const { return held_ && packed(marksOf(fd_, path_)) == marks_; }

} // namespace pajak::files
