#pragma once
// An SQLite VFS for tests, over the default one, that models a disk with a volatile write
// cache: what is written but not yet synced is kept apart, and a simulated power cut throws it
// away (or, in the harsher mode, keeps a random part of it, in any order a disk might have
// written it). It also injects a failing write or sync on demand.
//
// Registered as the default VFS, so that the table views use it without knowing. Only the
// table files and their journals are modelled; the wal-index (-shm) is shared memory that
// SQLite rebuilds after a crash, and directory entries are taken as durable.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace powercut {

struct Write {
    qint64 offset;
    QByteArray data; // empty with truncate set
    bool truncate = false;
    qint64 size = 0; // the size a truncate sets
};

// One file as the disk holds it: what survived the last sync, and what came after.
struct Image {
    QByteArray durable;
    std::vector<Write> pending;
};

inline void apply(QByteArray& content, const Write& w)
{
    if (w.truncate) {
        content.resize(w.size);
        return;
    }
    const qint64 end = w.offset + w.data.size();
    if (content.size() < end) content.resize(end, '\0');
    std::memcpy(content.data() + w.offset, w.data.constData(), size_t(w.data.size()));
}

struct State {
    sqlite3_vfs* real = nullptr;
    std::map<std::string, Image> images;
    // Counts writes and syncs once armed; at zero the power goes.
    qint64 countdown = -1;
    qint64 operations = 0;
    bool off = false;                        // the power is cut: nothing reaches the disk any more
    std::vector<qint64> tableFileOperations; // numbers of the writes and syncs of table files (not journals)
    // An injected failure: the next write or sync of a file whose name ends with `suffix`.
    std::string failSuffix;
    bool failSync = false;
    int failCode = SQLITE_OK;
    int failuresLeft = 0;
    // A full disk: once `fullAfter` more writes went through, every write that would make a
    // file longer fails with SQLITE_FULL (overwriting what a file already holds still works).
    qint64 fullAfter = -1;
    qint64 growingWrites = 0; // writes that made a file longer
};

inline State& state()
{
    static State s;
    return s;
}

struct File {
    sqlite3_file base;
    Image* image; // null for files not modelled (the wal-index, temporary files)
    std::string name;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

inline File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

// True when this operation is the one the power goes at, or comes after it.
inline bool powerGone(const std::string& name)
{
    State& s = state();
    if (s.off) return true;
    ++s.operations;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0) s.tableFileOperations.push_back(s.operations);
    if (s.countdown > 0 && --s.countdown == 0) s.off = true;
    return s.off;
}

inline bool injected(File* f, bool sync)
{
    State& s = state();
    if (s.failuresLeft <= 0 || sync != s.failSync) return false;
    if (f->name.size() < s.failSuffix.size() || f->name.compare(f->name.size() - s.failSuffix.size(), s.failSuffix.size(), s.failSuffix) != 0)
        return false;
    --s.failuresLeft;
    return true;
}

