#pragma once
// A consistent private copy of a table file, taken without touching the location.

#include "data/files/Signals.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace pajak::files {

// A copy of a table file with its journal, taken by reading only (in a process that has no
// connection of its own on the file: the copy opens and closes it): the location's files,
// journals included, stay byte-identical. The copy is consistent while a program stores:
// the table file is read again after the journal and the copy is taken again when it
// changed meanwhile (a checkpoint). The copy lives in a private temporary directory.
class Snapshot {
public:
    explicit Snapshot(const QString& tablePath); // throws EDBEngineError
    QString path() const { return path_; }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
    std::unique_ptr<RemovedOnSignal> armed_;
};

} // namespace pajak::files
