#pragma once
// Holding the table files of a data location against every program.

#include <QStringList>

#include <vector>

namespace pajak::files {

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

} // namespace pajak::files
