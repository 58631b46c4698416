#pragma once
// The embedded driver's one private opener of a table file: a connection of its own to one
// file (a table file, a private copy of one, a file being written), with SQLite's extended
// result codes and the views' wait for a lock, closed when it goes. Opening does not throw:
// each caller words the failure for what it was doing (upgrading, reading, restoring).

#include "data/sqlite/Sqlite.h"

#include <QByteArray>
#include <QString>

namespace pajak::sqlite {

class TableFile {
public:
    // How the file is named to SQLite.
    enum class Name {
        Path,      // as it is
        ReadOnly,  // a URI with mode=ro: a private copy nobody else writes, read through a memory map
        Immutable, // a URI with immutable=1: a file on a read-only medium, no journal index beside it
    };
    // Opens `path` with `flags` (SQLITE_OPEN_*, URI added for a URI name). `busyTimeout` in ms,
    // the views' own by default; negative: none.
    TableFile(const QString& path, int flags, Name name = Name::Path, int busyTimeout = kViewsTimeout);
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    static constexpr int kViewsTimeout = -2;

    // SQLite's result of the open; SQLITE_OK when it is open.
    int opened() const { return rc_; }
    bool isOpen() const { return rc_ == SQLITE_OK; }
    // SQLite's message for the last failure, or "out of memory" when not even a handle was made.
    QString error() const;
    const QString& path() const { return path_; }

    sqlite3* db() const { return db_; }
    operator sqlite3*() const { return db_; }

    // Closes now; SQLite's result (a journal that could not be written back fails it).
    int close();
    // Runs `statement` (one or several, no rows wanted); SQLite's result.
    int exec(const QString& statement);
    int exec(const char* statement);

private:
    QString path_;
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
};

// A connection to a private copy (a snapshot or a file being written), never to a file of the
// location itself, for check, backup and restore: each failure throws, naming the file.
class CopyConnection {
public:
    explicit CopyConnection(const QString& path, int flags = SQLITE_OPEN_READWRITE);
    sqlite3* get() const { return file_.db(); }
    // Closes now, reporting a failure (a journal that could not be written back).
    void close();
    void exec(const char* text);

private:
    TableFile file_;
};

} // namespace pajak::sqlite
