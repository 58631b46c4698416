#pragma once
// Internal helpers of the data layer over the SQLite C API. Not for use outside src/data.

#include "data/Text.h"

#include <QRegularExpression>
#include <QString>

#include <sqlite3.h>

namespace pajak::sql {

// "name" with embedded quotes doubled: identifiers are always quoted, never pasted raw.
inline QString quote(const QString& identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

inline QString errmsg(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Why `rc` failed, for a person: SQLite's own text is English, so the common causes a clerk
// meets have texts of ours, translated; the rest keep SQLite's (`own`).
inline QString cause(int rc, const QString& own)
{
    switch (rc & 0xff) {
    case SQLITE_FULL: return pajak::text("disk full");
    case SQLITE_READONLY: return pajak::text("the table file is read-only");
    case SQLITE_PERM:
    case SQLITE_AUTH: return pajak::text("permission denied");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return pajak::text("the table is locked by another program");
    case SQLITE_NOMEM: return pajak::text("out of memory");
    case SQLITE_IOERR: return pajak::text("input/output error");
    case SQLITE_CANTOPEN: return pajak::text("the file cannot be opened");
    default: return own;
    }
}

inline QString text(sqlite3_stmt* stmt, int column)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt, column)) : QString();
}

inline int bindText(sqlite3_stmt* stmt, int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The type name of a declared SQLite column type, in the words the field errors use.
inline QString typeName(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")))
        return QStringLiteral("String");
    if (t.contains(QLatin1String("BOOL"))) return QStringLiteral("Boolean");
    if (t.contains(QLatin1String("DATETIME")) || t.contains(QLatin1String("TIMESTAMP"))) return QStringLiteral("DateTime");
    if (t.contains(QLatin1String("DATE"))) return QStringLiteral("Date");
    if (t.contains(QLatin1String("TIME"))) return QStringLiteral("Time");
    if (t.contains(QLatin1String("INT"))) return QStringLiteral("Integer");
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return QStringLiteral("Float");
    if (t.contains(QLatin1String("NUMERIC")) || t.contains(QLatin1String("DECIMAL"))) return QStringLiteral("BCD");
    if (t.contains(QLatin1String("MONEY")) || t.contains(QLatin1String("CURRENCY"))) return QStringLiteral("Currency");
    if (t.isEmpty() || t.contains(QLatin1String("BLOB"))) return QStringLiteral("Blob");
    return QStringLiteral("Unknown");
}

// The width of a text column declared "VARCHAR(n)" or "CHAR(n)"; 0 when it declares none.
inline int declaredWidth(const QString& declared)
{
    static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    const auto m = re.match(declared);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A prepared statement that is finalized when it goes out of scope.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    int prepare(sqlite3* db, const QString& sql, unsigned flags = 0)
    {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        return sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), flags, &stmt_, nullptr);
    }
    void finalize()
    {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    sqlite3_stmt* get() const { return stmt_; }
    operator sqlite3_stmt*() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope ends, so that no read transaction stays open on a
// long-lived connection (an open one would hide other connections' commits).
class ResetGuard {
public:
    explicit ResetGuard(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~ResetGuard()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    ResetGuard(const ResetGuard&) = delete;
    ResetGuard& operator=(const ResetGuard&) = delete;

private:
    sqlite3_stmt* stmt_;
};

} // namespace pajak::sql

namespace pajak::sql {

// Owns one write transaction: whatever leaves the scope before commit() succeeded (an error
// of a statement, a failed COMMIT, an exception) rolls it back.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() { rollback(); }
    void rollback()
    {
        // A failed COMMIT may have rolled back already; then there is nothing left to undo.
        if (open_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        open_ = false;
    }

    int begin(const char* statement = "BEGIN IMMEDIATE")
    {
        const int rc = sqlite3_exec(db_, statement, nullptr, nullptr, nullptr);
        open_ = rc == SQLITE_OK;
        return rc;
    }
    int commit()
    {
        const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) open_ = false;
        return rc;
    }

private:
    sqlite3* db_;
    bool open_ = false;
};

// Every trigger of the connection off for the scope: the setting is the connection's, not
// the file's, so every other writer keeps them.
class TriggersOff {
public:
    explicit TriggersOff(sqlite3* db) : db_(db) { sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr); }
    ~TriggersOff() { sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr); }
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    sqlite3* db_;
};

} // namespace pajak::sql

