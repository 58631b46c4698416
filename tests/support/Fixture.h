#pragma once
// A data location of its own for each test case: a temporary directory with the config and
// data homes pointed into it, alias "ZR" defined there, and raw SQLite access for setting
// up and inspecting table files behind the views' backs.

#include "data/Alias.h"
#include "data/Schema.h"
#include "data/Table.h"
#include "data/Upkeep.h"
#include "data/Widths.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace fixture {

// Runs `sql` on the file at `path`; returns SQLite's error text, empty on success.
inline QString exec(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QString error;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        sqlite3_busy_timeout(db, 5000);
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) error = QString::fromUtf8(msg);
        sqlite3_free(msg);
    }
    sqlite3_close_v2(db);
    return error;
}

// The rows of a query, each row's columns joined with '|'.
inline QStringList query(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QStringList rows;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                cols << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
            }
            rows << cols.join(QLatin1Char('|'));
        }
    } else {
        rows << QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return rows;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Widens the location in `dir` as `pajak-data upgrade --wide` does (users' Nama 40, names 60,
// amounts 15 digits); returns the error's text, empty on success.
inline QString widen(const QString& dir)
{
    // Through an alias of its own, as the tool reaches a location.
    const pajak::Alias alias{QStringLiteral("Widen"), QStringLiteral("sqlite"), dir};
    QString error;
    try {
        pajak::aliases::set(alias);
        pajak::upkeep::open(alias.name)->widenTo(pajak::Widths::wide(), {});
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    pajak::aliases::remove(alias.name);
    pajak::forgetWidths();
    return error;
}

struct Location {
    QTemporaryDir tmp;
    QString dir;

    explicit Location(bool withTables = true)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("share"))));
        dir = tmp.filePath(QStringLiteral("ZR"));
        QDir().mkpath(dir);
        pajak::aliases::set(pajak::Alias{QStringLiteral("ZR"), QStringLiteral("sqlite"), dir});
        if (withTables)
            for (const auto& def : pajak::schema::all()) pajak::schema::create(dir, def);
    }
    QString path(const QString& file = QStringLiteral("tWajibPajak.db")) const { return QDir(dir).filePath(file); }
    // Adds taxpayers with raw SQL: each item "NPWP|Name|Amount".
    void addTaxpayers(const QStringList& items) const
    {
        QStringList values;
        for (const QString& item : items) {
            QStringList parts = item.split(QLatin1Char('|'));
            for (QString& p : parts) p = QLatin1Char('\'') + p.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
            values << QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        const QString error = exec(path(), QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES %1").arg(values.join(QLatin1Char(','))));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QStringList taxpayersInOrder() const { return query(path(), QStringLiteral("SELECT * FROM \"tWajibPajak\" ORDER BY \"NPWP\"")); }
};

// A view as Form5 declares it: fixed fields NPWP 16, Nama Wajib Pajak 15, Jumlah Pajak 7.
inline void addTaxpayerFields(pajak::TTable& t)
{
    new pajak::TStringField(&t, QStringLiteral("Table1NPWP"), QStringLiteral("NPWP"), 16);
    new pajak::TStringField(&t, QStringLiteral("Table1NamaWajibPajak"), QStringLiteral("Nama Wajib Pajak"), 15);
    new pajak::TStringField(&t, QStringLiteral("Table1JumlahPajak"), QStringLiteral("Jumlah Pajak"), 7);
}

// A view as Form4 declares it: Nama 15, Username 10, and the password field of width 10.
inline void addUserFields(pajak::TTable& t)
{
    new pajak::TStringField(&t, QStringLiteral("Table1Nama"), QStringLiteral("Nama"), 15);
    new pajak::TStringField(&t, QStringLiteral("Table1Username"), QStringLiteral("Username"), 10);
    new pajak::TPasswordField(&t, QStringLiteral("Table1Password"), QStringLiteral("Password"), 10);
}

inline void point(pajak::TTable& t, const QString& file = QStringLiteral("tWajibPajak.db"))
{
    t.setDatabaseName(QStringLiteral("ZR"));
    t.setTableName(file);
}

// A view of the taxpayers with the fixed field list of the management window, opened.
inline void openTaxpayers(pajak::TTable& t)
{
    addTaxpayerFields(t);
    point(t);
    t.Open();
}

// The texts of every row of a view, joined with '|'.
inline QStringList viewRows(pajak::TTable& t)
{
    QStringList out;
    for (const QStringList& row : t.Rows(0, t.RecordCount())) out << row.join(QLatin1Char('|'));
    return out;
}

// Runs `f` and returns the text of the pajak::Exception it raised ("" when none), with its
// kind in `kind`.
template <typename F>
QString errorOf(F&& f, QString* kind = nullptr)
{
    try {
        f();
    } catch (const pajak::Exception& e) {
        if (kind) *kind = QString::fromLatin1(e.kind());
        return e.message();
    }
    return {};
}

} // namespace fixture
