#include "ReportCommand.h"

#include "Tool.h"

#include "bands/RowSource.h"
#include "data/Alias.h"
#include "data/Exception.h"
#include "data/files/FileBeside.h"
#include "data/Text.h"
#include "forms/Application.h"
#include "report/Unit11.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

class Refused : public pajak::Exception {
public:
    using pajak::Exception::Exception;
};

// Only a report this tool wrote may be replaced: a PDF whose creator is the program.
void refuseForeignFile(const QString& target)
{
    const QFileInfo info(target);
    if (!info.exists())
        return;
    if (!info.isFile())
        throw Refused(pajak::text("refused to write %1: it exists and is not a regular file").arg(target));
    if (!info.isWritable())
        throw Refused(pajak::text("refused to write %1: it is not writable (permission denied)").arg(target));
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly))
        throw Refused(pajak::text("refused to write %1: it exists and cannot be read (%2)").arg(target, file.errorString()));
    const QByteArray head = file.read(2048);
    static const QByteArray creator = QByteArrayLiteral("/Creator (\xfe\xff\0P\0a\0j\0a\0k)");
    if (!head.startsWith("%PDF-") || !head.contains(creator))
        throw Refused(pajak::text("refused to write %1: it exists and is not a report written by Pajak").arg(target));
}

// Writes to a file descriptor through a buffer of its own, keeping the system's own reason
// when a write fails (a full disk says so).
class FdWriter : public QIODevice {
public:
    explicit FdWriter(int fd) : fd_(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    int failure() const { return errno_; }

    bool flushAll()
    {
        const char* p = buffer_.constData();
        qsizetype left = buffer_.size();
        while (left > 0 && errno_ == 0) {
            const ssize_t n = ::write(fd_, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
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
        if (errno_ != 0)
            return -1;
        buffer_.append(data, qsizetype(size));
        if (buffer_.size() >= kBuffer && !flushAll())
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kBuffer = 256 * 1024;
    int fd_;
    int errno_ = 0;
    QByteArray buffer_;
};

// A file beside the target that becomes the target only once it is whole on disk.
class TempBeside {
public:
    explicit TempBeside(const QString& target) : file_(target), writer_(file_.fd()) {}
    QIODevice* device() { return &writer_; }

    // Flushes, syncs and renames over `target`; throws naming the cause when any step fails.
    void commit(const QString& target)
    {
        if (!writer_.flushAll())
            throw pajak::Exception(pajak::text("cannot write %1: %2").arg(target, systemError(writer_.failure())));
        file_.commit();
    }

private:
    pajak::files::FileBeside file_;  // the report holds taxpayer data: created owner-only
    FdWriter writer_;
};

} // namespace

int reportCommand(int argc, char** argv)
{
    // The arguments after the command's own name, whether or not the caller kept the tool's.
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "report") == 0)
        ++first;
    if (argc - first != 1 || argv[first][0] == '\0')
        return tool::beforeApplication(argv[0], [] { return tool::usage(pajak::text("report needs one output file"), "report FILE.pdf"); });
    const QString given = QString::fromLocal8Bit(argv[first]);

    // The report needs fonts but no screen.
    tool::withoutScreen("report");
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    QApplication app(appArgc, appArgv);
    pajak::installQtTranslation(app);
    if (pajak::localeIsIndonesian()) pajak::installTranslation(app);

    try {
        // A link is followed: the file it names is the one replaced, and checked.
        QFileInfo info(QDir::current().absoluteFilePath(given));
        const QString target = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
        const QFileInfo parent(QFileInfo(target).absolutePath());
        if (!parent.isDir())
            throw pajak::Exception(pajak::text("cannot write %1: directory %2 does not exist").arg(given, parent.filePath()));
        pajak::aliases::refuseInsideLocation(target);
        refuseForeignFile(target);

        // The window is created but never shown: its definition is the report.
        TForm11 form;
        form.applyLetterhead();  // a letterhead that cannot be read is an error here
        pajak::TableRowSource source(form.Table1);
        TempBeside out(target);
        // On a terminal a long report shows how far it got; a script reads no such lines.
        const bool terminal = ::isatty(STDERR_FILENO);
        bool shown = false;
        const pajak::RenderResult result = form.QuickRep1->renderToPdf(out.device(), source, [&](int done, int total) {
            if (terminal && total >= 10000) {
                std::fprintf(stderr, "\r%s", pajak::text("%1 of %2 records").arg(done).arg(total).toLocal8Bit().constData());
                shown = true;
            }
            return true;
        });
        if (shown)
            std::fprintf(stderr, "\r\033[K");
        out.commit(target);
        const QString done = pajak::text("%1: %2 pages, %3 records").arg(QFileInfo(given).fileName()).arg(result.pages).arg(result.records);
        std::fprintf(stdout, "%s\n", done.toLocal8Bit().constData());
        return 0;
    } catch (const pajak::Exception& e) {
        tool::fail(QStringLiteral("report: ") + e.message());
    } catch (const std::exception& e) {
        tool::fail(QStringLiteral("report: ") + QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
