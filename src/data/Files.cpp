#include "data/Files.h"

#include "data/Exception.h"
#include "data/Text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pajak::files {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

int statOf(const QString& path, struct stat& st)
{
    return ::stat(native(path).constData(), &st) == 0 ? 0 : errno;
}

bool readOnlyFileSystem(const QString& directory)
{
    struct statvfs vfs {};
    return ::statvfs(native(directory).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

// 0 when `path` may be accessed as `mode` asks (access(2)), else the system error. Never
// open and close a table file to find out: closing any descriptor of a file drops every
// POSIX lock this process holds on it, SQLite's locks of the views included.
int tryAccess(const QString& path, int mode)
{
    return ::access(native(path).constData(), mode) == 0 ? 0 : errno;
}

// Copies `from` to `to` (created owner-only), feeding what it read to `hash`. Returns false
// when `from` does not exist; throws when it cannot be read or the copy cannot be written.
bool copyFile(const QString& from, const QString& to, QCryptographicHash* hash)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT) return false;
        throw EDBEngineError(pajak::text("Cannot read %1: %2").arg(shortPath(from), causeOf(errno)));
    }
    int out = -1;
    if (!to.isEmpty()) {
        out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) {
            const int err = errno;
            ::close(in);
            throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(shortPath(to), causeOf(err)));
        }
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        if (hash) hash->addData(QByteArrayView(buffer.constData(), n));
        for (ssize_t done = 0; out >= 0 && done < n;) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                const int werr = errno;
                ::close(in);
                ::close(out);
                throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(shortPath(to), causeOf(werr)));
            }
            done += w;
        }
    }
    ::close(in);
    if (out >= 0) ::close(out);
    if (err != 0) throw EDBEngineError(pajak::text("Cannot read %1: %2").arg(shortPath(from), causeOf(err)));
    return true;
}

// The journals a table file may have beside it; the wal-index (-shm) is rebuilt from the
// write-ahead log by whoever opens a copy, so it is not taken.
const char* const kJournals[] = {"-wal", "-journal"};

// SQLite's lock bytes in a table file (pending, reserved and the shared range): a
// connection holds a shared lock there for as long as it has the file open in WAL mode.
constexpr off_t kLockStart = 0x40000000;
constexpr off_t kLockLength = 2 + 510;

// The files to remove when a signal ends the process, in slots a signal handler may read
// (no allocation, no lock): a slot is free, being filled, or armed.
constexpr int kSlots = 32;
enum SlotState : int { kFree, kFilling, kArmed };
struct Slot {
    std::atomic<int> state{kFree};
    int kind = 0;
    char path[PATH_MAX];
};
Slot g_slots[kSlots];

// The signals that end a process which a user or the system sends to stop a command.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Appends `suffix` to `path` into `out` (of PATH_MAX + 16 bytes); async-signal-safe.
void joined(char* out, const char* path, const char* suffix)
{
    const std::size_t n = std::strlen(path);
    std::memcpy(out, path, n);
    std::strcpy(out + n, suffix);
}

void removeArmed(int signal)
{
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kArmed) continue;
        ::unlink(slot.path);
        if (slot.kind == RemovedOnSignal::JustTheFile) continue;
        char other[PATH_MAX + 16];
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            joined(other, slot.path, suffix);
            ::unlink(other);
        }
        if (slot.kind == RemovedOnSignal::WithDirectory) {
            std::strcpy(other, slot.path);
            if (char* slash = std::strrchr(other, '/'); slash && slash != other) {
                *slash = '\0';
                ::rmdir(other);
            }
        }
    }
    // The handler was reset on entry: raised again, the signal ends the process as it would
    // have, once this handler returns (the exit status says which signal it was).
    ::raise(signal);
}

void installHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int sig : kEndingSignals) {
            struct sigaction current {};
            if (::sigaction(sig, nullptr, &current) != 0) continue;
            // An ignored signal stays ignored; a handler someone else installed stays theirs.
            if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO)) continue;
            struct sigaction action {};
            action.sa_handler = removeArmed;
            sigemptyset(&action.sa_mask);
            for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
            action.sa_flags = SA_RESETHAND;
            ::sigaction(sig, &action, nullptr);
        }
    });
}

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
    const bool wal = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header)
                     && std::memcmp(header, "SQLite format 3", 16) == 0 && header[18] == 2 && header[19] == 2;
    ::close(fd);
    return wal;
}

} // namespace

QString privateDirTemplate()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("pajak-data-%1-XXXXXX").arg(::getpid()));
}

