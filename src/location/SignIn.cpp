#include "location/SignIn.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Field.h"
#include "data/files/Causes.h"
#include "data/files/Snapshot.h"
#include "data/Schema.h"
#include "location/Settings.h"
#include "data/sqlite/Sqlite.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <libpq-fe.h>
#include <sodium.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace pajak::signin {

namespace {

void ensureSodium()
{
    static const int rc = sodium_init();
    if (rc < 0) throw EDBEngineError(pajak::text("Cannot initialise libsodium"));
}

// A stored hash copied out of the engine's row into guarded memory, NUL-terminated as the
// verifier wants it; wiped and freed when it goes.
struct StoredHash {
    char* text = nullptr;
    std::size_t size = 0;
    bool found = false;
    StoredHash() = default;
    StoredHash(const StoredHash&) = delete;
    StoredHash& operator=(const StoredHash&) = delete;
    ~StoredHash()
    {
        if (text) sodium_free(text);
    }
    void take(const char* bytes, std::size_t length)
    {
        found = true;
        if (!bytes) return;
        text = static_cast<char*>(sodium_malloc(length + 1));
        if (!text) throw EDBEngineError(pajak::text("out of memory"));
        std::memcpy(text, bytes, length);
        text[length] = '\0';
        size = length;
    }
    bool empty() const { return size == 0; }
    bool isHash() const { return size >= 7 && std::memcmp(text, "$argon2", 7) == 0; }
};

int passwordWidth()
{
    for (const schema::FieldDef& f : schema::users().fields)
        if (f.name == QLatin1String("Password")) return f.width;
    return 0;
}

const char* const kCountUsers = "SELECT count(*),"
                                " coalesce(sum(CASE WHEN substr(\"Password\", 1, 7) = '$argon2' THEN 1 ELSE 0 END), 0),"
                                " coalesce(sum(CASE WHEN coalesce(\"Password\", '') = '' THEN 1 ELSE 0 END), 0)"
                                " FROM \"tUser\"";
const char* const kPasswordOf = "SELECT \"Password\" FROM \"tUser\" WHERE \"Username\" = ";

// The register's file read through a consistent private copy: the location gets nothing
// written into it, not even a reader's lock files.
class EmbeddedRegister {
public:
    explicit EmbeddedRegister(const QString& alias)
    {
        const schema::TableDef& def = schema::users();
        const QString path = files::tableFile(alias, aliases::resolve(alias), def.fileName);
        shown_ = files::shortPath(path);
        snapshot_ = std::make_unique<files::Snapshot>(path);
        const QByteArray uri = "file:" + QUrl::toPercentEncoding(QDir::cleanPath(snapshot_->path()), "/") + "?mode=ro";
        if (sqlite3_open_v2(uri.constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) fail();
        sqlite3_extended_result_codes(db_, 1);
    }
    ~EmbeddedRegister() { sqlite3_close_v2(db_); }
    EmbeddedRegister(const EmbeddedRegister&) = delete;
    EmbeddedRegister& operator=(const EmbeddedRegister&) = delete;

    // Runs `sql` with `param` bound to ?1 when given; `row` sees each row.
    void each(const QString& sql, const QString* param, const std::function<void(sqlite3_stmt*)>& row)
    {
        sql::Statement st;
        if (st.prepare(db_, sql) != SQLITE_OK) fail();
        if (param) sql::bindText(st, 1, *param);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        if (rc != SQLITE_DONE) fail();
    }

private:
    [[noreturn]] void fail() const
    {
        const QString why = db_ ? sql::errmsg(db_) : pajak::text("out of memory");
        throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(shown_, why));
    }

    QString shown_;
    std::unique_ptr<files::Snapshot> snapshot_;
    sqlite3* db_ = nullptr;
};

// The register on a server, in one read-only transaction.
template <typename Body>
void onServer(const Alias& a, Body body)
{
    pg::Connection c(a.location, pajak::text("table %1").arg(schema::users().fileName));
    c.setTimeouts(TTable::busyTimeout(), 30000);
    pg::Transaction t(c, "BEGIN READ ONLY");
    body(c);
}

void readStoredHash(const QString& alias, const QString& username, StoredHash& stored)
{
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) {
        onServer(a, [&](pg::Connection& c) {
            const pg::Result r = c.exec(QString::fromLatin1(kPasswordOf) + QStringLiteral("$1"), {username});
            if (r.rows() > 0) stored.take(r.isNull(0, 0) ? nullptr : PQgetvalue(r.get(), 0, 0), std::size_t(PQgetlength(r.get(), 0, 0)));
        });
        return;
    }
    EmbeddedRegister reg(alias);
    reg.each(QString::fromLatin1(kPasswordOf) + QStringLiteral("?1"), &username, [&](sqlite3_stmt* st) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        stored.take(bytes, std::size_t(sqlite3_column_bytes(st, 0)));
    });
}

// As long as a check, and to no end: an answer for a name that cannot sign in takes the
// same time as one for a wrong password.
void hashInVain(const Secret& password)
{
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, password.data(), static_cast<unsigned long long>(password.size()),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    (void)rc; // its answer is thrown away with the hash
    sodium_memzero(out, sizeof out);
}

} // namespace

