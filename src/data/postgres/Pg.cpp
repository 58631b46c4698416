#include "data/postgres/Pg.h"

#include "data/Text.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace pajak::pg {

namespace {

// COPY lines go out in pieces this large. Small enough that the server never runs dry: a
// writer blocked on a full socket is woken once the server has read most of it, and a large
// piece leaves the server waiting while the writer makes the next one.
constexpr qsizetype kCopyPiece = 16 * 1024;

// The session settings the stores rely on, whatever the server, database or role default
// to: each statement of a store sees what others committed before it (read committed; under
// repeatable read or serializable the change log's key conflicts and stores fail for rows
// that are not there), and a desk that vanished inside a transaction has its locks released
// by the server after this long (milliseconds), instead of when the dead connection is noticed.
// Only for connections with a statement timeout: a tool's long work (an import hashing the
// passwords of a batch) may pause between statements, and a server default must not end it.
constexpr int kIdleInTransaction = 30000;

// A statement that never waits for a lock (BEGIN) answers at once from a live server.
constexpr int kQuickDeadline = 3000;
// How long one server named by a location may take to accept a connection (libpq's
// connect_timeout, in seconds, for each server in turn), and how often a listener whose
// connection is down begins another.
constexpr int kConnectTimeoutSeconds = 5;
constexpr qint64 kRetryEvery = 1000;
// How often one who waits for an answer is told (milliseconds).
constexpr int kWaitSlice = 50;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whoever waits with a connection is told in slices, so that the windows can paint
// meanwhile. Meanwhile the connection is busy: anything the windows ask of it then is
// refused (answering), never sent (see Connection::refuseWhileWaiting).
struct Told {
    const std::function<void(bool)>& observer;
    bool& answering;
    bool told = false;
    void waiting()
    {
        told = true;
        answering = true;
        observer(true);
        answering = false;
    }
    ~Told()
    {
        if (told) observer(false);
    }
};

// libpq's message, first line only, without the "ERROR:  " libpq keeps for the terminal.
QString firstLine(const char* text)
{
    QString s = QString::fromUtf8(text ? text : "").trimmed();
    const qsizetype nl = s.indexOf(QLatin1Char('\n'));
    if (nl >= 0) s = s.left(nl).trimmed();
    for (const char* prefix : {"ERROR:  ", "FATAL:  ", "error: "})
        if (s.startsWith(QLatin1String(prefix))) s = s.mid(qsizetype(qstrlen(prefix)));
    return s;
}

struct Conninfo {
    PQconninfoOption* options = nullptr;
    QString error;
    explicit Conninfo(const QString& uri)
    {
        char* err = nullptr;
        options = PQconninfoParse(uri.toUtf8().constData(), &err);
        if (!options) error = err ? firstLine(err) : pajak::text("out of memory");
        PQfreemem(err);
    }
    ~Conninfo() { PQconninfoFree(options); }
    bool given(const char* keyword) const
    {
        for (PQconninfoOption* o = options; o && o->keyword; ++o)
            if (qstrcmp(o->keyword, keyword) == 0) return o->val != nullptr;
        return false;
    }
    QString value(const char* keyword) const
    {
        for (PQconninfoOption* o = options; o && o->keyword; ++o)
            if (qstrcmp(o->keyword, keyword) == 0 && o->val) return QString::fromUtf8(o->val);
        return {};
    }
};

// A server that did not answer (a statement's deadline, or a connection request's timeout)
// is not asked again for a moment: the reads that follow in the same command (the grid's
// rows after its count, the view after the list) fail at once with the reason instead of
// each waiting its own deadline. Kept per location for the whole process, every thread.
constexpr qint64 kQuietAfterSilence = 3000;

struct Silence {
    qint64 until = 0;
    QString why;
};

std::mutex g_silenceMutex;
QHash<QString, Silence>& silences()
{
    static QHash<QString, Silence> s;
    return s;
}

void rememberSilence(const QString& uri, const QString& why)
{
    const std::lock_guard lock(g_silenceMutex);
    silences()[uri] = Silence{steadyMs() + kQuietAfterSilence, why};
}

// Why `uri` is not asked now; empty when it may be.
QString silentNow(const QString& uri)
{
    const std::lock_guard lock(g_silenceMutex);
    const auto it = silences().constFind(uri);
    if (it == silences().cend() || steadyMs() >= it->until) return {};
    return it->why;
}

} // namespace

bool looksLikeServer(const QString& location)
{
    // As libpq tells a connection string from a database name: a URI prefix or an "=".
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"))
           || location.contains(QLatin1Char('='));
}

namespace {

// libpq's reason for not reading a location, without the parts of it that libpq quotes
// (a malformed URI comes back whole in its message, password and all).
QString withoutQuoted(QString why)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"?"));
    return why.replace(quoted, QStringLiteral("\"...\""));
}

// How deep a database name that is itself a connection string is looked into.
constexpr int kDeepest = 4;

// What is wrong with `uri` as a place to keep in an alias: a password, a TLS key's password,
// or text libpq cannot read; at any depth of a database name that is a connection string
// itself (which some libpq callers expand). Empty when nothing is.
QString locationProblem(const QString& uri, int depth)
{
    const Conninfo info(uri);
    if (!info.options) {
        if (depth == 0) return text("Not a valid server location: %1").arg(withoutQuoted(info.error));
        return text("The database name of the server location is a connection string libpq cannot read: %1").arg(withoutQuoted(info.error));
    }
    // Given at all counts, even empty: "password=" is where a password goes.
    if (info.given("password"))
        return text("The server location holds a password; aliases never keep one. Remove it from the URI and put it in "
                    "libpq's password file instead (~/.pgpass, or the file PGPASSFILE names, mode 0600)");
    if (info.given("sslpassword"))
        return text("The server location holds the password of the TLS client key (sslpassword); aliases never keep one. "
                    "Remove it from the URI and keep the key without a password, readable only by the desk's user (mode 0600)");
    const QString db = info.value("dbname");
    if (looksLikeServer(db)) {
        if (depth >= kDeepest) return text("The database name of the server location is nested too deep to be read");
        if (QString inner = locationProblem(db, depth + 1); !inner.isEmpty()) return inner;
    }
    return {};
}

