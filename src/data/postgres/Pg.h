#pragma once
// A thin layer over libpq for the server store: one connection to a PostgreSQL database from a
// libpq URI or conninfo string, statements with bound text parameters, prepared statements,
// quoted identifiers, transactions with a scope guard, notifications, and errors in the data
// layer's plain English. Not for use outside src/data and the data tool.
//
// A location may name several servers (a primary and its standbys: host=db1,db2 with
// target_session_attrs=read-write); libpq tries them in turn and keeps the first that fits.
// The connection is made on a thread of its own, host names resolved there too, so that the
// caller's thread only waits for it, telling the wait observer as a statement's wait does.
//
// A lost connection never freezes the caller: connecting gives up after a few seconds, every
// statement waits for its answer on the socket with a deadline (the statement timeout plus a
// little), and TCP keepalives and a user timeout notice a dropped network. After a loss the
// next statement connects again; nothing that was inside the lost transaction is retried.

#include "data/Exception.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace pajak::pg {

// SQLSTATEs of our own for a connection given up for want of an answer (the server may be
// hung, not gone) and for one that could not be made just now.
inline constexpr char kTimedOut[] = "08000";
inline constexpr char kCannotConnect[] = "08001";

// The statement timeout of a long read away from the windows (an export through a cursor):
// no statement of it takes nearly this long on a server that answers, and one that hangs in
// the middle of it is given up after this, not waited for without end.
inline constexpr int kLongReadTimeout = 60000;

// An error reported by the server or by libpq, with the server's SQLSTATE when there is one
// ("23505"), the constraint it names, whether the connection was lost on the way, and whether
// a COMMIT was lost with it (so the change may or may not be stored).
class ServerError : public EDBEngineError {
public:
    ServerError(QString message, QString sqlState, QString constraint, bool connectionLost, bool commitUnknown = false)
        : EDBEngineError(std::move(message)), sqlState_(std::move(sqlState)), constraint_(std::move(constraint)), lost_(connectionLost),
          commitUnknown_(commitUnknown)
    {
    }
    const QString& sqlState() const { return sqlState_; }
    const QString& constraint() const { return constraint_; }
    bool connectionLost() const { return lost_; }
    bool commitUnknown() const { return commitUnknown_; }
    // The server closed the connection (a restart, an administrator): a statement outside a
    // transaction may go once more on a new one. A server that did not answer, or could not
    // be reached, is not asked again: that would only make the caller wait twice.
    bool worthAskingAgain() const { return lost_ && sqlState_ != QLatin1String(kTimedOut) && sqlState_ != QLatin1String(kCannotConnect); }

private:
    QString sqlState_, constraint_;
    bool lost_;
    bool commitUnknown_;
};

// A clerk's sentence for the causes of a failed connection a desk meets (refused, no answer,
// a host name unknown, the password refused, the server closing the connection), read from
// libpq's own text, which is English whatever the desk's language; empty for any other cause.
QString plainCause(const QString& libpq);
// `sentence` (what a clerk reads) with libpq's own text on the line below, for the
// administrator; `sentence` alone when there is none.
QString withCause(const QString& sentence, const QString& libpq);
// `message` with `more` added to its sentence, before the line of libpq's text if it has one.
QString appendToSentence(const QString& message, const QString& more);

// How many answers this process has waited for from servers, on every connection: what a
// store or an opening costs in round trips, for tests and benchmarks.
quint64 roundTrips();

// Refuses a location that carries a password (libpq's password file keeps that: ~/.pgpass
// or the file PGPASSFILE names), or the password of a TLS client key, or that libpq cannot
// parse; also where a database name that is itself a connection string carries one. The
// refusal never repeats the location. Throws EDBEngineError.
void checkLocation(const QString& uri);
// The location for messages and windows: host (or socket directory), port and database, no
// secrets. The only way a location is ever shown.
QString describe(const QString& uri);
// How many servers `uri` names (a primary and its standbys: host=db1,db2); 1 when it names
// none, as libpq then takes the default one.
int serverCount(const QString& uri);
// True when `location` is a libpq URI or conninfo string rather than a directory.
bool looksLikeServer(const QString& location);

// "name" quoted as an identifier; embedded quotes doubled (as PQescapeIdentifier does, without
// needing a connection).
QString quote(const QString& identifier);

class Result {
public:
    Result() = default;
    explicit Result(pg_result* r) : r_(r, &clear) {}
    int rows() const;
    int columns() const;
    QString text(int row, int column) const; // NULL reads as ""
    bool isNull(int row, int column) const;
    qint64 affected() const; // rows an INSERT/UPDATE/DELETE touched
    pg_result* get() const { return r_.get(); }

private:
    static void clear(pg_result* r);
    std::shared_ptr<pg_result> r_;
};