QString settingKey() { return QStringLiteral("SignIn"); }

bool required(const QString& alias)
{
    // Only this key is read: a letterhead text the settings refuse (written by another
    // program) keeps the report from printing, not the program from starting.
    std::optional<QString> value;
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) {
        pg::Connection c(a.location, pajak::text("table tSetting on %1").arg(pg::describe(a.location)));
        c.setTimeouts(TTable::busyTimeout(), 30000);
        pg::Transaction t(c, "BEGIN READ ONLY");
        if (pg::schema::tableExists(c, pg::schema::settingsTable())) {
            const pg::Result r
                = c.exec(QStringLiteral("SELECT \"Value\" FROM %1 WHERE \"Key\" = $1").arg(pg::quote(pg::schema::settingsTable())),
                         {settingKey()});
            if (r.rows() > 0) value = r.text(0, 0);
        }
    } else {
        const QString file = QDir(aliases::resolve(alias)).filePath(settings::fileName());
        if (!QFileInfo::exists(file)) return false;
        sqlite3* db = nullptr;
        auto fail = [&] {
            const QString detail = db ? sql::errmsg(db) : pajak::text("out of memory");
            sqlite3_close_v2(db);
            throw EDBEngineError(pajak::text("Settings file %1 %2%3").arg(file, pajak::text("cannot be read"), QStringLiteral(": ") + detail));
        };
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail();
        sqlite3_busy_timeout(db, TTable::busyTimeout());
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT \"Value\" FROM \"tSetting\" WHERE \"Key\" = ?1", -1, &st, nullptr) != SQLITE_OK) {
            // A file made but never given its table holds no settings.
            if (sql::errmsg(db).startsWith(QLatin1String("no such table"))) {
                sqlite3_close_v2(db);
                return false;
            }
            fail();
        }
        sql::bindText(st, 1, settingKey());
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) value = sql::text(st, 0);
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
        sqlite3_close_v2(db);
    }
    // Anything but "off" asks: a value nobody reads as off keeps the door shut.
    return value && *value != QLatin1String("off");
}

void setRequired(const QString& alias, bool on)
{
    if (on)
        settings::write(alias, {{settingKey(), QStringLiteral("on")}});
    else
        settings::remove(alias, {settingKey()});
}

Users users(const QString& alias)
{
    Users u;
    auto clearText = [&u] { u.clearText = u.total - u.hashed - u.withoutPassword; };
    if (const Alias a = aliases::resolveAny(alias); a.isServer()) {
        onServer(a, [&](pg::Connection& c) {
            const pg::Result r = c.exec(QString::fromLatin1(kCountUsers));
            u.total = r.text(0, 0).toLongLong();
            u.hashed = r.text(0, 1).toLongLong();
            u.withoutPassword = r.text(0, 2).toLongLong();
        });
        clearText();
        return u;
    }
    EmbeddedRegister reg(alias);
    reg.each(QString::fromLatin1(kCountUsers), nullptr, [&](sqlite3_stmt* st) {
        u.total = sqlite3_column_int64(st, 0);
        u.hashed = sqlite3_column_int64(st, 1);
        u.withoutPassword = sqlite3_column_int64(st, 2);
    });
    clearText();
    return u;
}

Secret::Secret(const QString& typed)
{
    ensureSodium();
    QString cut = TField::cutText(typed, passwordWidth());
    QByteArray utf8 = cut.toUtf8();
    // One byte more than needed, so that an empty password still has a buffer.
    data_ = static_cast<char*>(sodium_malloc(std::size_t(utf8.size()) + 1));
    if (!data_) {
        sodium_memzero(utf8.data(), std::size_t(utf8.size()));
        throw EDBEngineError(pajak::text("out of memory"));
    }
    size_ = std::size_t(utf8.size());
    std::memcpy(data_, utf8.constData(), size_);
    data_[size_] = '\0';
    sodium_memzero(utf8.data(), std::size_t(utf8.size()));
    if (cut.size() != typed.size()) wipe(cut); // its own copy only: the typed text is the caller's
}

Secret::~Secret()
{
    if (data_) sodium_free(data_); // wipes before it frees
}

void wipe(QString& text)
{
    // data() on a shared text would copy it and wipe the copy: only a sole owner is wiped.
    if (!text.isEmpty() && !text.isDetached()) {
        text.clear();
        return;
    }
    if (!text.isEmpty()) sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

Outcome check(const QString& alias, const QString& username, const Secret& password)
{
    ensureSodium();
    StoredHash stored;
    readStoredHash(alias, username, stored);
    if (!stored.found || stored.empty()) {
        hashInVain(password);
        return Outcome::NoMatch;
    }
    if (!stored.isHash()) return Outcome::ClearText;
    const bool matches = crypto_pwhash_str_verify(stored.text, password.data(), static_cast<unsigned long long>(password.size())) == 0;
    return matches ? Outcome::Match : Outcome::NoMatch;
}

} // namespace pajak::signin
