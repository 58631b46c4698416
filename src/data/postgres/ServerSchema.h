#pragma once
// The program's two tables on a PostgreSQL server, and the change log that lets every desk see
// the others' stores.
//
// Each table is made as the embedded files make it: the same field names, VARCHAR(n) of the
// same widths (but see serverWidth), the same primary key. Text columns use the "C" collation, so that the server
// orders keys as the embedded store does (by code point), whatever the database's locale.
//
// A trigger on each table writes every insert, update and delete, whoever makes it (this
// program, psql, another tool), into the log table; the key stays in the log, for roles that
// may read it. Entries are numbered from a sequence as they are written and carry their
// transaction (pg_current_xact_id()); no lock is held through the commit, so no writer waits
// for another's. The numbers are therefore not in commit order: a reader takes the entries of
// the transactions that became visible since the snapshot it read last (see the server
// store's changesSince), so that an entry committed late is read once, too.
//
// Each change is announced on the channel changeChannel() with its table (any role that may
// connect may listen): by this program's desks after their commit (a session that set
// announceSetting() to "self"), and by the trigger for any other writer, once per transaction.

#include "data/Widths.h"
#include "data/Schema.h"
#include "data/postgres/Pg.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pajak::pg::schema {

QString changeLogTable(); // "pajak_changes"
QString changeChannel();  // "pajak_changes"
constexpr qint64 kChangeLogKept = 50000;
// The session setting by which a connection says that it announces its own stores after
// their commit, so that the trigger does not (a notification inside a transaction makes every
// notifying commit wait for the one before).
QString announceSetting(); // "pajak.announce"
// The transaction's setting by which a bulk load (COPY) says that its rows are not to be
// logged one by one: each of its statements is logged as one entry, "table loaded", that
// makes open lists read the order again.
QString loadSetting(); // "pajak.load"
// The notification's text for a change of `table`.
QString announcement(const QString& table);

// The width of field `f` of `def` on the server: its width, except for the users' Password,
// which holds an argon2id hash of the typed text (up to 127 characters). The embedded files
// never enforced their declared widths, and hold such hashes in "VARCHAR(10)"; a server
// does enforce them.
int serverWidth(const pajak::schema::TableDef& def, const pajak::schema::FieldDef& f);
constexpr int kPasswordHashWidth = 128;

// The office's settings (the letterhead) on the server: a key/value table beside the two,
// made by init and by the first store of a setting when missing, never dropped or altered.
QString settingsTable();           // "tSetting"
QString settingsCreateStatement(); // CREATE TABLE IF NOT EXISTS ...
// The owner's function through which every desk counts a user's wrong tries at sign-in in
// the settings (a key "Tries:USER" only), without any right on them.
QString signInTriedFunction(); // "pajak_signin_try"
QString signInTriedStatement(const QString& schemaName);

// The CREATE TABLE statement of `def` on the server.
QString createStatement(const pajak::schema::TableDef& def);

// INSERT of `rows` records into the table of `def`, all its fields in order, as parameters
// $1, $2, ... (row after row).
QString insertStatement(const pajak::schema::TableDef& def, int rows);

// The table whose name is parameter $n, in the connection's current schema (NULL when there is
// none), as an SQL expression.
QString tableByParameter(int n);

// True when the table exists in the connection's current schema.
bool tableExists(Connection& c, const QString& table);
// True when the change log exists and the connection's role may read it. A role without that
// right still stores (the trigger writes the log for it), but its lists follow the other
// desks by reading the key order again instead of through the log.
bool changeLogReadable(Connection& c);
// The same as an SQL expression (a boolean) for statements of the store's own.
QString changeLogReadableExpression(int parameter);

// Creates what is missing (tables, the log, its trigger function and each table's triggers) in
// one transaction, the caller's when one is open on `c`; never drops or alters what exists.
// Each line of `report` says what was made or kept.
// The tables that are missing made with `widths` (a wide location's, or the designed ones).
void createMissing(Connection& c, QStringList* report, const pajak::Widths& widths = pajak::Widths::designed());

// The stored Password of `username` on the server; nullopt when there is no such user.
std::optional<QString> storedPassword(Connection& c, const QString& username);

struct TableReport {
    QStringList problems;
    QStringList notes;
    qint64 records = -1;
};
// Compares the server table of `def` with its definition (fields, types, widths, key) and
// counts its records; reads only.
TableReport check(Connection& c, const pajak::schema::TableDef& def);

} // namespace pajak::pg::schema
