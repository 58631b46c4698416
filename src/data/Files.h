#pragma once
// The data layer's dealings with the files of a data location beyond SQLite: naming the real
// cause of a failure, shortening paths in messages, finding a table file, copying a table
// for reading without touching it, and holding a location against every program.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <signal.h>
#include <vector>

namespace pajak::files {

// `path` shortened in the middle to about `max` characters, so that a message stays one
// readable line whatever a configuration file holds.
QString shortPath(const QString& path, int max = 200);

// `directory` is on a file system mounted read-only (a CD, a write-protected stick, an
// archive mounted so): nothing there can change, and no journal can be made beside a table.
bool onReadOnlyMedium(const QString& directory);

// The cause behind a system error number, in the words the data layer's messages use
// ("permission denied", "the file system is read-only", "disk full").
QString causeOf(int error);

// Refuses a data location whose table files (with the longest name SQLite gives a file beside
// one, a super-journal's) would have a path longer than SQLite takes: throws EDBEngineError
// naming the limit, in bytes of the path as the system spells it.
void checkPathLength(const QString& directory);

// The full path of table file `fileName` in the data location `directory` of `alias`, once
// the directory is searchable and the file exists and can be read; otherwise throws
// EDBEngineError naming the real cause.
QString tableFile(const QString& alias, const QString& directory, const QString& fileName);

// Why SQLite could not open or use `path` in `directory` when it failed with system error
// `error` (sqlite3_system_errno): a text naming the cause and the file, or empty when
// nothing more is known than SQLite's own message.
QString openCause(const QString& directory, const QString& path, int error);

// A file this process is writing that must not outlive it: when the process is ended by a
// signal (Ctrl-C, a terminal that closed, a kill), the file is removed before the process ends
// as the signal asks, so that no half-written file is left beside its place and no copy of a
// table in a temporary directory. Dropping it disarms it: the file is then its owner's to keep
// or remove. A signal the process ignores (started in the background or with nohup) stays
// ignored.
class RemovedOnSignal {
public:
    enum Kind {
        JustTheFile,
        WithJournals,     // and the -journal, -wal and -shm SQLite leaves beside it
        WithDirectory,    // with its journals, and the private directory that holds it
    };
    explicit RemovedOnSignal(const QByteArray& path, Kind kind = JustTheFile);
    ~RemovedOnSignal();
    // The path as the handler reads it, for a name made in place (mkostemp's XXXXXX): armed
    // before the file exists, it is never missed. Null when no place was free.
    char* name();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

private:
    int slot_ = -1;
};

// Holds off the signals that end a process while steps that belong together run (the renames
// that put several files in place): a Ctrl-C then ends the process after them, never between.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// A copy of a table file with its journal, taken by reading only (in a process that has no
// connection of its own on the file: the copy opens and closes it): the location's files,
// journals included, stay byte-identical. The copy is consistent while a program stores:
// the table file is read again after the journal and the copy is taken again when it
// changed meanwhile (a checkpoint). The copy lives in a private temporary directory.
class Snapshot {
public:
    explicit Snapshot(const QString& tablePath);  // throws EDBEngineError
    QString path() const { return path_; }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<RemovedOnSignal> armed_;
};

// Holds the table files of a data location against every program (the data tool's; a
// process holding a view on them would lose its locks when this closes them): fails when any program
// has one of them open, and while held, no program can read or store in them.
class LocationLock {
public:
    // Throws EDBEngineError naming the first table file open elsewhere.
    explicit LocationLock(const QStringList& tablePaths);
    ~LocationLock();
    LocationLock(const LocationLock&) = delete;
    LocationLock& operator=(const LocationLock&) = delete;

private:
    std::vector<int> fds_;
};

// Keeps what a library prints on its own (on standard output or standard error, `fd`) out of
// the command's output while it is held: the data layer reports what went wrong in its own
// words, one line.
class LibraryQuiet {
public:
    explicit LibraryQuiet(int fd);
    ~LibraryQuiet();
    LibraryQuiet(const LibraryQuiet&) = delete;
    LibraryQuiet& operator=(const LibraryQuiet&) = delete;

private:
    int fd_;
    int saved_ = -1;
};

// The name pattern of a private temporary directory of this process ("pajak-data-PID-XXXXXX"
// in the temporary directory), for QTemporaryDir: the process id tells a later command whether
// the one that made it still runs.
QString privateDirTemplate();

// The name a file takes while this process writes it beside `fileName` in a directory
// (".NAME.part-PID"), before it is renamed into place.
QString partName(const QString& fileName);

// Removes what processes of this program that have ended (killed, or the power went) left
// behind: their private directories in the temporary directory and the files they were
// writing beside their places in `directories`. Only entries of this user with the names this
// program gives them, whose process no longer runs, are touched; failures are passed over.
// Returns the number of entries removed.
int removeLeftovers(const QStringList& directories);

// Removes the rollback journals in `directory` that SQLite will never read (a power cut kept
// the making of the file but not its first bytes; or the table is in WAL mode again), where no
// program holds a lock on the table. Call it only while this process has no table open there:
// looking closes a descriptor of the table, which drops this process's locks on it.
int removeStaleJournals(const QString& directory);

// Flushes a file, or a directory's entries, to disk; throws EDBEngineError when it cannot.
void syncPath(const QString& path);

// A file written beside `target`, owner-only (it holds what the tables hold), that takes the
// target's place only once it is whole on disk; removed when dropped before that. Failures
// throw EDBEngineError "Cannot write TARGET: cause".
class FileBeside {
public:
    explicit FileBeside(const QString& target);
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    int fd() const { return fd_; }
    const QByteArray& path() const { return path_; }
    // The descriptor now belongs to whoever closes it (a FILE, or a writer that uses the name).
    void releaseFd() { fd_ = -1; }

    // Flushes the file to disk, renames it over the target and flushes the directory, so
    // that the rename itself survives a crash.
    void commit();

private:
    QString target_;
    QByteArray path_;
    int fd_ = -1;
    std::unique_ptr<RemovedOnSignal> armed_;
};

} // namespace pajak::files