// The settings that say where a location leads, with those of a database name that is a
// connection string itself taken over the outer ones (as libpq expands the first one).
struct Where {
    QString host, port, dbname, user;
    bool readable = true;
};

Where whereOf(const QString& uri, int depth = 0)
{
    Where w;
    const Conninfo info(uri);
    if (!info.options) {
        w.readable = false;
        return w;
    }
    w.host = info.value("host");
    if (w.host.isEmpty()) w.host = info.value("hostaddr");
    w.port = info.value("port");
    w.user = info.value("user");
    w.dbname = info.value("dbname");
    if (looksLikeServer(w.dbname)) {
        const Where inner = depth < kDeepest ? whereOf(w.dbname, depth + 1) : Where{{}, {}, {}, {}, false};
        if (!inner.readable) {
            w.dbname = QStringLiteral("?");
            return w;
        }
        if (!inner.host.isEmpty()) w.host = inner.host;
        if (!inner.port.isEmpty()) w.port = inner.port;
        if (!inner.user.isEmpty()) w.user = inner.user;
        w.dbname = inner.dbname;
    }
    return w;
}

} // namespace

void checkLocation(const QString& uri)
{
    if (const QString problem = locationProblem(uri, 0); !problem.isEmpty()) throw EDBEngineError(problem);
    const Where w = whereOf(uri);
    if (w.dbname.isEmpty() && w.user.isEmpty())
        throw EDBEngineError(text("The server location names no database (postgresql://host/dbname?user=...)"));
}

QString describe(const QString& uri)
{
    const Where w = whereOf(uri);
    if (!w.readable) return pajak::text("(invalid location)");
    // Several servers (a primary and its standbys) each with its port, as libpq pairs them:
    // one port for all, or one for each.
    const QStringList hosts = (w.host.isEmpty() ? QStringLiteral("localhost") : w.host).split(QLatin1Char(','));
    const QStringList ports = w.port.isEmpty() ? QStringList() : w.port.split(QLatin1Char(','));
    QStringList servers;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        QString server = hosts[i].isEmpty() ? QStringLiteral("localhost") : hosts[i];
        const QString port = ports.size() == 1 ? ports[0] : ports.value(i);
        if (!port.isEmpty()) server += QLatin1Char(':') + port;
        servers << server;
    }
    return QStringLiteral("%1/%2").arg(servers.join(QLatin1Char(',')), w.dbname.isEmpty() ? w.user : w.dbname);
}

int serverCount(const QString& uri)
{
    // As libpq reads it: a comma-separated host (or hostaddr) list, the one of a database
    // name that is a connection string itself taken over the outer one.
    const Where w = whereOf(uri);
    return w.host.isEmpty() ? 1 : int(w.host.count(QLatin1Char(',')) + 1);
}

QString quote(const QString& identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// --- Result --------------------------------------------------------------------------------

void Result::clear(pg_result* r) { PQclear(r); }
int Result::rows() const { return r_ ? PQntuples(r_.get()) : 0; }
int Result::columns() const { return r_ ? PQnfields(r_.get()) : 0; }
QString Result::text(int row, int column) const
{
    if (!r_ || PQgetisnull(r_.get(), row, column)) return QStringLiteral("");
    return QString::fromUtf8(PQgetvalue(r_.get(), row, column), PQgetlength(r_.get(), row, column));
}
bool Result::isNull(int row, int column) const { return !r_ || PQgetisnull(r_.get(), row, column); }
qint64 Result::affected() const
{
    if (!r_) return 0;
    const char* n = PQcmdTuples(r_.get());
    return n && *n ? QByteArray(n).toLongLong() : 0;
}

// --- Connection ----------------------------------------------------------------------------

Connection::Connection(QString uri, QString what) : uri_(std::move(uri)), what_(std::move(what)) {}

Connection::~Connection() { disconnect(); }

void Connection::setTimeouts(int lockMilliseconds, int statementMilliseconds)
{
    lockMs_ = std::max(0, lockMilliseconds);
    statementMs_ = std::max(0, statementMilliseconds);
    if (connected()) {
        try {
            applyTimeouts();
        } catch (const EDBEngineError&) {
            // Applied on the next connection.
        }
    }
}

bool Connection::connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

void Connection::disconnect()
{
    abandonDial();
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    inTransaction_ = false;
    prepared_.clear();
    answered_.clear();
}

struct Connection::Params {
    QByteArray connectTimeout, options, location;
    std::vector<const char*> keys, values;
};

void Connection::params(Params& p)
{
    // Our defaults come first; the location's own settings (sslmode, a longer timeout) come
    // after them and win.
    // The timeouts go with the connection request, saving a round trip, unless the location
    // brings options of its own (which replace ours): then setup() sets them.
    const Conninfo info(uri_);
    timeoutsInOptions_ = info.value("options").isEmpty();
    p.options = QStringLiteral("-c lock_timeout=%1 -c statement_timeout=%2 -c default_transaction_isolation=read\\ committed "
                               "-c idle_in_transaction_session_timeout=%3")
                    .arg(lockMs_)
                    .arg(statementMs_)
                    .arg(idleInTransaction())
                    .toUtf8();
    p.location = uri_.toUtf8();
    p.connectTimeout = QByteArray::number(kConnectTimeoutSeconds);
    p.keys = {"connect_timeout",
              "keepalives",
              "keepalives_idle",
              "keepalives_interval",
              "keepalives_count",
              "tcp_user_timeout",
              "application_name",
              "client_encoding",
              "options",
              "dbname",
              nullptr};
    p.values = {p.connectTimeout.constData(), "1",    "5", "2", "2", "5000", "Pajak", "UTF8", p.options.constData(),
                p.location.constData(),       nullptr};
}

// A connection request on a thread of its own: libpq resolves the names, tries each server
// the location names in turn (each within the connect timeout) and checks the session fits
// (target_session_attrs), all without the caller's thread. The caller waits for `finished`,
// or leaves it: an abandoned dial closes what it made.
struct Connection::Dial {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    pg_conn* conn = nullptr;
    qint64 began = 0;
    qint64 deadline = 0; // when the caller stops waiting for it
    // What the statements sent once it was made answered, in their order, and when.
    QList<std::pair<Statement, Result>> answers;
    qint64 answeredAt = 0;
    QString failure;  // why the connection was closed while they were asked; empty: it was not
    qint64 ended = 0; // when it was made, or failed
};

namespace {

// libpq's reason for failing to connect: one line for each server it tried (its message
// holds one for each, with the server's own lines of detail in between).
QString connectFailure(pg_conn* conn)
{
    if (!conn) return pajak::text("out of memory");
    const QStringList lines = QString::fromUtf8(PQerrorMessage(conn)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList tried;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("connection to server"))) tried << firstLine(line.toUtf8().constData());
    return tried.size() > 1 ? tried.join(QStringLiteral("; ")) : firstLine(PQerrorMessage(conn));
}

// Sends `statements` on the new connection `c` in one pipeline and reads their answers
// within `deadlineMs`: true with them in `answers`; false with why not in `failure` (the
// server did not answer, or closed the connection), when `c` is of no more use.
bool answerAhead(pg_conn* c, const QList<Statement>& statements, int deadlineMs, QList<std::pair<Statement, Result>>& answers,
                 QString& failure);

} // namespace

