#include "data/files/Snapshot.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/Internal.h"
#include "data/files/Leftovers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QThread>

#include <fcntl.h>

namespace pajak::files {

using namespace internal;

namespace {

// Copies `from` to `to` (created owner-only), feeding what it read to `hash`. Returns false
// when `from` does not exist; throws when it cannot be read or the copy cannot be written.
bool copyFile(const QString& from, const QString& to, QCryptographicHash* hash)
{
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT) return false;
        throw EDBEngineError(pajak::text("Cannot read %1: %2").arg(shortPath(from), causeOf(errno)));
    }
    int out = -1;
    if (!to.isEmpty()) {
        out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) {
            const int err = errno;
            ::close(in);
            throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(shortPath(to), causeOf(err)));
        }
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        if (hash) hash->addData(QByteArrayView(buffer.constData(), n));
        for (ssize_t done = 0; out >= 0 && done < n;) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                const int werr = errno;
                ::close(in);
                ::close(out);
                throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(shortPath(to), causeOf(werr)));
            }
            done += w;
        }
    }
    ::close(in);
    if (out >= 0) ::close(out);
    if (err != 0) throw EDBEngineError(pajak::text("Cannot read %1: %2").arg(shortPath(from), causeOf(err)));
    return true;
}

// The journals a table file may have beside it; the wal-index (-shm) is rebuilt from the
// write-ahead log by whoever opens a copy, so it is not taken.
const char* const kJournals[] = {"-wal", "-journal"};

} // namespace

Snapshot::Snapshot(const QString& tablePath)
{
    {
        // Made and armed with no signal between: a Ctrl-C right after the making removes it.
        const SignalsHeld held;
        dir_ = std::make_unique<QTemporaryDir>(privateDirTemplate());
        if (!dir_->isValid()) throw EDBEngineError(pajak::text("Cannot make a temporary directory: %1").arg(dir_->errorString()));
        path_ = dir_->filePath(QFileInfo(tablePath).fileName());
        armed_ = std::make_unique<RemovedOnSignal>(native(path_), RemovedOnSignal::WithDirectory);
    }
    for (int attempt = 0; attempt < 200; ++attempt) {
        QCryptographicHash before(QCryptographicHash::Sha256), after(QCryptographicHash::Sha256);
        if (!copyFile(tablePath, path_, &before)) throw EDBEngineError(pajak::text("Table file %1 not found").arg(shortPath(tablePath)));
        for (const char* suffix : kJournals) {
            const QString copy = path_ + QLatin1String(suffix);
            if (!copyFile(tablePath + QLatin1String(suffix), copy, nullptr)) QFile::remove(copy);
        }
        // The table file changes only when a checkpoint writes the log back into it; read
        // unchanged before and after the log, the pair is one state of the table.
        copyFile(tablePath, QString(), &after);
        if (before.result() == after.result()) return;
        QThread::msleep(10);
    }
    throw EDBEngineError(pajak::text("Table file %1 kept changing while it was copied; try again").arg(shortPath(tablePath)));
}

} // namespace pajak::files
