#pragma once
// A PostgreSQL 15 server of the test's own: a cluster made with initdb in a temporary
// directory, run as an unprivileged user (tests run as root, and postgres refuses root),
// listening on a Unix socket in that directory only (no TCP), with one database and a
// superuser role "pajak". Each object has its own directory and socket, so that parallel
// ctest runs and the sanitizer build never meet. The server is stopped when the object goes,
// and dies with the test process if that ends first.
//
// A cluster may also be made as the streaming standby of another (pg_basebackup -R): it
// follows the primary on its own socket until promoted, and the primary may be made to
// wait for it at each commit (synchronous replication), as an office with a failover runs.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

class PgCluster {
public:
    // Makes and starts the cluster; ok() tells whether that worked, error() why not.
    PgCluster() : tmp_(QDir::tempPath() + QStringLiteral("/pajak-pg-XXXXXX")) { ok_ = make(); }

    // Makes a standby of `primary` (which must be running): a base backup taken over the
    // primary's socket, set up to stream from it under the name `name`
    // (its application_name, as synchronous_standby_names names it), and starts it.
    PgCluster(const PgCluster& primary, const QString& name) : tmp_(QDir::tempPath() + QStringLiteral("/pajak-pg-XXXXXX"))
    {
        ok_ = makeStandby(primary, name);
    }