QString plainCause(const QString& libpq)
{
    const auto has = [&libpq](const char* words) { return libpq.contains(QLatin1String(words), Qt::CaseInsensitive); };
    if (has("password authentication failed") || has("no password supplied"))
        return pajak::text("the server refused the password of this desk's user (kept in the user's password file, ~/.pgpass)");
    if (has("could not translate host name") || has("Name or service not known") || has("Temporary failure in name resolution"))
        return pajak::text("the server's name is not known here: check the name in the data location and the network");
    if (has("Connection refused") || (has("on socket") && has("No such file or directory")))
        return pajak::text("the server refused the connection: it is not running, or not at this address and port");
    if (has("timeout expired") || has("timed out"))
        return pajak::text("the server did not answer in time: it, or the network to it, is down or slow");
    if (has("server closed the connection")) return pajak::text("the server closed the connection: it may have been stopped or restarted");
    return {};
}

QString withCause(const QString& sentence, const QString& libpq)
{
    // The administrator's details on a line of their own, below what the clerk reads.
    return libpq.isEmpty() ? sentence : sentence + QLatin1Char('\n') + libpq;
}

QString appendToSentence(const QString& message, const QString& more)
{
    const qsizetype end = message.indexOf(QLatin1Char('\n'));
    if (end < 0) return message + more;
    return message.left(end) + more + message.mid(end);
}

namespace {

// Connections begun ahead (Connection::dialAhead), by location and options; closed at exit
// when nobody took them.
struct DialedAhead {
    std::mutex mutex;
    std::vector<std::pair<QByteArray, std::shared_ptr<void>>> dials;
};
DialedAhead& dialedAhead()
{
    static DialedAhead d;
    return d;
}

} // namespace

void Connection::dialAhead(const QString& uri, int lockMilliseconds, int statementMilliseconds, int count, const QString& purpose,
                           const QList<Statement>& statements)
{
    for (int i = 0; i < count; ++i) {
        Connection c(uri, QString());
        c.setTimeouts(lockMilliseconds, statementMilliseconds);
        c.setPurpose(purpose);
        Params p;
        c.params(p);
        c.startDial(false, statements);
        const std::shared_ptr<Dial> dial = std::move(c.dial_);
        c.dial_.reset();
        // Closed at exit unless taken (the thread's connection, once it is made).
        const std::shared_ptr<void> closer(nullptr, [dial](void*) {
            const std::lock_guard lock(dial->mutex);
            if (dial->conn) PQfinish(dial->conn);
            dial->conn = nullptr;
            dial->abandoned = true;
        });
        DialedAhead& d = dialedAhead();
        const std::lock_guard lock(d.mutex);
        d.dials.emplace_back(p.location + '\0' + p.options + '\0' + purpose.toUtf8(), std::shared_ptr<void>(closer, dial.get()));
    }
}

void Connection::startDial(bool takeAhead, const QList<Statement>& ahead)
{
    auto p = std::make_shared<Params>();
    params(*p);
    if (takeAhead) {
        // One begun ahead for the same location, options and purpose, if there is one.
        DialedAhead& d = dialedAhead();
        const QByteArray key = p->location + '\0' + p->options + '\0' + purpose_.toUtf8();
        const std::lock_guard lock(d.mutex);
        for (auto it = d.dials.begin(); it != d.dials.end();) {
            if (it->first != key) {
                ++it;
                continue;
            }
            auto taken = std::shared_ptr<Dial>(it->second, static_cast<Dial*>(it->second.get()));
            it = d.dials.erase(it);
            // One the server has closed since (a restart) is of no use: the next, or a new one.
            if (!worthTaking(*taken)) continue;
            dial_ = std::move(taken);
            return;
        }
    }
    auto dial = std::make_shared<Dial>();
    dial->began = steadyMs();
    // Each server in turn may take its connect timeout; the names' lookup a little more.
    dial->deadline = dial->began + qint64(serverCount(uri_)) * kConnectTimeoutSeconds * 1000 + 2000;
    // The statements sent once it is made have a statement's time on top.
    const int aheadDeadline = ahead.isEmpty() ? 0 : statementDeadline();
    dial->deadline += aheadDeadline;
    dial_ = dial;
    std::thread([dial, p, ahead, aheadDeadline] {
        pg_conn* c = PQconnectdbParams(p->keys.data(), p->values.data(), 1);
        QList<std::pair<Statement, Result>> answers;
        QString failure;
        if (c && PQstatus(c) == CONNECTION_OK && !ahead.isEmpty() && !answerAhead(c, ahead, aheadDeadline, answers, failure)) {
            PQfinish(c);
            c = nullptr;
        }
        const std::lock_guard lock(dial->mutex);
        if (dial->abandoned) {
            if (c) PQfinish(c);
            return;
        }
        dial->conn = c;
        dial->answers = std::move(answers);
        dial->answeredAt = dial->ended = steadyMs();
        dial->failure = failure;
        dial->finished = true;
        dial->done.notify_all();
    }).detach();
}