QString partName(const QString& fileName)
{
    return QStringLiteral(".%1.part-%2").arg(fileName).arg(::getpid());
}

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
        for (const QFileInfo& entry : dir.entryInfoList({QStringLiteral(".*")}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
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

QString shortPath(const QString& path, int max)
{
    if (path.size() <= max || max < 8) return path;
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
    switch (error) {
    case EACCES:
    case EPERM:
        return pajak::text("permission denied");
    case EROFS:
        return pajak::text("the file system is read-only");
    case ENOSPC:
    case EDQUOT:
        return pajak::text("disk full");
    case ENOENT:
        return pajak::text("no such file or directory");
    case EISDIR:
        return pajak::text("it is a directory");
    case ENOTDIR:
        return pajak::text("a part of the path is not a directory");
    case EIO:
        return pajak::text("input/output error");
    case ENAMETOOLONG:
        return pajak::text("the name is too long");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

void checkPathLength(const QString& directory)
{
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const int limit = vfs ? vfs->mxPathname : 512;
    // The longest name beside a table: its super-journal, "-mj" and nine hexadecimal digits.
    constexpr int kLongestBeside = 12;
    const QString longestTable = QStringLiteral("tWajibPajak.db");
    const qsizetype length = native(QDir(QFileInfo(directory).absoluteFilePath()).filePath(longestTable)).size() + kLongestBeside;
    if (length >= limit)
        throw EDBEngineError(text("The path of data location %1 is too long: its table files need %2 bytes of path, SQLite takes "
                                  "at most %3; choose a shorter directory")
                                 .arg(shortPath(directory))
                                 .arg(length)
                                 .arg(limit - 1));
}

QString tableFile(const QString& alias, const QString& directory, const QString& fileName)
{
    const QString dir = shortPath(directory);
    struct stat st {};
    if (const int err = statOf(directory, st); err == ENOENT)
        throw EDBEngineError(pajak::text("Directory %1 of alias '%2' does not exist").arg(dir, alias));
    else if (err == EACCES)
        throw EDBEngineError(pajak::text("Permission denied: directory %1 of alias '%2' cannot be reached").arg(dir, alias));
    else if (err != 0)
        throw EDBEngineError(pajak::text("Cannot reach directory %1 of alias '%2': %3").arg(dir, alias, causeOf(err)));
    if (!S_ISDIR(st.st_mode))
        throw EDBEngineError(pajak::text("%1, the location of alias '%2', is not a directory").arg(dir, alias));

    const QString path = QDir(directory).filePath(fileName);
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
    if (error == EROFS || readOnlyFileSystem(directory))
        return pajak::text("Cannot open table file %1: the file system is read-only").arg(file);
    // SQLite answers some refusals without a system error ("attempt to write a readonly
    // database"): look for a permission that is missing then too.
    if (error == EACCES || error == EPERM || error == 0) {
        // Which file: the table, a journal beside it, or the directory that must hold them.
        if (tryAccess(path, R_OK) != 0) return pajak::text("Permission denied: cannot read table file %1").arg(file);
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString journal = path + QLatin1String(suffix);
            if (QFile::exists(journal) && tryAccess(journal, R_OK | W_OK) != 0)
                return pajak::text("Permission denied: cannot open %1, the journal of table file %2")
                    .arg(shortPath(journal), file);
        }
        if (::access(native(directory).constData(), W_OK | X_OK) != 0)
            return pajak::text("Permission denied: cannot create the journal of table file %1 in directory %2")
                .arg(file, shortPath(directory));
        if (error != 0) return pajak::text("Permission denied: cannot open table file %1").arg(file);
        return {};
    }
    if (error != 0) return pajak::text("Cannot open table file %1: %2").arg(file, causeOf(error));
    return {};
}

RemovedOnSignal::RemovedOnSignal(const QByteArray& path, Kind kind)
{
    if (path.isEmpty() || path.size() >= PATH_MAX) return;  // no such file can be made anyway
    installHandlers();
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) continue;
        g_slots[i].kind = kind;
        std::memcpy(g_slots[i].path, path.constData(), std::size_t(path.size()) + 1);
        g_slots[i].state.store(kArmed, std::memory_order_release);
        slot_ = i;
        return;
    }
}

char* RemovedOnSignal::name() { return slot_ >= 0 ? g_slots[slot_].path : nullptr; }

RemovedOnSignal::~RemovedOnSignal()
{
    if (slot_ >= 0) g_slots[slot_].state.store(kFree, std::memory_order_release);
}

SignalsHeld::SignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : kEndingSignals) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

