#include "location/Settings.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Field.h"
#include "data/sqlite/Sqlite.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pajak::settings {

namespace {

const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS \"tSetting\" (\"Key\" VARCHAR(20) NOT NULL PRIMARY KEY, \"Value\" VARCHAR(200) NOT NULL)";

QString path(const QString& alias) { return QDir(aliases::resolve(alias)).filePath(fileName()); }

class Connection {
public:
    Connection(const QString& file, int flags)
        : file_(file)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            fail(pajak::text("cannot be opened"));
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, TTable::busyTimeout());
    }
    ~Connection() { sqlite3_close(db_); }

    [[noreturn]] void fail(const QString& what) const
    {
        const QString detail = db_ ? sql::errmsg(db_) : QString();
        throw EDBEngineError(pajak::text("Settings file %1 %2%3").arg(file_, what, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }
    void exec(const char* statement, const QString& what)
    {
        if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(what);
    }
    sqlite3* db() const { return db_; }

private:
    QString file_;
    sqlite3* db_ = nullptr;
};

// Runs `body` between BEGIN IMMEDIATE and COMMIT, rolling back when anything fails.
template <typename Body>
void transaction(const QString& alias, Body body)
{
    const QString file = path(alias);
    if (!QFileInfo::exists(file)) {
        // Created owner-only, as the tables are: the letterhead is the office's own.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw EDBEngineError(pajak::text("Settings file %1 cannot be created: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
    }
    Connection c(file, SQLITE_OPEN_READWRITE);
    c.exec("PRAGMA synchronous=FULL", pajak::text("cannot be written"));
    sql::Transaction t(c.db());
    if (t.begin() != SQLITE_OK) c.fail(pajak::text("cannot be written"));
    c.exec(kCreate, pajak::text("cannot be written"));
    body(c);
    if (t.commit() != SQLITE_OK) c.fail(pajak::text("cannot be written"));
}

// The location of `alias` when it is on a server; nullopt for an embedded one.
std::optional<Alias> serverOf(const QString& alias)
{
    const Alias a = aliases::resolveAny(alias);
    if (a.isServer()) return a;
    return std::nullopt;
}

QString serverName(const Alias& a) { return pajak::text("table tSetting on %1").arg(pg::describe(a.location)); }

void checkTexts(const QMap<QString, QString>& stored, const QString& where)
{
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QString why = refusal(it.value());
        if (!why.isEmpty())
            throw EDBEngineError(pajak::text("Settings %1: setting '%2' %3").arg(where, it.key(), why));
    }
}

QMap<QString, QString> readServer(const Alias& a)
{
    QMap<QString, QString> result;
    pg::Connection c(a.location, serverName(a));
    c.setTimeouts(TTable::busyTimeout(), 30000);
    // Reads only: a server without the settings table is left without one.
    pg::Transaction t(c, "BEGIN READ ONLY");
    if (!pg::schema::tableExists(c, pg::schema::settingsTable()))
        return result;
    const pg::Result r = c.exec(QStringLiteral("SELECT \"Key\", \"Value\" FROM %1").arg(pg::quote(pg::schema::settingsTable())));
    for (int i = 0; i < r.rows(); ++i)
        result.insert(r.text(i, 0), r.text(i, 1));
    checkTexts(result, serverName(a));
    return result;
}

// Runs `body` in one server transaction, with the settings table made first when missing.
template <typename Body>
void serverTransaction(const Alias& a, Body body)
{
    pg::Connection c(a.location, serverName(a));
    c.setTimeouts(TTable::busyTimeout(), 30000);
    pg::Transaction t(c);
    // Made only when missing: a desk's role may store settings without the right to create
    // tables, which the statement would ask for even when the table is there.
    if (!pg::schema::tableExists(c, pg::schema::settingsTable()))
        c.exec(pg::schema::settingsCreateStatement());
    body(c);
    t.commit();
}

} // namespace

QString fileName() { return QStringLiteral("tSetting.db"); }