void Connection::abandonDial()
{
    if (!dial_) return;
    {
        const std::lock_guard lock(dial_->mutex);
        if (dial_->finished) {
            if (dial_->conn) PQfinish(dial_->conn);
            dial_->conn = nullptr;
        }
        dial_->abandoned = true;
    }
    dial_.reset();
}

void Connection::takeDial(bool reconnecting)
{
    const std::shared_ptr<Dial> dial = std::move(dial_);
    dial_.reset();
    pg_conn* made = nullptr;
    QList<std::pair<Statement, Result>> answers;
    qint64 answeredAt = 0;
    QString failure;
    {
        const std::lock_guard lock(dial->mutex);
        made = dial->conn;
        dial->conn = nullptr;
        answers = std::move(dial->answers);
        answeredAt = dial->answeredAt;
        failure = dial->failure;
    }
    if (!made || PQstatus(made) != CONNECTION_OK) {
        const QString why = failure.isEmpty() ? connectFailure(made) : failure;
        if (made) PQfinish(made);
        // Refused at once (a server that is down) is asked again at the next statement; one
        // that kept the request waiting is not, for a moment.
        if (steadyMs() - dial->began >= 1000) rememberSilence(uri_, why);
        const QString plain = plainCause(why);
        throw ServerError(plain.isEmpty()
                              ? pajak::text("Cannot connect to the database server %1 for %2: %3").arg(describe(uri_), what_, why)
                              : withCause(pajak::text("Cannot connect to the database server %1 for %2: %3").arg(describe(uri_), what_, plain),
                                          why),
                          QLatin1String(kCannotConnect), {}, true);
    }
    conn_ = made;
    ++generation_;
    if (reconnecting) missed_ = true;
    answered_ = std::move(answers);
    answeredAt_ = answeredAt;
    try {
        setup();
    } catch (...) {
        disconnect();
        throw;
    }
}

void Connection::connect()
{
    if (connected()) return;
    const bool reconnecting = conn_ != nullptr || generation_ > 0;
    // A listener's connection already on its way is waited for rather than begun again.
    const std::shared_ptr<Dial> keep = dial_;
    dial_.reset();
    disconnect();
    dial_ = keep;
    checkLocation(uri_);
    // Before anything else: a listener's connection on its way to a server that just did not
    // answer would only make the caller wait a second time.
    if (const QString why = silentNow(uri_); !why.isEmpty())
        throw ServerError(text("Cannot connect to the database server %1 for %2: it did not answer a moment ago (%3); "
                               "try again shortly")
                              .arg(describe(uri_), what_, why),
                          QLatin1String(kTimedOut), {}, true);
    if (!dial_) startDial();
    {
        Told told{waitObserver_, answering_};
        const std::shared_ptr<Dial> dial = dial_;
        std::unique_lock lock(dial->mutex);
        while (!dial->finished) {
            const qint64 now = steadyMs();
            if (now >= dial->deadline) {
                lock.unlock();
                abandonDial();
                const QString why = pajak::text("no answer within %1 s").arg((now - dial->began + 999) / 1000);
                rememberSilence(uri_, why);
                throw ServerError(pajak::text("Cannot connect to the database server %1 for %2: %3").arg(describe(uri_), what_, why),
                                  QLatin1String(kTimedOut), {}, true);
            }
            const qint64 slice = waitObserver_ ? kWaitSlice : dial->deadline - now;
            if (dial->done.wait_for(lock, std::chrono::milliseconds(slice)) == std::cv_status::timeout && waitObserver_ && !dial->finished) {
                lock.unlock();
                told.waiting();
                lock.lock();
            }
        }
    }
    takeDial(reconnecting);
}

bool Connection::reconnectStep()
{
    const qint64 now = steadyMs();
    if (!dial_) {
        if (now < nextAttempt_ || !silentNow(uri_).isEmpty()) return false;
        nextAttempt_ = now + kRetryEvery;
        try {
            checkLocation(uri_);
        } catch (const EDBEngineError&) {
            return false; // the next command says why
        }
        startDial();
        return false;
    }
    bool finished = false;
    {
        const std::lock_guard lock(dial_->mutex);
        finished = dial_->finished;
    }
    if (!finished) {
        if (now >= dial_->deadline) abandonDial(); // begun again after a while
        return false;
    }
    try {
        takeDial(true);
    } catch (const EDBEngineError&) {
        return false; // tried again after a while; the next command says why
    }
    return true;
}

void Connection::setup()
{
    if (!timeoutsInOptions_) applyTimeouts();
    for (const QString& channel : std::as_const(channels_)) exec(QStringLiteral("LISTEN %1").arg(quote(channel)));
}

void Connection::applyTimeouts()
{
    exec(QStringLiteral("SELECT set_config('lock_timeout', $1, false), set_config('statement_timeout', $2, false), "
                        "set_config('default_transaction_isolation', 'read committed', false), "
                        "set_config('idle_in_transaction_session_timeout', $3, false)"),
         {QString::number(lockMs_), QString::number(statementMs_), QString::number(idleInTransaction())});
}

int Connection::socket() const { return conn_ ? PQsocket(conn_) : -1; }

QString Connection::server() const
{
    if (!connected()) return {};
    const QString host = QString::fromUtf8(PQhost(conn_));
    const QString port = QString::fromUtf8(PQport(conn_));
    return port.isEmpty() ? host : host + QLatin1Char(':') + port;
}

