/*
 * Builds benchmark databases by having the schema layer create the table files, then loading rows
 * through SQLite directly. Both entry points make the directory, create the two tables and call
 * the same loader once per table with a shuffled or ordered key list; the wide variant first edits
 * the taxpayers' declared column widths. Each load opens its own connection and runs as a single
 * transaction. SQLite errors checked here surface as EDBEngineError carrying SQLite's message.
 */
#include "Generate.h"

#include "data/Exception.h"
#include "data/Schema.h"
#include "data/sqlite/SqliteStore.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace pajak::bench {

// Pads but never cuts: 42 gives "0000000000000042". With equal lengths, text order is also number
// order.
QString npwp(qint64 n) { return QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0')); }

namespace {

void check(sqlite3* db, int rc, const char* what)
{
    // Three codes count as success because exec and prepare return OK, while a step returns DONE
    // or ROW.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw EDBEngineError(QStringLiteral("generate: %1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

void bind(sqlite3_stmt* stmt, int i, const QByteArray& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once; callers pass temporaries that are gone
    // before the step runs.
    sqlite3_bind_text(stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// What a wide location's taxpayers hold: amounts of 15 digits, and with longNames every
// tenth a name of 41 to 60 characters.
struct WideRows {
    bool on = false;
    bool longNames = false;
};

void fill(const QString& path, const char* insert, qint64 count, const std::vector<qint64>& keys, bool users, WideRows wide = {})
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, so the table must have been created
    // first.
    check(db, sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), "open");
    // Setting up test data needs no crash safety; the table files stay in WAL mode.
    check(db, sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA cache_size=-262144; BEGIN", nullptr, nullptr, nullptr), "begin");
    // Nor are they changes for the record history: loaded as a bulk command loads, without an
    // entry per record.
    check(db, sqlite3_exec(db, "INSERT INTO pajak_who (id, bulk) VALUES (1, 1)", nullptr, nullptr, nullptr), "bulk");
    sqlite3_stmt* stmt = nullptr;
    check(db, sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr), "prepare");
    for (qint64 i = 0; i < count; ++i) {
        if (users) {
            bind(stmt, 1, QStringLiteral("Pengguna %1").arg(i).left(15).toUtf8());
            // Built from the key, not from i, so usernames stay unique and follow the key order:
            // key 1 gives "u000000001".
            bind(stmt, 2, QStringLiteral("u%1").arg(keys[std::size_t(i)], 9, 10, QLatin1Char('0')).toUtf8());
            bind(stmt, 3, QByteArray());
        } else {
            bind(stmt, 1, npwp(2 * keys[std::size_t(i)]).toUtf8());
            // i is a multiple of 10 here, so i % 20 is 0 or 10 and the name is cut to 41 or 51
            // characters. Short names keep three digits of i, so 1234 ends in "123" and names
            // repeat.
            if (wide.longNames && i % 10 == 0)
                bind(stmt, 2, QStringLiteral("PT Wajib Pajak %1 Sentosa Makmur Sejahtera Abadi Bersama Raya").arg(i).left(41 + int(i % 20)).toUtf8());
            else
                bind(stmt, 2, QStringLiteral("Wajib Pajak %1").arg(i).left(15).toUtf8());
            // Wide, i = 2 gives 100000000015838. Otherwise amounts run from 1000 to 9000999 and
            // start over at i = 9000000.
            bind(stmt, 3, wide.on ? QByteArray::number(100000000000000LL + i * 7919) : QByteArray::number(1000 + i % 9000000).left(7));
        }
        check(db, sqlite3_step(stmt), "insert");
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // The generated records are where the views begin, not changes for them to follow: the
    // change log the table file was made with starts empty.
    const QByteArray clear = QStringLiteral("DELETE FROM %1").arg(sqlite::changeLogTable()).toUtf8();
    check(db, sqlite3_exec(db, clear.constData(), nullptr, nullptr, nullptr), "clear the change log");
    // Removed before COMMIT, so no other connection ever sees the bulk mark.
    check(db, sqlite3_exec(db, "DELETE FROM pajak_who", nullptr, nullptr, nullptr), "bulk");
    // The checkpoint cannot run inside the transaction. It moves the rows from the WAL into the
    // main file, which bench_data then copies on its own.
    check(db, sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), "commit");
    sqlite3_close_v2(db);
}

// Returns 1 to count, each once. The fixed seed repeats the same shuffle on every run.
std::vector<qint64> keys(qint64 count, KeyOrder order, unsigned seed)
{
    std::vector<qint64> k(static_cast<std::size_t>(count));
    std::iota(k.begin(), k.end(), qint64(1));
    if (order == KeyOrder::Random) std::shuffle(k.begin(), k.end(), std::mt19937_64(seed));
    return k;
}

// Declares the taxpayers' table of the file at `path` with the wide widths, in place.
void widen(const QString& path)
{
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), "open");
    // SQLite does not enforce VARCHAR lengths, so changing the declaration text is enough.
    // replace() leaves text it does not find untouched, so these strings must match what
    // schema::create writes.
    check(db,
          sqlite3_exec(db,
                       "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = replace(replace(sql, "
                       "'\"Nama Wajib Pajak\" VARCHAR(15)', '\"Nama Wajib Pajak\" VARCHAR(60)'), "
                       "'\"Jumlah Pajak\" VARCHAR(7)', '\"Jumlah Pajak\" VARCHAR(15)') WHERE name = 'tWajibPajak'; "
                       "PRAGMA writable_schema=OFF",
                       nullptr, nullptr, nullptr),
          "widen");
    sqlite3_close_v2(db);
}

} // namespace

void generateWide(const QString& directory, qint64 users, qint64 taxpayers, bool longNames, KeyOrder order)
{
    if (!QDir().mkpath(directory)) throw EDBEngineError(QStringLiteral("generate: cannot create %1").arg(directory));
    schema::create(directory, schema::users());
    schema::create(directory, schema::taxpayers());
    const QString file = QDir(directory).filePath(schema::taxpayers().fileName);
    // Runs before the load, whose new connection then reads the widened declaration.
    widen(file);
    fill(QDir(directory).filePath(schema::users().fileName),
         "INSERT INTO \"tUser\" (\"Nama\", \"Username\", \"Password\") VALUES (?1, ?2, ?3)", users, keys(users, order, 1), true);
    // Seed 2, against 1 for users, gives the tables unrelated shuffles.
    fill(file, "INSERT INTO \"tWajibPajak\" (\"NPWP\", \"Nama Wajib Pajak\", \"Jumlah Pajak\") VALUES (?1, ?2, ?3)", taxpayers,
         keys(taxpayers, order, 2), false, {true, longNames});
}

void generate(const QString& directory, qint64 users, qint64 taxpayers, KeyOrder order)
{
    if (!QDir().mkpath(directory)) throw EDBEngineError(QStringLiteral("generate: cannot create %1").arg(directory));
    schema::create(directory, schema::users());
    schema::create(directory, schema::taxpayers());
    fill(QDir(directory).filePath(schema::users().fileName),
         "INSERT INTO \"tUser\" (\"Nama\", \"Username\", \"Password\") VALUES (?1, ?2, ?3)", users, keys(users, order, 1), true);
    fill(QDir(directory).filePath(schema::taxpayers().fileName),
         "INSERT INTO \"tWajibPajak\" (\"NPWP\", \"Nama Wajib Pajak\", \"Jumlah Pajak\") VALUES (?1, ?2, ?3)", taxpayers,
         keys(taxpayers, order, 2), false);
}

} // namespace pajak::bench
