#pragma once
// Files removed when a signal ends the process, and steps a signal must not cut apart.

#include <QByteArray>

#include <signal.h>

namespace pajak::files {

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
        WithJournals,  // and the -journal, -wal and -shm SQLite leaves beside it
        WithDirectory, // with its journals, and the private directory that holds it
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

} // namespace pajak::files
