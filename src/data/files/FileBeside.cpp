#include "data/files/FileBeside.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "data/files/Causes.h"
#include "data/files/Internal.h"
#include "data/files/Leftovers.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>

namespace pajak::files {

using namespace internal;

void syncPath(const QString& path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    const int err = fd < 0 ? errno : (::fsync(fd) == 0 ? 0 : errno);
    if (fd >= 0) ::close(fd);
    if (err != 0) throw EDBEngineError(pajak::text("Cannot flush %1 to disk: %2").arg(shortPath(path), causeOf(err)));
}

FileBeside::FileBeside(const QString& target) : target_(target)
{
    const QFileInfo info(target);
    // Beside the target; what a process that ended left there under this name goes first.
    removeLeftovers({info.absolutePath()});
    QByteArray pattern = native(QDir(info.absolutePath()).filePath(partName(info.fileName()) + QStringLiteral("-XXXXXX")));
    // Armed before the file exists, its name made where the handler reads it: an interrupt
    // between the making and the arming would leave it behind.
    armed_ = std::make_unique<RemovedOnSignal>(pattern);
    char* name = armed_->name() ? armed_->name() : pattern.data();
    // mkostemp creates the file 0600 whatever the umask.
    fd_ = ::mkostemp(name, O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        armed_.reset();
        throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(err))));
    }
    path_ = QByteArray(name);
}

FileBeside::~FileBeside()
{
    if (fd_ >= 0) ::close(fd_);
    if (!path_.isEmpty()) ::unlink(path_.constData());
}

void FileBeside::commit()
{
    const auto failed = [this](int err) {
        return EDBEngineError(pajak::text("Cannot write %1: %2").arg(target_, QString::fromLocal8Bit(std::strerror(err))));
    };
    // A descriptor handed on was closed by its new owner: open the file again to flush it.
    const int fd = fd_ >= 0 ? fd_ : ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    fd_ = -1;
    if (fd < 0) throw failed(errno);
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw failed(err);
    }
    if (::close(fd) != 0) throw failed(errno);
    if (::rename(path_.constData(), native(target_).constData()) != 0) throw failed(errno);
    armed_.reset();
    path_.clear();
    const int dirFd = ::open(native(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace pajak::files