struct Notification {
    QString channel;
    QString payload;
};

// One statement with its text parameters, as exec() takes them; in a pipeline
// (execPipelined) prepared under `name` on the connection.
struct Statement {
    QString sql;
    QStringList params;
    QByteArray name = {};
    // Only prepared, for a use soon (in a pipeline of reads, after them: see execPipelined).
    bool prepareOnly = false;
};

class Connection {
public:
    // `what` names the connection in errors ("table tUser.db"); it is never the URI itself,
    // which may hold options an office would rather not show.
    Connection(QString uri, QString what);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // How long a statement waits for a lock another desk holds, and how long any statement may
    // run, in milliseconds (0: no limit for the statement; the deadline then is only the
    // connection check's). Every session also reads committed data whatever the server's
    // default isolation; one with a statement timeout is ended by the server when it stays
    // idle inside a transaction for 30 s (a desk gone in the middle of a store).
    void setTimeouts(int lockMilliseconds, int statementMilliseconds);

    // Begins `count` connections to `uri` now, each on its own thread, with the timeouts
    // given: a connection of this process made later with the same location, timeouts and
    // `purpose` (see setPurpose) takes one of them instead of beginning its own, so that
    // views opened one after the other wait for the server's start of one process, not of
    // each in turn. What is not taken is closed at exit.
    // Each, once made, also sends `statements` in one round trip on its own thread (a view's
    // look at the catalog, its LISTEN): whoever takes it finds their answers (answeredAhead)
    // instead of waiting for them. A server that does not answer them in time fails the
    // connection as one that does not accept it does.
    static void dialAhead(const QString& uri, int lockMilliseconds, int statementMilliseconds, int count, const QString& purpose = {},
                          const QList<Statement>& statements = {});
    // What this connection is for (a view's table): it takes only a connection begun ahead
    // for the same purpose; with none, only one begun for none.
    void setPurpose(const QString& purpose) { purpose_ = purpose; }
    // The answer to `sql` with `params` that the connection begun ahead got as soon as it
    // was made, once; nullopt when there is none for it, when it was an error (the statement
    // run again tells it), or when it is more than a few seconds old.
    std::optional<Result> answeredAhead(const QString& sql, const QStringList& params = {});
    int lockTimeout() const { return lockMs_; }
    int statementTimeout() const { return statementMs_; }

    // Connects now if not connected (or the connection was lost); throws when it cannot.
    void connect();
    bool connected() const;
    void disconnect();
    const QString& uri() const { return uri_; }
    // The server this connection reached, as "host:port" (or socket directory and port);
    // empty when not connected. Of the servers a location names, the one libpq kept.
    QString server() const;

    // Runs `sql` with text parameters $1, $2, ... (bound, never pasted into the text).
    Result exec(const QString& sql, const QStringList& params = {});
    // The same through a statement prepared once per connection under `name`.
    Result execPrepared(const QByteArray& name, const QString& sql, const QStringList& params = {});

    // Prepared statements sent together in one pipeline, answered in one round trip (each
    // prepared first where this connection has not yet): each runs as if sent on its own,
    // one after the other. The results in order; the first that fails throws, as exec().
    // Statements only to prepare go last and give no result; one refused is left for its
    // first use to prepare (and the pipeline's other statements must be reads).
    QList<Result> execPipelined(const QList<Statement>& statements);

    // A store as one statement outside a transaction, committed by the server with it: one
    // round trip. Never sent twice: once it has gone out, a lost connection leaves the store
    // unknown (commitUnknown), as a lost COMMIT does.
    Result execStore(const QByteArray& name, const QString& sql, const QStringList& params);

    // Runs several statements given as one text (no parameters: only text this layer made),
    // in one round trip; the result of each, in order. The first that fails throws.
    QList<Result> execScript(const QString& sql);

    // COPY ... FROM STDIN in text format, inside the open transaction: copyBegin() sends the
    // statement, copyLine() whole rows (each one's fields tab-separated and escaped, see
    // copyField, and its line end; sent on in small pieces as they come), copyEnd() ends it
    // and throws what the server refused, as exec() does.
    void copyBegin(const QString& sql);
    void copyLine(const QByteArray& lines);
    void copyEnd();
    // `text` as one field of a COPY text line: backslash, tab, line feed and carriage return
    // escaped (an empty text stays empty, never NULL).
    static QByteArray copyField(const QString& text);