void Connection::lost(const QString& why, const QString& sqlState)
{
    if (sqlState == QLatin1String(kTimedOut)) rememberSilence(uri_, why);
    const bool wasInTransaction = inTransaction_;
    disconnect();
    const QString plain = plainCause(why);
    QString message = pajak::text("Lost the connection to the database server %1 (%2) for %3")
                          .arg(describe(uri_),
                               why.isEmpty()     ? pajak::text("it closed the connection")
                               : plain.isEmpty() ? why
                                                 : plain,
                               what_);
    if (wasInTransaction && !readOnly_) message += text("; nothing of the unfinished change was stored");
    if (!plain.isEmpty()) message = withCause(message, why);
    throw ServerError(message, sqlState.isEmpty() ? QStringLiteral("08006") : sqlState, {}, true);
}

namespace {
std::atomic<quint64> g_roundTrips{0};
}

quint64 roundTrips() { return g_roundTrips.load(std::memory_order_relaxed); }

Result Connection::wait(int deadlineMs, QList<Result>* all, bool newTrip)
{
    if (newTrip) g_roundTrips.fetch_add(1, std::memory_order_relaxed);
    QElapsedTimer clock;
    clock.start();
    // Send what is queued, then wait for the answer on the socket with a deadline.
    while (true) {
        const int f = PQflush(conn_);
        if (f == 0) break;
        if (f < 0) lost(firstLine(PQerrorMessage(conn_)));
        pollfd p{PQsocket(conn_), POLLOUT | POLLIN, 0};
        const int left = int(std::max<qint64>(0, deadlineMs - clock.elapsed()));
        if (::poll(&p, 1, left) == 0) lost(pajak::text("no answer within %1 s").arg((deadlineMs + 999) / 1000), QLatin1String(kTimedOut));
        if (p.revents & POLLIN) PQconsumeInput(conn_);
    }
    // Whoever waits with us is told in slices (see Told).
    Told told{waitObserver_, answering_};
    while (PQisBusy(conn_)) {
        pollfd p{PQsocket(conn_), POLLIN, 0};
        const int left = int(std::max<qint64>(0, deadlineMs - clock.elapsed()));
        const int n = ::poll(&p, 1, waitObserver_ ? std::min(left, kWaitSlice) : left);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 && left > kWaitSlice && waitObserver_) {
            told.waiting();
            continue;
        }
        if (n == 0) lost(pajak::text("no answer within %1 s").arg((deadlineMs + 999) / 1000), QLatin1String(kTimedOut));
        if (!PQconsumeInput(conn_)) lost(firstLine(PQerrorMessage(conn_)));
    }
    // The last result of the command is the one that counts; an error one wins.
    PGresult* keep = nullptr;
    while (PGresult* r = PQgetResult(conn_)) {
        if (all) {
            if (keep && PQresultStatus(keep) == PGRES_FATAL_ERROR) {
                PQclear(r);
                continue;
            }
            if (PQresultStatus(r) == PGRES_FATAL_ERROR) {
                keep = r;
                continue;
            }
            all->append(Result(r));
            continue;
        }
        if (keep && PQresultStatus(keep) == PGRES_FATAL_ERROR) {
            PQclear(r);
            continue;
        }
        PQclear(keep);
        keep = r;
    }
    return Result(keep);
}

void Connection::connectForStatement()
{
    // A server that restarted or ended this session has closed the connection; reading what
    // it left tells so before anything is sent, and outside a transaction the statement then
    // goes to a new connection instead of failing.
    if (conn_ && !inTransaction_ && PQstatus(conn_) == CONNECTION_OK && !PQconsumeInput(conn_)) disconnect();
    if (!conn_ && inTransaction_) inTransaction_ = false;
    connect();
}

int Connection::idleInTransaction() const { return statementMs_ > 0 ? kIdleInTransaction : 0; }

int Connection::statementDeadline() const
{
    // Enough for a statement that hit its own timeout to say so before we give up on the
    // connection. Without a statement timeout (a long scan), only a dead connection ends it:
    // keepalives and the TCP user timeout see to that.
    return statementMs_ > 0 ? statementMs_ + 2000 : 24 * 3600 * 1000;
}

void Connection::refuseWhileWaiting() const
{
    if (answering_)
        throw EDBEngineError(pajak::text("The connection for %1 is waiting for a store to be answered; try again in a moment").arg(what_));
}

Result Connection::run(const QString& sql, const QByteArray& preparedName, const QStringList& params, int deadlineMs)
{
    refuseWhileWaiting();
    connectForStatement();
    std::vector<QByteArray> utf8;
    utf8.reserve(std::size_t(params.size()));
    std::vector<const char*> values;
    for (const QString& p : params) {
        utf8.push_back(p.toUtf8());
        values.push_back(utf8.back().constData());
    }
    const int deadline = deadlineMs > 0 ? deadlineMs : statementDeadline();
    const QByteArray text = sql.toUtf8();
    // A statement's first use on a connection prepares it and runs it in one round trip: both
    // go out together in a pipeline, and the server runs the second only if the first went.
    const bool preparing = !preparedName.isEmpty() && !prepared_.contains(preparedName);
    if (preparing) {
        if (!PQenterPipelineMode(conn_) || !PQsendPrepare(conn_, preparedName.constData(), text.constData(), int(params.size()), nullptr))
            lost(firstLine(PQerrorMessage(conn_)));
    }
    const int sent = preparedName.isEmpty()
                         ? PQsendQueryParams(conn_, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)
                         : PQsendQueryPrepared(conn_, preparedName.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
    if (!sent || (preparing && !PQpipelineSync(conn_))) lost(firstLine(PQerrorMessage(conn_)));
    if (preparing) {
        const Result prepared = wait(deadline);
        Result r = wait(deadline, nullptr, false);
        if (PQstatus(conn_) != CONNECTION_OK) return answer(std::move(r)); // lost, with the server's reason
        const Result synced = wait(deadline, nullptr, false);
        if (PQresultStatus(synced.get()) != PGRES_PIPELINE_SYNC || !PQexitPipelineMode(conn_)) lost(firstLine(PQerrorMessage(conn_)));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            if (PQstatus(conn_) != CONNECTION_OK) lost(firstLine(PQerrorMessage(conn_)));
            throw ServerError(pajak::text("Cannot prepare a statement for %1: %2").arg(what_, firstLine(PQresultErrorMessage(prepared.get()))),
                              QString::fromUtf8(PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE)), {}, false);
        }
        prepared_.insert(preparedName);
        return answer(std::move(r));
    }
    return answer(wait(deadline));
}

