#include "data/files/Signals.h"

#include "data/files/Internal.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <signal.h>

namespace pajak::files {

using namespace internal;

namespace {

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

} // namespace

RemovedOnSignal::RemovedOnSignal(const QByteArray& path, Kind kind)
{
    if (path.isEmpty() || path.size() >= PATH_MAX) return; // no such file can be made anyway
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

} // namespace pajak::files
