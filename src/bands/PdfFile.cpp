#include "bands/PdfFile.h"

#include "data/Alias.h"
#include "data/Text.h"
#include "data/files/FileBeside.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pajak {

namespace {

// Writes to a file descriptor through a buffer of its own, keeping the system's own reason
// when a write fails (a full disk says so).
class FdWriter : public QIODevice {
public:
    explicit FdWriter(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    bool failed() const { return errno_ != 0; }
    QString failure() const { return QString::fromLocal8Bit(std::strerror(errno_)); }

    bool flushAll()
    {
        const char* p = buffer_.constData();
        qsizetype left = buffer_.size();
        while (left > 0 && errno_ == 0) {
            const ssize_t n = ::write(fd_, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                errno_ = errno;
                break;
            }
            p += n;
            left -= n;
        }
        buffer_.clear();
        return errno_ == 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (errno_ != 0) return -1;
        buffer_.append(data, qsizetype(size));
        if (buffer_.size() >= kBuffer && !flushAll()) return -1;
        return size;
    }

private:
    static constexpr qsizetype kBuffer = 256 * 1024;
    int fd_;
    int errno_ = 0;
    QByteArray buffer_;
};

} // namespace

QString reportFileTarget(const QString& file)
{
    // A link is followed: the file it names is the one replaced, and checked.
    const QFileInfo info(QDir::current().absoluteFilePath(file));
    const QString target = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    aliases::refuseInsideLocation(target);
    return target;
}

EReportFileError::EReportFileError(const QString& target, const QString& reason)
    : EDBEngineError(pajak::text("Cannot write %1: %2").arg(target, reason)), target_(target), reason_(reason)
{
}

RenderResult renderToPdfFile(const ReportDefinition& report, RowSource& source, const QString& target, const RenderProgress& progress,
                             const QPageRanges& range)
{
    // Checked again where the file is made: whatever the caller did since its own check.
    aliases::refuseInsideLocation(target);
    files::FileBeside out(target);
    FdWriter device(out.fd());
    const RenderResult result = renderToPdf(
        report, &device, source, [&](int done, int total) { return (!progress || progress(done, total)) && !device.failed(); }, range);
    if (!device.failed() && (result.cancelled || result.pages == 0))
        return result; // the file beside goes with `out`; no empty file takes the name
    if (!device.flushAll()) throw EReportFileError(target, device.failure());
    out.commit();
    return result;
}

} // namespace pajak