    ~PgCluster() { stop(); }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

private:
    bool make()
    {
        if (!prepareDirectories()) return false;
        // The socket directory stays 0700: root reaches it anyway, and a developer runs the test
        // and the server as one user. No one else can connect to the trusting server.

        QString out;
        if (!runAsServer(bin_ + QStringLiteral("/initdb"),
                         {QStringLiteral("-D"), data_, QStringLiteral("-U"), QStringLiteral("pajak"), QStringLiteral("--auth=trust"),
                          QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                         &out))
            return fail(QStringLiteral("initdb failed: ") + out);
        if (!start()) return false;
        if (!psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE pajak"), &out))
            return fail(QStringLiteral("cannot create the database: ") + out);
        return true;
    }

    bool prepareDirectories()
    {
        if (!tmp_.isValid()) return fail(QStringLiteral("cannot make a temporary directory"));
        bin_ = binDir();
        if (bin_.isEmpty()) return fail(QStringLiteral("PostgreSQL 15 is not installed (postgresql-15)"));
        if (::getuid() == 0) {
            const passwd* pw = ::getpwnam("nobody");
            if (!pw) return fail(QStringLiteral("no user 'nobody' to run the server as"));
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
            ::chmod(QFile::encodeName(tmp_.path()).constData(), 0755);
        } else {
            uid_ = ::getuid();
            gid_ = ::getgid();
        }
        data_ = tmp_.filePath(QStringLiteral("data"));
        socket_ = tmp_.filePath(QStringLiteral("socket"));
        for (const QString& d : {data_, socket_}) {
            QDir().mkpath(d);
            if (::chown(QFile::encodeName(d).constData(), uid_, gid_) != 0 && ::getuid() == 0)
                return fail(QStringLiteral("cannot give %1 to the server's user").arg(d));
            ::chmod(QFile::encodeName(d).constData(), 0700);
        }
        return true;
    }

    bool makeStandby(const PgCluster& primary, const QString& name)
    {
        if (!primary.running()) return fail(QStringLiteral("the primary is not running"));
        if (!prepareDirectories()) return false;
        QString out;
        // -R writes standby.signal and the primary_conninfo (with our application_name) that
        // make it stream; -X stream takes the log written during the copy along.
        if (!runAsServer(bin_ + QStringLiteral("/pg_basebackup"),
                         {QStringLiteral("-D"), data_, QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"),
                          QStringLiteral("-c"), QStringLiteral("fast"), QStringLiteral("--no-sync"), QStringLiteral("-d"),
                          QStringLiteral("host=%1 user=pajak application_name=%2").arg(primary.socketDir(), name)},
                         &out))
            return fail(QStringLiteral("pg_basebackup failed: ") + out);
        ::chmod(QFile::encodeName(data_).constData(), 0700);
        return start();
    }

public:
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    QString socketDir() const { return socket_; }

    // A libpq URI for the database on the socket, as a desk's alias would hold it.
    QString uri(const QString& user = QStringLiteral("pajak"), const QString& db = QStringLiteral("pajak")) const
    {
        return QStringLiteral("postgresql:///%1?host=%2&user=%3").arg(db, socket_, user);
    }

    // The postmaster's process id (0 when not running).
    pid_t pid() const { return server_ ? pid_t(server_->processId()) : 0; }

    bool running() const { return server_ && server_->state() == QProcess::Running; }

    // Starts the server (again) on the same directory and socket; waits until it accepts.
    bool start()
    {
        if (running()) return true;
        server_ = std::make_unique<QProcess>();
        server_->setProcessChannelMode(QProcess::MergedChannels);
        server_->setStandardOutputFile(tmp_.filePath(QStringLiteral("server.log")), QIODevice::Append);
        asServer(*server_);
        server_->start(bin_ + QStringLiteral("/postgres"),
                       {QStringLiteral("-D"), data_, QStringLiteral("-k"), socket_, QStringLiteral("-c"),
                        QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                        QStringLiteral("max_connections=60"), QStringLiteral("-c"), QStringLiteral("shared_buffers=32MB")});
        if (!server_->waitForStarted(10000)) {
            fail(QStringLiteral("cannot start postgres: ") + server_->errorString());
            return false;
        }
        for (int i = 0; i < 300; ++i) {
            if (!running()) break;
            QProcess ready;
            ready.start(bin_ + QStringLiteral("/pg_isready"), {QStringLiteral("-q"), QStringLiteral("-h"), socket_});
            ready.waitForFinished(5000);
            if (ready.exitStatus() == QProcess::NormalExit && ready.exitCode() == 0) return true;
            QThread::msleep(50);
        }
        fail(QStringLiteral("postgres did not come up: ") + log());
        return false;
    }

    // Stops the server at once: open connections are cut, as in a crash or a restart.
    void stop()
    {
        if (!server_) return;
        if (server_->state() != QProcess::NotRunning) {
            ::kill(pid_t(server_->processId()), SIGINT); // fast shutdown: disconnects clients
            if (!server_->waitForFinished(20000)) {
                ::kill(pid_t(server_->processId()), SIGQUIT);
                server_->waitForFinished(10000);
            }
        }
        server_.reset();
    }

    bool restart()
    {
        stop();
        return start();
    }

    // The machine lost at once: the postmaster and every process of the server killed with
    // SIGKILL, nothing flushed or said to a client. The data directory stays as it was.
    void crash()
    {
        if (!server_) return;
        if (server_->state() != QProcess::NotRunning) {
            const pid_t postmaster = pid_t(server_->processId());
            // Stopped first, so that it neither notices its children go nor starts new ones.
            ::kill(postmaster, SIGSTOP);
            for (const pid_t child : childrenOf(postmaster)) ::kill(child, SIGKILL);
            ::kill(postmaster, SIGKILL);
            server_->waitForFinished(10000);
        }
        server_.reset();
    }

    // Sends `signal` to the postmaster and every process of the server: SIGSTOP makes a
    // machine that hangs, its connections open and never answered; SIGCONT lets it go on.
    void signalAll(int signal) const
    {
        if (!running()) return;
        const pid_t postmaster = pid();
        ::kill(postmaster, signal);
        for (const pid_t child : childrenOf(postmaster)) ::kill(child, signal);
    }

    // Makes a standby the primary (pg_ctl promote), and waits until it takes writes.
    bool promote()
    {
        QString out;
        if (!runAsServer(bin_ + QStringLiteral("/pg_ctl"), {QStringLiteral("promote"), QStringLiteral("-w"), QStringLiteral("-D"), data_},
                         &out))
            return fail(QStringLiteral("pg_ctl promote failed: ") + out);
        for (int i = 0; i < 200; ++i) {
            QString recovering;
            if (psql(QStringLiteral("postgres"), QStringLiteral("SELECT pg_is_in_recovery()"), &recovering)
                && recovering == QLatin1String("f"))
                return true;
            QThread::msleep(50);
        }
        return fail(QStringLiteral("the promoted standby still recovers: ") + log());
    }

    // Sets a server setting for good (ALTER SYSTEM) and reloads the configuration.
    bool setSystem(const QString& name, const QString& value, QString* error = nullptr) const
    {
        QString out;
        const bool ok = psql(QStringLiteral("postgres"), QStringLiteral("ALTER SYSTEM SET %1 = '%2'").arg(name, value), &out)
                        && psql(QStringLiteral("postgres"), QStringLiteral("SELECT pg_reload_conf()"), &out);
        if (error) *error = ok ? QString() : out;
        return ok;
    }

    // Waits until the standby `name` streams from this primary in the state given
    // ("sync", "async"): true once pg_stat_replication says so.
    bool waitForStandby(const QString& name, const QString& syncState = QStringLiteral("sync")) const
    {
        for (int i = 0; i < 400; ++i) {
            QString out;
            psql(QStringLiteral("postgres"),
                 QStringLiteral("SELECT sync_state FROM pg_stat_replication WHERE application_name = '%1' AND state = 'streaming'").arg(name),
                 &out);
            if (out == syncState) return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Runs SQL through psql as the superuser; `out` gets what psql printed (rows as
    // unaligned text, fields joined with '|').
    bool psql(const QString& db, const QString& sql, QString* out = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin_ + QStringLiteral("/psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
                 QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socket_, QStringLiteral("-U"), QStringLiteral("pajak"),
                 QStringLiteral("-d"), db, QStringLiteral("-c"), sql});
        const bool done = p.waitForFinished(60000);
        const QString text = QString::fromUtf8(p.readAll()).trimmed();
        if (out) *out = text;
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // The rows psql prints for `sql` on the test database; an error text as one row.
    QStringList query(const QString& sql) const
    {
        QString out;
        psql(QStringLiteral("pajak"), sql, &out);
        return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
    }
    bool exec(const QString& sql, QString* error = nullptr) const
    {
        QString out;
        const bool ok = psql(QStringLiteral("pajak"), sql, &out);
        if (error) *error = ok ? QString() : out;
        return ok;
    }

    QString log() const
    {
        QFile f(tmp_.filePath(QStringLiteral("server.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).right(2000) : QString();
    }

private:
    // The processes whose parent is `parent`, read from /proc.
    static QList<pid_t> childrenOf(pid_t parent)
    {
        QList<pid_t> out;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            if (!number) continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray line = stat.readAll();
            // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && pid_t(fields[1].toInt()) == parent) out << pid;
        }
        return out;
    }

    static QString binDir()
    {
        for (const QString& d : {QStringLiteral("/usr/lib/postgresql/15/bin")})
            if (QFileInfo(d + QStringLiteral("/postgres")).isExecutable()) return d;
        const QString pgConfig = QStandardPaths::findExecutable(QStringLiteral("pg_config"));
        if (!pgConfig.isEmpty()) {
            QProcess p;
            p.start(pgConfig, {QStringLiteral("--bindir")});
            p.waitForFinished(5000);
            const QString d = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
            if (QFileInfo(d + QStringLiteral("/postgres")).isExecutable()) return d;
        }
        return {};
    }

    // Runs the child as the server's user, and ends it when the test process ends (the
    // parent-death signal is set after the change of user, which would clear it).
    void asServer(QProcess& p) const
    {
        const uid_t uid = uid_;
        const gid_t gid = gid_;
        const bool root = ::getuid() == 0;
        p.setChildProcessModifier([uid, gid, root] {
            if (root) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(127);
            }
            ::prctl(PR_SET_PDEATHSIG, SIGINT);
        });
        p.setWorkingDirectory(tmp_.path());
    }

    bool runAsServer(const QString& program, const QStringList& args, QString* out) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        asServer(p);
        p.start(program, args);
        const bool done = p.waitForFinished(120000);
        *out = QString::fromLocal8Bit(p.readAll()).right(2000);
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    bool fail(const QString& why)
    {
        if (error_.isEmpty()) error_ = why;
        return false;
    }

    QTemporaryDir tmp_;
    QString bin_, data_, socket_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::unique_ptr<QProcess> server_;
    bool ok_ = false;
    QString error_;
};