inline int xClose(sqlite3_file* f)
{
    sqlite3_file* r = self(f)->real();
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    self(f)->name.~basic_string();
    return rc;
}
inline int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off)
{
    return self(f)->real()->pMethods->xRead(self(f)->real(), p, n, off);
}
inline int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off)
{
    File* file = self(f);
    if (!file->image) return file->real()->pMethods->xWrite(file->real(), p, n, off);
    if (powerGone(file->name)) return SQLITE_IOERR_WRITE;
    if (injected(file, false)) return state().failCode;
    {
        State& s = state();
        sqlite3_int64 size = 0;
        file->real()->pMethods->xFileSize(file->real(), &size);
        if (off + n > size) {
            if (s.fullAfter == 0) return SQLITE_FULL;
            if (s.fullAfter > 0) --s.fullAfter;
            ++s.growingWrites;
        }
    }
    const int rc = file->real()->pMethods->xWrite(file->real(), p, n, off);
    if (rc == SQLITE_OK) file->image->pending.push_back(Write{off, QByteArray(static_cast<const char*>(p), n)});
    return rc;
}
inline int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    File* file = self(f);
    if (!file->image) return file->real()->pMethods->xTruncate(file->real(), size);
    if (powerGone(file->name)) return SQLITE_IOERR_TRUNCATE;
    const int rc = file->real()->pMethods->xTruncate(file->real(), size);
    if (rc == SQLITE_OK) file->image->pending.push_back(Write{0, {}, true, size});
    return rc;
}
inline int xSync(sqlite3_file* f, int flags)
{
    File* file = self(f);
    if (!file->image) return SQLITE_OK;
    if (powerGone(file->name)) return SQLITE_IOERR_FSYNC;
    if (injected(file, true)) return state().failCode;
    (void)flags;
    // What is synced is on the disk; the real file already holds it (no real fsync: the
    // power cut is simulated, and the tests stay quick).
    for (const Write& w : file->image->pending) apply(file->image->durable, w);
    file->image->pending.clear();
    return SQLITE_OK;
}
inline int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return self(f)->real()->pMethods->xFileSize(self(f)->real(), size); }
inline int xLock(sqlite3_file* f, int l) { return self(f)->real()->pMethods->xLock(self(f)->real(), l); }
inline int xUnlock(sqlite3_file* f, int l) { return self(f)->real()->pMethods->xUnlock(self(f)->real(), l); }
inline int xCheckReservedLock(sqlite3_file* f, int* out) { return self(f)->real()->pMethods->xCheckReservedLock(self(f)->real(), out); }
inline int xFileControl(sqlite3_file* f, int op, void* arg) { return self(f)->real()->pMethods->xFileControl(self(f)->real(), op, arg); }
inline int xSectorSize(sqlite3_file* f) { return self(f)->real()->pMethods->xSectorSize(self(f)->real()); }
inline int xDeviceCharacteristics(sqlite3_file* f) { return self(f)->real()->pMethods->xDeviceCharacteristics(self(f)->real()); }
inline int xShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** pp)
{
    return self(f)->real()->pMethods->xShmMap(self(f)->real(), pg, sz, extend, pp);
}
inline int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return self(f)->real()->pMethods->xShmLock(self(f)->real(), offset, n, flags);
}
inline void xShmBarrier(sqlite3_file* f) { self(f)->real()->pMethods->xShmBarrier(self(f)->real()); }
inline int xShmUnmap(sqlite3_file* f, int del) { return self(f)->real()->pMethods->xShmUnmap(self(f)->real(), del); }
// No memory-mapped reads: every read goes through xRead.
inline int xFetch(sqlite3_file*, sqlite3_int64, int, void** pp)
{
    *pp = nullptr;
    return SQLITE_OK;
}
inline int xUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

inline const sqlite3_io_methods kMethods = {3,
                                            xClose,
                                            xRead,
                                            xWrite,
                                            xTruncate,
                                            xSync,
                                            xFileSize,
                                            xLock,
                                            xUnlock,
                                            xCheckReservedLock,
                                            xFileControl,
                                            xSectorSize,
                                            xDeviceCharacteristics,
                                            xShmMap,
                                            xShmLock,
                                            xShmBarrier,
                                            xShmUnmap,
                                            xFetch,
                                            xUnfetch};

inline int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    State& s = state();
    File* file = self(f);
    file->base.pMethods = nullptr;
    file->image = nullptr;
    new (&file->name) std::string(name ? name : "");
    const int rc = s.real->xOpen(s.real, name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        file->name.~basic_string();
        return rc;
    }
    if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL))) {
        auto [it, fresh] = s.images.try_emplace(file->name);
        if (fresh) {
            // What is on the disk when the file is first opened is durable.
            QFile existing(QString::fromUtf8(name));
            if (existing.open(QIODevice::ReadOnly)) it->second.durable = existing.readAll();
        }
        file->image = &it->second;
    }
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
}

inline int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    State& s = state();
    if (s.images.count(name)) {
        if (powerGone(name)) return SQLITE_IOERR_DELETE;
        s.images.erase(name);
    }
    return s.real->xDelete(s.real, name, syncDir);
}

