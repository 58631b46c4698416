#pragma once
// One write transaction over several table files of a data location, all or nothing: the
// bulk commands (import, copy, restore) change both tables and the settings together or
// leave every one of them as it was, whatever happens at a write, a sync or a kill.
//
// SQLite commits several files together only with a rollback journal (its super-journal
// ties the journals of the files to one commit); in WAL mode each file commits alone. So
// the transaction takes the files for itself (refused while any program has one open),
// switches them to a rollback journal for its time and back to WAL at the end. A transaction
// cut short (a kill, a power cut) leaves hot journals that SQLite itself rolls back, or
// finds committed, when the file is next opened, by a view or any other connection.

#include <QString>
#include <QStringList>

#include <sqlite3.h>

namespace pajak::sqlite {

class ExclusiveTransaction {
public:
    // Opens the existing files `paths` on one connection, the first as "main" and the others
    // attached; throws EDBEngineError naming the first file a program has open.
    explicit ExclusiveTransaction(const QStringList& paths);
    // Rolls back what was not committed, and puts the files back in WAL mode.
    ~ExclusiveTransaction();
    ExclusiveTransaction(const ExclusiveTransaction&) = delete;
    ExclusiveTransaction& operator=(const ExclusiveTransaction&) = delete;

    sqlite3* db() const { return db_; }
    // The schema name of file `i` in statements ("main" for the first).
    QString schema(int i) const;
    // Attaches another file (a private copy to read from) as schema `name`, read-only.
    void attachReadOnly(const QString& path, const QString& name);

    // Until begin() nothing is written: what a command refuses before it leaves the files
    // byte for byte as they were.
    void begin();
    // Commits the files together; throws EDBEngineError (with the cause) when it could not,
    // and then nothing was changed.
    void commit();
    void rollback();
    bool active() const { return db_ && !sqlite3_get_autocommit(db_); }

    // Runs `statement`; throws EDBEngineError "WHAT: cause" when it fails.
    void exec(const QString& statement, const QString& what) const;
    [[noreturn]] void fail(int rc, const QString& what) const;

private:
    void open();
    void close();
    void catchSignals();
    void releaseSignals();
    void removeOrphanedSuperJournals();

    QStringList paths_;
    sqlite3* db_ = nullptr;
    bool held_ = false;     // every file is this connection's alone
    bool switched_ = false; // to the rollback journal, for the transaction
    bool catching_ = false; // the signals that end a process wait for the rollback
};

} // namespace pajak::sqlite
