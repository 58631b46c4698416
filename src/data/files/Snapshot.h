#pragma once
// A consistent private copy of a table file, taken without touching the location.

#include "data/files/Signals.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace pajak::files {

// A copy of a table file with its journal, taken by reading only (in a process that has no
// connection of its own on the file: the copy opens and closes it): the location's files,
// journals included, stay byte-identical. The copy is consistent while a program stores: it
// is taken under a shared lock as a reader's, so that no writer in rollback mode writes into
// the file meanwhile, and taken again when the few bytes that mark a change (the file's size
// and header, the journals' headers) moved while it was read. The copy lives in a private
// temporary directory.
class Snapshot {
public:
    explicit Snapshot(const QString& tablePath); // throws EDBEngineError
    QString path() const { return path_; }
    // Runs `hook` once in each copy after its first chunk of the table file was read (empty:
    // none); a test's writer commits there.
    static void setMidCopyHookForTests(std::function<void()> hook);

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<RemovedOnSignal> armed_;
};

// Copies the file `from` whole into a new file `to` (owner-only), in the kernel where it can;
// throws when it cannot, naming a full disk as such. `to` is not synced.
void copyWhole(const QString& from, const QString& to);

// A table file read in place, with no copy, when no program has it open: none has a
// write-ahead log or a journal beside it. A shared lock as a reader's is held meanwhile, so
// that no writer in rollback mode writes into it; a program that opens it in WAL mode writes
// into its log first, which then stands beside it, so that still() tells after the read
// whether it held still. Writes nothing: open the file immutable (nothing made beside it).
class InPlace {
public:
    explicit InPlace(const QString& tablePath);
    ~InPlace();
    InPlace(const InPlace&) = delete;
    InPlace& operator=(const InPlace&) = delete;
    // True when the file may be read in place now: it is held, and no log or journal is beside it.
    bool held() const { return held_; }
    // After the read: true when nothing moved meanwhile (the read is one state of the table).
    bool still() const;

private:
    QString path_;
    int fd_ = -1;
    bool held_ = false;
    QByteArray marks_;
};

} // namespace pajak::files
