#pragma once
// Writing a file beside its target and putting it in place only once it is whole on disk.

#include "data/files/Signals.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace pajak::files {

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
