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

} // namespace pajak::files