inline int xAccess(sqlite3_vfs*, const char* n, int flags, int* out) { return state().real->xAccess(state().real, n, flags, out); }
inline int xFullPathname(sqlite3_vfs*, const char* n, int size, char* out)
{
    return state().real->xFullPathname(state().real, n, size, out);
}
inline void* xDlOpen(sqlite3_vfs*, const char* n) { return state().real->xDlOpen(state().real, n); }
inline void xDlError(sqlite3_vfs*, int n, char* msg) { state().real->xDlError(state().real, n, msg); }
inline void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return state().real->xDlSym(state().real, h, sym); }
inline void xDlClose(sqlite3_vfs*, void* h) { state().real->xDlClose(state().real, h); }
inline int xRandomness(sqlite3_vfs*, int n, char* out) { return state().real->xRandomness(state().real, n, out); }
inline int xSleep(sqlite3_vfs*, int us) { return state().real->xSleep(state().real, us); }
inline int xCurrentTime(sqlite3_vfs*, double* t) { return state().real->xCurrentTime(state().real, t); }
inline int xGetLastError(sqlite3_vfs*, int n, char* msg) { return state().real->xGetLastError(state().real, n, msg); }
inline int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return state().real->xCurrentTimeInt64(state().real, t); }

inline sqlite3_vfs& vfs()
{
    static sqlite3_vfs v = [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        state().real = real;
        sqlite3_vfs shim{};
        shim.iVersion = 2;
        shim.szOsFile = int(sizeof(File)) + real->szOsFile;
        shim.mxPathname = real->mxPathname;
        shim.zName = "powercut";
        shim.xOpen = xOpen;
        shim.xDelete = xDelete;
        shim.xAccess = xAccess;
        shim.xFullPathname = xFullPathname;
        shim.xDlOpen = xDlOpen;
        shim.xDlError = xDlError;
        shim.xDlSym = xDlSym;
        shim.xDlClose = xDlClose;
        shim.xRandomness = xRandomness;
        shim.xSleep = xSleep;
        shim.xCurrentTime = xCurrentTime;
        shim.xGetLastError = xGetLastError;
        shim.xCurrentTimeInt64 = xCurrentTimeInt64;
        return shim;
    }();
    return v;
}

// Makes the shim the default VFS for as long as it lives; the disk starts with every file
// as it is now.
class Disk {
public:
    Disk()
    {
        sqlite3_initialize();
        sqlite3_vfs_register(&vfs(), 1);
        reset();
    }
    ~Disk()
    {
        reset();
        sqlite3_vfs_unregister(&vfs());
    }
    static void reset()
    {
        State& s = state();
        s.images.clear();
        s.countdown = -1;
        s.operations = 0;
        s.tableFileOperations.clear();
        s.off = false;
        s.failuresLeft = 0;
        s.fullAfter = -1;
        s.growingWrites = 0;
    }
    // The power goes at the `n`th write or sync from now (1 is the next one).
    static void cutAfter(qint64 n) { state().countdown = n; }
    static bool powerIsOff() { return state().off; }
    static qint64 operations() { return state().operations; }
    // The numbers of the operations on table files themselves (a checkpoint writing back).
    static std::vector<qint64> tableFileOperations() { return state().tableFileOperations; }
    // The disk is full after `n` more writes that make a file longer (0: at the next one).
    static void fullAfter(qint64 n) { state().fullAfter = n; }
    static void notFull() { state().fullAfter = -1; }
    static qint64 growingWrites() { return state().growingWrites; }
    // Fails the next `times` writes (or syncs) of files ending in `suffix` with `code`.
    static void failNext(const char* suffix, bool sync, int code, int times = 1)
    {
        State& s = state();
        s.failSuffix = suffix;
        s.failSync = sync;
        s.failCode = code;
        s.failuresLeft = times;
    }

    // The power is cut now, if it is not already; once every connection is closed, call
    // restart() to put on the disk what survived. With `keepSome`, each file keeps a random
    // part of its unsynced writes (whole writes, as a disk with power-safe overwrite does).
    static void cut() { state().off = true; }
    static void restart(bool keepSome = false, quint32 seed = 1)
    {
        State& s = state();
        QRandomGenerator random(seed);
        for (auto& [name, image] : s.images) {
            QByteArray content = image.durable;
            if (keepSome)
                for (const Write& w : image.pending)
                    if (random.bounded(2) == 0) apply(content, w);
            QFile f(QString::fromStdString(name));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
        }
        s.images.clear();
        s.countdown = -1;
        s.off = false;
        s.failuresLeft = 0;
        s.fullAfter = -1;
    }
};

} // namespace powercut