Result Connection::answer(Result r)
{
    const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
    if (!r.get()) lost(firstLine(PQerrorMessage(conn_)));
    const QString state = QString::fromUtf8(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE));
    if (PQstatus(conn_) != CONNECTION_OK) lost(firstLine(PQresultErrorMessage(r.get())), state);
    // The server shutting down or a backend killed: the connection is as good as lost.
    if (state.startsWith(QLatin1String("57P")) || state.startsWith(QLatin1String("08")))
        lost(firstLine(PQresultErrorMessage(r.get())), state);
    // Inside a transaction this aborts it; it is left so that the guard's ROLLBACK is the next
    // thing the server sees.
    throw ServerError(firstLine(PQresultErrorMessage(r.get())), state,
                      QString::fromUtf8(PQresultErrorField(r.get(), PG_DIAG_CONSTRAINT_NAME)), false);
}

Result Connection::runOnce(const QString& sql, const QByteArray& preparedName, const QStringList& params)
{
    const bool outside = !inTransaction_;
    try {
        return run(sql, preparedName, params, 0);
    } catch (const ServerError& e) {
        // The server ended this session (a restart, a shutdown, an administrator) before the
        // statement was done: outside a transaction its work was rolled back with the session,
        // so it is sent once more on a new connection.
        if (!outside || !e.connectionLost() || !e.sqlState().startsWith(QLatin1String("57P"))) throw;
        return run(sql, preparedName, params, 0);
    }
}

Result Connection::exec(const QString& sql, const QStringList& params) { return runOnce(sql, {}, params); }

QList<Result> Connection::execScript(const QString& sql)
{
    refuseWhileWaiting();
    connectForStatement();
    if (!PQsendQuery(conn_, sql.toUtf8().constData())) lost(firstLine(PQerrorMessage(conn_)));
    QList<Result> all;
    const Result failed = wait(statementDeadline(), &all);
    if (failed.get()) {
        const QString state = QString::fromUtf8(PQresultErrorField(failed.get(), PG_DIAG_SQLSTATE));
        if (PQstatus(conn_) != CONNECTION_OK || state.startsWith(QLatin1String("57P")))
            lost(firstLine(PQresultErrorMessage(failed.get())), state);
        throw ServerError(firstLine(PQresultErrorMessage(failed.get())), state, {}, false);
    }
    if (PQstatus(conn_) != CONNECTION_OK) lost(firstLine(PQerrorMessage(conn_)));
    return all;
}

Result Connection::execPrepared(const QByteArray& name, const QString& sql, const QStringList& params)
{
    return runOnce(sql, name, params);
}

QList<Result> Connection::execPipelined(const QList<Statement>& statements)
{
    const bool outside = !inTransaction_;
    try {
        return runPipeline(statements);
    } catch (const ServerError& e) {
        // As runOnce: reads the server ended the session under are sent once more.
        if (!outside || !e.connectionLost() || !e.sqlState().startsWith(QLatin1String("57P"))) throw;
        return runPipeline(statements);
    }
}

QList<Result> Connection::runPipeline(const QList<Statement>& statements)
{
    refuseWhileWaiting();
    connectForStatement();
    const int deadline = statementDeadline();
    if (!PQenterPipelineMode(conn_)) lost(firstLine(PQerrorMessage(conn_)));
    QList<bool> preparing;
    for (const Statement& s : statements) {
        std::vector<QByteArray> utf8;
        utf8.reserve(std::size_t(s.params.size()));
        std::vector<const char*> values;
        for (const QString& p : s.params) {
            utf8.push_back(p.toUtf8());
            values.push_back(utf8.back().constData());
        }
        const bool prepare = !prepared_.contains(s.name)
                             && std::none_of(statements.begin(), statements.begin() + preparing.size(),
                                             [&](const Statement& earlier) { return earlier.name == s.name; });
        if (prepare && !PQsendPrepare(conn_, s.name.constData(), s.sql.toUtf8().constData(), int(values.size()), nullptr))
            lost(firstLine(PQerrorMessage(conn_)));
        if (!s.prepareOnly && !PQsendQueryPrepared(conn_, s.name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0))
            lost(firstLine(PQerrorMessage(conn_)));
        preparing << prepare;
    }
    if (!PQpipelineSync(conn_)) lost(firstLine(PQerrorMessage(conn_)));
    // Every answer of the pipeline, then its end; one round trip.
    QList<Result> prepares, results;
    bool first = true;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (preparing[i]) {
            prepares << wait(deadline, nullptr, first);
            first = false;
        }
        if (statements[i].prepareOnly) continue;
        results << wait(deadline, nullptr, first);
        first = false;
        if (PQstatus(conn_) != CONNECTION_OK) {
            for (Result& r : results) answer(std::move(r)); // lost, with the server's reason if it gave one
            lost(firstLine(PQerrorMessage(conn_)));
        }
    }
    const Result synced = wait(deadline, nullptr, first);
    if (PQresultStatus(synced.get()) != PGRES_PIPELINE_SYNC || !PQexitPipelineMode(conn_)) lost(firstLine(PQerrorMessage(conn_)));
    for (qsizetype i = 0, p = 0; i < statements.size(); ++i) {
        if (!preparing[i]) continue;
        const Result& prepared = prepares[p++];
        if (PQresultStatus(prepared.get()) == PGRES_COMMAND_OK) {
            prepared_.insert(statements[i].name);
        } else if (!statements[i].prepareOnly) {
            throw ServerError(pajak::text("Cannot prepare a statement for %1: %2").arg(what_, firstLine(PQresultErrorMessage(prepared.get()))),
                              QString::fromUtf8(PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE)), {}, false);
        }
        // One only prepared ahead and refused is prepared again at its first use, which says why.
    }
    for (Result& r : results) r = answer(std::move(r));
    return results;
}

