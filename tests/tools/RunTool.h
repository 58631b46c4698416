#pragma once
// Runs pajak-data as a program for the data tool's tests, optionally as another user.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtool {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

namespace detail {

// `program` with `args`, started through `wrapper` (a program and its arguments) when one is given.
inline Run runThrough(const QStringList& wrapper, const QString& program, const QStringList& args, const QByteArray& input,
                      qint64 fileSizeLimit)
{
    QProcess p;
    if (fileSizeLimit > 0) {
        p.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
            rlimit lim{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        });
    }
    if (wrapper.isEmpty())
        p.start(program, args);
    else
        p.start(wrapper.first(), wrapper.mid(1) + QStringList{program} + args);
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

} // namespace detail

// `program` with `args`; with `asOther` set and the test running as root, as user nobody
// (through setpriv), so that file permissions apply. `fileSizeLimit` > 0 makes every write
// beyond that many bytes fail as on a full disk.
inline Run run(const QString& program, const QStringList& args, const QByteArray& input = {}, bool asOther = false, qint64 fileSizeLimit = 0)
{
    const bool other = asOther && ::geteuid() == 0;
    return detail::runThrough(other ? QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"} : QStringList(),
                              program, args, input, fileSizeLimit);
}

// `program` with `args` as the test's own user, the owner of the test's files, without the
// privileges that pass over a file's mode (root's capabilities, dropped through setpriv): the
// mode applies to it as to any owner, whether the test runs as root or not, and whatever the
// directories above the test's own let other users do.
inline Run runAsOwner(const QString& program, const QStringList& args)
{
    const QStringList unprivileged{"setpriv", "--inh-caps=-all", "--ambient-caps=-all", "--bounding-set=-all", "--"};
    return detail::runThrough(::geteuid() == 0 ? unprivileged : QStringList(), program, args, {}, 0);
}

inline Run tool(const QStringList& args, const QByteArray& input = {}, bool asOther = false, qint64 fileSizeLimit = 0)
{
    return run(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), args, input, asOther, fileSizeLimit);
}

// pajak-data with `args`, killed (SIGKILL) at its `k`th flush or rename, with TMPDIR set to
// `tmpdir`; code -2 when it was killed.
inline Run killedAt(const QStringList& args, const QString& tmpdir, int k)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpdir);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PAJAK_BIN_DIR "/libpajak_killat.so"));
    // In a sanitizer build the preloaded shim comes before the sanitizer's runtime, which would
    // refuse to start; the shim only wraps calls the runtime does not need first.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("PAJAK_KILL_AT"), QString::number(k));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), args);
    Run r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("<did not run or end>");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// How a command that was sent SIGINT half-way ended.
struct Interrupted {
    bool beforeTheEnd = false; // the signal came while it worked, not after it finished
    bool bySignal = false;     // it ended as SIGINT ends a program (the shell's status 130)
    QString err;
};

// Starts pajak-data with `args` (TMPDIR set to `tmpdir`), waits until `ready()` says the
// command is half-way, and presses Ctrl-C: SIGINT, as a terminal sends it.
inline Interrupted interruptWhen(const QStringList& args, const QString& tmpdir, const std::function<bool()>& ready)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpdir);
    p.setProcessEnvironment(env);
    // As from a terminal: SIGINT ends the program (a background job's ignored one is not that).
    p.setChildProcessModifier([] { std::signal(SIGINT, SIG_DFL); });
    p.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), args);
    Interrupted r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString();
        return r;
    }
    QElapsedTimer waited;
    waited.start();
    while (p.state() == QProcess::Running && !ready() && waited.elapsed() < 60000) {
        p.waitForFinished(0);
        QThread::usleep(500);
    }
    r.beforeTheEnd = p.state() == QProcess::Running && ready();
    if (r.beforeTheEnd) ::kill(pid_t(p.processId()), SIGINT);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    r.bySignal = p.exitStatus() == QProcess::CrashExit;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The names in `dir` (hidden ones too) that match `pattern`.
inline QStringList namesIn(const QString& dir, const QString& pattern = QStringLiteral("*"))
{
    return QDir(dir).entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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