Snapshot::Snapshot(const QString& tablePath)
{
    {
        // Made and armed with no signal between: a Ctrl-C right after the making removes it.
        const SignalsHeld held;
        dir_ = std::make_unique<QTemporaryDir>(privateDirTemplate());
        if (!dir_->isValid())
            throw EDBEngineError(pajak::text("Cannot make a temporary directory: %1").arg(dir_->errorString()));
        path_ = dir_->filePath(QFileInfo(tablePath).fileName());
        armed_ = std::make_unique<RemovedOnSignal>(native(path_), RemovedOnSignal::WithDirectory);
    }
    for (int attempt = 0; attempt < 200; ++attempt) {
        QCryptographicHash before(QCryptographicHash::Sha256), after(QCryptographicHash::Sha256);
        if (!copyFile(tablePath, path_, &before))
            throw EDBEngineError(pajak::text("Table file %1 not found").arg(shortPath(tablePath)));
        for (const char* suffix : kJournals) {
            const QString copy = path_ + QLatin1String(suffix);
            if (!copyFile(tablePath + QLatin1String(suffix), copy, nullptr)) QFile::remove(copy);
        }
        // The table file changes only when a checkpoint writes the log back into it; read
        // unchanged before and after the log, the pair is one state of the table.
        copyFile(tablePath, QString(), &after);
        if (before.result() == after.result()) return;
        QThread::msleep(10);
    }
    throw EDBEngineError(pajak::text("Table file %1 kept changing while it was copied; try again").arg(shortPath(tablePath)));
}

LocationLock::LocationLock(const QStringList& tablePaths)
{
    for (const QString& path : tablePaths) {
        const int fd = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            const int err = errno;
            for (int held : fds_) ::close(held);
            throw EDBEngineError(pajak::text("Cannot open table file %1: %2").arg(shortPath(path), causeOf(err)));
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kLockStart;
        lock.l_len = kLockLength;
        if (::fcntl(fd, F_SETLK, &lock) != 0) {
            ::close(fd);
            for (int held : fds_) ::close(held);
            fds_.clear();
            throw EDBEngineError(pajak::text("Table file %1 is open in a program (Pajak or another); close it first")
                                     .arg(shortPath(path)));
        }
        fds_.push_back(fd);
    }
}

LocationLock::~LocationLock()
{
    for (int fd : fds_) ::close(fd);
}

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
    std::fflush(fd_ == STDOUT_FILENO ? stdout : stderr);
    ::dup2(saved_, fd_);
    ::close(saved_);
}

void syncPath(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    const int err = fd < 0 ? errno : (::fsync(fd) == 0 ? 0 : errno);
    if (fd >= 0) ::close(fd);
    if (err != 0) throw EDBEngineError(pajak::text("Cannot flush %1 to disk: %2").arg(shortPath(path), causeOf(err)));
}

FileBeside::FileBeside(const QString& target) : target_(target)
{
    const QFileInfo info(target);
    // Beside the target; what a process that ended left there under this name goes first.
    removeLeftovers({info.absolutePath()});
    QByteArray pattern = native(QDir(info.absolutePath()).filePath(partName(info.fileName()) + QStringLiteral("-XXXXXX")));
    // Armed before the file exists, its name made where the handler reads it: an interrupt
    // between the making and the arming would leave it behind.
    armed_ = std::make_unique<RemovedOnSignal>(pattern);
    char* name = armed_->name() ? armed_->name() : pattern.data();
    // mkostemp creates the file 0600 whatever the umask.
    fd_ = ::mkostemp(name, O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        armed_.reset();
        throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(err))));
    }
    path_ = QByteArray(name);
}

FileBeside::~FileBeside()
{
    if (fd_ >= 0) ::close(fd_);
    if (!path_.isEmpty()) ::unlink(path_.constData());
}

void FileBeside::commit()
{
    const auto failed = [this](int err) {
        return EDBEngineError(pajak::text("Cannot write %1: %2").arg(target_, QString::fromLocal8Bit(std::strerror(err))));
    };
    // A descriptor handed on was closed by its new owner: open the file again to flush it.
    const int fd = fd_ >= 0 ? fd_ : ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    fd_ = -1;
    if (fd < 0) throw failed(errno);
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw failed(err);
    }
    if (::close(fd) != 0) throw failed(errno);
    if (::rename(path_.constData(), native(target_).constData()) != 0) throw failed(errno);
    armed_.reset();
    path_.clear();
    const int dirFd = ::open(native(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace pajak::files