Result Connection::execStore(const QByteArray& name, const QString& sql, const QStringList& params)
{
    if (inTransaction_) return execPrepared(name, sql, params);
    refuseWhileWaiting();
    connectForStatement(); // a failure here: nothing was sent
    try {
        return run(sql, name, params, 0);
    } catch (const ServerError& e) {
        if (!e.connectionLost()) throw;
        throw ServerError(pajak::text("Lost the connection to the database server %1 while committing for %2: "
                                      "the change may not have been stored; look before storing it again")
                              .arg(describe(uri_), what_),
                          e.sqlState(), {}, true, true);
    }
}

void Connection::copyBegin(const QString& sql)
{
    refuseWhileWaiting();
    if (!inTransaction_ || !connected()) throw EDBEngineError(pajak::text("A bulk load for %1 needs an open transaction").arg(what_));
    copyBuffer_.clear();
    if (!PQsendQuery(conn_, sql.toUtf8().constData())) lost(firstLine(PQerrorMessage(conn_)));
    // The answer is the server's go-ahead (or its refusal): one result, not a list ended by
    // none, so it is read here rather than by wait().
    QElapsedTimer clock;
    clock.start();
    const int deadline = statementDeadline();
    while (PQflush(conn_) > 0) {
        pollfd p{PQsocket(conn_), POLLOUT | POLLIN, 0};
        if (::poll(&p, 1, int(std::max<qint64>(0, deadline - clock.elapsed()))) == 0)
            lost(QStringLiteral("no answer within %1 s").arg((deadline + 999) / 1000), QLatin1String(kTimedOut));
        if (p.revents & POLLIN) PQconsumeInput(conn_);
    }
    while (PQisBusy(conn_)) {
        pollfd p{PQsocket(conn_), POLLIN, 0};
        const int n = ::poll(&p, 1, int(std::max<qint64>(0, deadline - clock.elapsed())));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) lost(QStringLiteral("no answer within %1 s").arg((deadline + 999) / 1000), QLatin1String(kTimedOut));
        if (!PQconsumeInput(conn_)) lost(firstLine(PQerrorMessage(conn_)));
    }
    Result r(PQgetResult(conn_));
    if (r.get() && PQresultStatus(r.get()) == PGRES_COPY_IN) return;
    // Refused before any row: the rest of the command's results, then the error.
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    if (!r.get() || PQstatus(conn_) != CONNECTION_OK) lost(firstLine(PQerrorMessage(conn_)));
    throw ServerError(firstLine(PQresultErrorMessage(r.get())), QString::fromUtf8(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE)),
                      QString::fromUtf8(PQresultErrorField(r.get(), PG_DIAG_CONSTRAINT_NAME)), false);
}

void Connection::copyLine(const QByteArray& lines)
{
    copyBuffer_ += lines;
    if (copyBuffer_.size() < kCopyPiece) return;
    if (PQputCopyData(conn_, copyBuffer_.constData(), int(copyBuffer_.size())) != 1) lost(firstLine(PQerrorMessage(conn_)));
    copyBuffer_.resize(0); // keeps its room for the next piece
}

void Connection::copyEnd()
{
    if (!copyBuffer_.isEmpty() && PQputCopyData(conn_, copyBuffer_.constData(), int(copyBuffer_.size())) != 1)
        lost(firstLine(PQerrorMessage(conn_)));
    copyBuffer_.clear();
    if (PQputCopyEnd(conn_, nullptr) != 1) lost(firstLine(PQerrorMessage(conn_)));
    // The server checks the rows (keys, widths, rights) as they come and answers at the end.
    const Result r = wait(statementDeadline());
    const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK) return;
    if (!r.get() || PQstatus(conn_) != CONNECTION_OK) lost(firstLine(r.get() ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_)));
    const QString state = QString::fromUtf8(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE));
    if (state.startsWith(QLatin1String("57P")) || state.startsWith(QLatin1String("08")))
        lost(firstLine(PQresultErrorMessage(r.get())), state);
    throw ServerError(firstLine(PQresultErrorMessage(r.get())), state,
                      QString::fromUtf8(PQresultErrorField(r.get(), PG_DIAG_CONSTRAINT_NAME)), false);
}

QByteArray Connection::copyField(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
    return out;
}

void Connection::listen(const QString& channel)
{
    if (!channels_.contains(channel)) channels_ << channel;
    const QString sql = QStringLiteral("LISTEN %1").arg(quote(channel));
    if (!connected())
        connect();
    else if (!answeredAhead(sql))
        exec(sql);
}

std::optional<Result> Connection::answeredAhead(const QString& sql, const QStringList& params)
{
    // A moment old at most: what the catalog said at start-up, not what it said long ago.
    constexpr qint64 kFresh = 10000;
    if (answered_.isEmpty() || !connected()) return std::nullopt;
    if (steadyMs() - answeredAt_ > kFresh) {
        answered_.clear();
        return std::nullopt;
    }
    for (qsizetype i = 0; i < answered_.size(); ++i) {
        if (answered_[i].first.sql != sql || answered_[i].first.params != params) continue;
        const Result r = answered_.takeAt(i).second;
        const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
        return std::nullopt;
    }
    return std::nullopt;
}

