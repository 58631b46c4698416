#pragma once
// Runs pajak-data as a program for the data tool's tests, optionally as another user.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtool {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

// `program` with `args`; with `asOther` set and the test running as root, as user nobody
// (through setpriv), so that file permissions apply. `fileSizeLimit` > 0 makes every write
// beyond that many bytes fail as on a full disk.
inline Run run(const QString& program, const QStringList& args, const QByteArray& input = {}, bool asOther = false,
               qint64 fileSizeLimit = 0)
{
    QProcess p;
    if (fileSizeLimit > 0) {
        p.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
            rlimit lim{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        });
    }
    if (asOther && ::geteuid() == 0)
        p.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", program} + args);
    else
        p.start(program, args);
    Run r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString();
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("<timed out>");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

inline Run tool(const QStringList& args, const QByteArray& input = {}, bool asOther = false, qint64 fileSizeLimit = 0)
{
    return run(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), args, input, asOther, fileSizeLimit);
}

// Every file of a directory with its size, mode, modification time (ns) and a hash of its
// bytes, to see that a command left them exactly as they were. Taken by another process:
// opening and closing a table file here would drop the locks this process's views hold.
inline QString state(const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("sh"), {"-c", "for f in .[!.]* *; do [ -f \"$f\" ] || continue; "
                                         "stat --format='%n %s %a %.9Y' -- \"$f\"; sha256sum -- \"$f\"; done"});
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace runtool