    // LISTEN on `channel`; kept across reconnects.
    void listen(const QString& channel);
    // Notifications that have arrived, without waiting. After a reconnect, `missed` is set:
    // notifications sent while the connection was down are gone. A listener whose connection
    // is down has it made again here step by step, without ever waiting for the server, so
    // that an open list that only listens follows the other desks again once the server is
    // back.
    QList<Notification> notifications(bool* missed = nullptr);
    // The socket to watch for notifications; -1 when not connected.
    int socket() const;
    // Bumped on each new connection.
    int generation() const { return generation_; }

    // Told while a statement waits for its answer beyond a moment (a lock another desk holds,
    // mostly): true now and then while it waits, false once when the wait is over. Empty:
    // nobody is told.
    void setWaitObserver(std::function<void(bool waiting)> observer) { waitObserver_ = std::move(observer); }

    bool inTransaction() const { return inTransaction_; }
    void begin(const char* mode = "BEGIN");
    void commit();
    void rollback() noexcept;

private:
    Result runOnce(const QString& sql, const QByteArray& preparedName, const QStringList& params);
    // `deadlineMs`: how long to wait for the answer; 0 for the statement timeout's own.
    Result run(const QString& sql, const QByteArray& preparedName, const QStringList& params, int deadlineMs);
    QList<Result> runPipeline(const QList<Statement>& statements);
    // `newTrip`: false for a further answer of what went out together (a pipeline).
    Result wait(int deadlineMs, QList<Result>* all = nullptr, bool newTrip = true);
    // A statement's answer as run() returns it: its rows, or the error thrown.
    Result answer(Result r);
    [[noreturn]] void lost(const QString& why, const QString& sqlState = {});
    void setup();
    void applyTimeouts();
    // The connection request's settings: ours first, the location's after them.
    struct Params;
    void params(Params& out);
    // One step of a connection made without waiting (for a listener); true once it is made.
    bool reconnectStep();
    // A connection being made on its own thread (see Dial in Pg.cpp).
    struct Dial;
    // Whether the connection `dial` begun ahead is worth taking: not when the server has
    // closed it since (a restart, an administrator), nor when it was refused at once (the
    // server may be back since); yes when it is on its way, or waited in vain (its taker
    // hears why, and the server is left alone for a moment). Never waits.
    static bool worthTaking(Dial& dial);
    // `takeAhead`: one begun ahead for the same location, options and purpose is taken when
    // there is one; `ahead`: what a new one sends once made (see dialAhead).
    void startDial(bool takeAhead = true, const QList<Statement>& ahead = {});
    // Gives up the connection being made, if any: its thread closes it once done.
    void abandonDial();
    // Takes the connection made by the finished dial, set up, into conn_; throws why not.
    void takeDial(bool reconnecting);
    // Before a statement: finds a connection the server closed meanwhile and connects.
    void connectForStatement();
    // Throws while the wait observer is being told: a statement is half-way on this
    // connection, and another sent now would break it.
    void refuseWhileWaiting() const;
    // How long to wait for a statement's answer under the statement timeout.
    int statementDeadline() const;
    // The session's idle_in_transaction_session_timeout (milliseconds; 0: none).
    int idleInTransaction() const;

    QString uri_, what_;
    pg_conn* conn_ = nullptr;
    int lockMs_ = 5000;
    int statementMs_ = 30000;
    int generation_ = 0;
    bool inTransaction_ = false;
    bool readOnly_ = false; // the transaction was begun READ ONLY: nothing to lose in it
    bool missed_ = false;
    bool timeoutsInOptions_ = false;
    bool answering_ = false;     // the wait observer is being told (see refuseWhileWaiting)
    std::shared_ptr<Dial> dial_; // a connection being made, or none
    qint64 nextAttempt_ = 0;     // the earliest time for a listener's next one
    QSet<QByteArray> prepared_;
    QByteArray copyBuffer_; // COPY lines not yet sent
    QStringList channels_;
    QString purpose_;
    QList<std::pair<Statement, Result>> answered_; // by the connection begun ahead (answeredAhead)
    qint64 answeredAt_ = 0;
    std::function<void(bool)> waitObserver_;
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& c, const char* mode = "BEGIN") : c_(c) { c_.begin(mode); }
    ~Transaction()
    {
        if (!done_) c_.rollback();
    }
    void commit()
    {
        done_ = true;
        c_.commit();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& c_;
    bool done_ = false;
};

} // namespace pajak::pg