QList<Notification> Connection::notifications(bool* missed)
{
    QList<Notification> out;
    if (answering_) return out; // the statement's answer is being read: later
    // Never waits: a caller on a timer must not wait for a server that is away. A listener
    // that lost its connection makes it again step by step (reconnectStep), and then
    // reports what may have been missed.
    const auto report = [&] {
        if (missed) *missed = missed_;
        missed_ = false;
        return out;
    };
    if (!connected() && (channels_.isEmpty() || !reconnectStep())) return report();
    if (!PQconsumeInput(conn_)) {
        disconnect();
        return report();
    }
    while (PGnotify* n = PQnotifies(conn_)) {
        out.append(Notification{QString::fromUtf8(n->relname), QString::fromUtf8(n->extra)});
        PQfreemem(n);
    }
    return report();
}

void Connection::begin(const char* mode)
{
    if (inTransaction_) throw EDBEngineError(pajak::text("A transaction is already open for %1").arg(what_));
    try {
        run(QString::fromLatin1(mode), {}, {}, kQuickDeadline);
    } catch (const ServerError& e) {
        // Nothing was sent inside a transaction yet: a connection found closed here (the
        // server restarted since the last statement) is made again once, transparently.
        if (!e.worthAskingAgain()) throw;
        run(QString::fromLatin1(mode), {}, {}, kQuickDeadline);
    }
    inTransaction_ = true;
    readOnly_ = std::strstr(mode, "READ ONLY") != nullptr;
}

void Connection::commit()
{
    try {
        exec(QStringLiteral("COMMIT"));
    } catch (const ServerError& e) {
        inTransaction_ = false;
        if (e.connectionLost())
            throw ServerError(pajak::text("Lost the connection to the database server %1 while committing for %2: "
                                          "the change may not have been stored; look before storing it again")
                                  .arg(describe(uri_), what_),
                              e.sqlState(), {}, true, true);
        throw;
    }
    inTransaction_ = false;
}

void Connection::rollback() noexcept
{
    if (!inTransaction_) return;
    inTransaction_ = false;
    if (!connected()) return;
    try {
        exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
        disconnect();
    }
}

} // namespace pajak::pg

namespace pajak::pg {

namespace {

bool answerAhead(pg_conn* c, const QList<Statement>& statements, int deadlineMs, QList<std::pair<Statement, Result>>& answers,
                 QString& failure)
{
    QElapsedTimer clock;
    clock.start();
    const auto fail = [&](const QString& why) {
        failure = why.isEmpty() ? pajak::text("it closed the connection") : why;
        answers.clear();
        return false;
    };
    const auto timedOut = [&] { return fail(pajak::text("no answer within %1 s").arg((deadlineMs + 999) / 1000)); };
    if (!PQenterPipelineMode(c)) return fail(firstLine(PQerrorMessage(c)));
    for (const Statement& s : statements) {
        std::vector<QByteArray> utf8;
        utf8.reserve(std::size_t(s.params.size()));
        std::vector<const char*> values;
        for (const QString& v : s.params) {
            utf8.push_back(v.toUtf8());
            values.push_back(utf8.back().constData());
        }
        if (!PQsendQueryParams(c, s.sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
            return fail(firstLine(PQerrorMessage(c)));
    }
    if (!PQpipelineSync(c)) return fail(firstLine(PQerrorMessage(c)));
    g_roundTrips.fetch_add(1, std::memory_order_relaxed);
    while (true) {
        const int f = PQflush(c);
        if (f == 0) break;
        if (f < 0) return fail(firstLine(PQerrorMessage(c)));
        pollfd p{PQsocket(c), POLLOUT | POLLIN, 0};
        if (::poll(&p, 1, int(std::max<qint64>(0, deadlineMs - clock.elapsed()))) == 0) return timedOut();
        if (p.revents & POLLIN) PQconsumeInput(c);
    }
    // Each statement's results end with none; the pipeline's end is its sync.
    const auto next = [&](PGresult** out) {
        while (PQisBusy(c)) {
            pollfd p{PQsocket(c), POLLIN, 0};
            const int n = ::poll(&p, 1, int(std::max<qint64>(0, deadlineMs - clock.elapsed())));
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) return false;
            if (!PQconsumeInput(c)) return false;
        }
        *out = PQgetResult(c);
        return true;
    };
    for (const Statement& s : statements) {
        Result kept;
        PGresult* r = nullptr;
        while (true) {
            if (!next(&r)) return PQstatus(c) == CONNECTION_OK ? timedOut() : fail(firstLine(PQerrorMessage(c)));
            if (!r) break;
            // The last result of a statement is the one that counts; an error one wins.
            if (!kept.get() || PQresultStatus(kept.get()) != PGRES_FATAL_ERROR)
                kept = Result(r);
            else
                PQclear(r);
        }
        answers.append({s, kept});
    }
    PGresult* synced = nullptr;
    if (!next(&synced)) return PQstatus(c) == CONNECTION_OK ? timedOut() : fail(firstLine(PQerrorMessage(c)));
    const bool ok = synced && PQresultStatus(synced) == PGRES_PIPELINE_SYNC;
    PQclear(synced);
    if (!ok || PQstatus(c) != CONNECTION_OK) return fail(firstLine(PQerrorMessage(c)));
    while (PGresult* more = PQgetResult(c)) PQclear(more);
    if (!PQexitPipelineMode(c)) return fail(firstLine(PQerrorMessage(c)));
    return true;
}

} // namespace

} // namespace pajak::pg

namespace pajak::pg {

bool Connection::worthTaking(Dial& dial)
{
    const std::lock_guard lock(dial.mutex);
    if (!dial.finished) return true;
    // Not made: as takeDial tells them apart, refused at once or kept waiting.
    if (!dial.conn || PQstatus(dial.conn) != CONNECTION_OK) return dial.ended - dial.began >= 1000;
    // A closing server says why, then closes: a few reads without waiting see both.
    for (int i = 0; i < 4; ++i) {
        pollfd p{PQsocket(dial.conn), POLLIN, 0};
        if (PQstatus(dial.conn) != CONNECTION_OK) return false;
        if (::poll(&p, 1, 0) <= 0) return true;
        if (!PQconsumeInput(dial.conn)) return false;
    }
    return PQstatus(dial.conn) == CONNECTION_OK;
}

} // namespace pajak::pg