const schema::TableDef& definition()
{
    // As kCreate makes it.
    static const schema::TableDef def{fileName(), {{QStringLiteral("Key"), 20}, {QStringLiteral("Value"), kMaxText}},
                                      QStringLiteral("Key")};
    return def;
}

QString refusal(const QString& text)
{
    if (text.size() > kMaxText)
        return pajak::text("is longer than %1 characters").arg(kMaxText);
    switch (refusedIn(text)) {
    case TextRefusal::None:
        return {};
    case TextRefusal::Control:
        return pajak::text("contains a control character");
    case TextRefusal::Bidi:
        return pajak::text("contains a bidirectional override");
    }
    return {};
}

QMap<QString, QString> read(const QString& alias)
{
    if (const auto server = serverOf(alias))
        return readServer(*server);
    const QString file = path(alias);
    QMap<QString, QString> result;
    if (!QFileInfo::exists(file))
        return result;
    Connection c(file, SQLITE_OPEN_READONLY);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c.db(), "SELECT \"Key\", \"Value\" FROM \"tSetting\"", -1, &st, nullptr) != SQLITE_OK) {
        // A file created but never given its table holds no settings.
        if (QString(sql::errmsg(c.db())).startsWith(QLatin1String("no such table")))
            return result;
        c.fail(pajak::text("cannot be read"));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        result.insert(sql::text(st, 0), sql::text(st, 1));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        c.fail(pajak::text("cannot be read"));
    checkTexts(result, pajak::text("file %1").arg(file));
    return result;
}

void write(const QString& alias, const QMap<QString, QString>& changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString why = refusal(it.value());
        if (!why.isEmpty())
            throw EDBEngineError(pajak::text("The text of setting '%1' %2").arg(it.key(), why));
    }
    if (const auto server = serverOf(alias)) {
        serverTransaction(*server, [&](pg::Connection& c) {
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                c.exec(QStringLiteral("INSERT INTO %1 (\"Key\", \"Value\") VALUES ($1, $2) "
                                      "ON CONFLICT (\"Key\") DO UPDATE SET \"Value\" = EXCLUDED.\"Value\"")
                           .arg(pg::quote(pg::schema::settingsTable())),
                       {it.key(), it.value()});
        });
        return;
    }
    transaction(alias, [&](Connection& c) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c.db(), "INSERT OR REPLACE INTO \"tSetting\" (\"Key\", \"Value\") VALUES (?, ?)", -1, &st, nullptr) != SQLITE_OK)
            c.fail(pajak::text("cannot be written"));
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            sql::bindText(st, 1, it.key());
            sql::bindText(st, 2, it.value());
            if (sqlite3_step(st) != SQLITE_DONE) {
                sqlite3_finalize(st);
                c.fail(pajak::text("cannot be written"));
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    });
}

void remove(const QString& alias, const QStringList& keys)
{
    if (const auto server = serverOf(alias)) {
        {
            // Nothing to remove where no setting was ever made: the table is not made for that.
            const QMap<QString, QString> stored = readServer(*server);
            bool any = false;
            for (const QString& key : keys) any = any || stored.contains(key);
            if (!any)
                return;
        }
        serverTransaction(*server, [&](pg::Connection& c) {
            for (const QString& key : keys)
                c.exec(QStringLiteral("DELETE FROM %1 WHERE \"Key\" = $1").arg(pg::quote(pg::schema::settingsTable())), {key});
        });
        return;
    }
    if (!QFileInfo::exists(path(alias)))
        return;
    transaction(alias, [&](Connection& c) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c.db(), "DELETE FROM \"tSetting\" WHERE \"Key\" = ?", -1, &st, nullptr) != SQLITE_OK)
            c.fail(pajak::text("cannot be written"));
        for (const QString& key : keys) {
            sql::bindText(st, 1, key);
            if (sqlite3_step(st) != SQLITE_DONE) {
                sqlite3_finalize(st);
                c.fail(pajak::text("cannot be written"));
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    });
}

} // namespace pajak::settings
