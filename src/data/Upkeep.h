#pragma once
// A data location's upkeep, one interface over both engines beside the views' storage
// (Store.h) and the bulk work (Bulk.h): what check inspects, making what is missing, the
// record history's reading, the upgrade, the NPWP change, sign-in's lookup, the register's
// rules over the stored records. The location's rooms (src/location), the exchange and the
// tool use it and never ask which engine holds the location; each driver answers for its
// own: the embedded side is the embedded driver's SqliteUpkeep, the server's is the server
// driver's PgUpkeep.

#include "data/Alias.h"
#include "data/History.h"
#include "data/Schema.h"
#include "data/Widths.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace pajak::upkeep {

// What check found in one table.
struct TableReport {
    QString fileName;
    QStringList problems; // empty when the table matches its definition and is sound
    QStringList notes;    // what works but is worth knowing (a field of an older width)
    QStringList details;  // the engine's own integrity findings, when it found any
    QStringList warnings; // stored records that fail the register's rules (data/Rules.h), per rule
    QStringList history;  // the record history: missing, or entries another program wrote not sealed yet
    // An entry of the record history that no longer follows from those before it: fails the
    // check, yet the table is sound, so a backup or a restore still takes it (the copy keeps
    // the evidence).
    QStringList historyProblems;
    qint64 records = -1; // -1 when it could not be counted
    QString sound;       // what check says of the table when nothing failed ("tUser.db: 3 records, ok")
};

// (table file or table, records done, records in all), told as a long step goes.
using Progress = std::function<void(const QString& table, qint64 done, qint64 total)>;
using Say = std::function<void(const QString& line)>;

// The taxpayers' table inside the one write transaction an NPWP change is applied in: no
// other desk stores into it meanwhile. What is not committed is rolled back when it goes.
class NpwpRegister {
public:
    virtual ~NpwpRegister() = default;
    virtual int npwpWidth() = 0; // as the location declares it
    virtual bool holds(const QString& npwp) = 0;
    virtual void change(const QString& from, const QString& to) = 0;
    // Commits, with an entry in the record history per changed record (the old NPWP and the
    // new) and one for the whole change.
    virtual void commit() = 0;
};

// What the users' register holds, in counts (signin::users()).
struct PasswordCounts {
    qint64 total = 0;
    qint64 hashed = 0; // an argon2id hash
    qint64 empty = 0;  // no password
};

// One job a location of table files alone has (a server's own tools do it there).
enum class FileJob { Backup, Restore };

class Upkeep {
public:
    virtual ~Upkeep() = default;

    // The location as messages name it: its directory, or the server's host, port and
    // database (never a secret).
    virtual QString describe() const = 0;

    // The widths the location's tables declare (data/Widths.h), read without writing
    // anything there; throws EDBEngineError when the tables cannot be read.
    virtual Widths widths() = 0;

    // --- making what is missing -----------------------------------------------------------
    // What `pajak-data init` does for the alias: the tables, change log and history that are
    // missing made, what is there kept, then the alias defined when it was not; a line each
    // for `say`. Throws EDBEngineError when the alias points elsewhere already.
    virtual void init(const Say& say) { init(say, Widths::designed()); }
    // The same, the tables that are missing made with `widths` (`init --wide`).
    virtual void init(const Say& say, const Widths& widths) = 0;

    // --- check ----------------------------------------------------------------------------
    // What is said of the location as a whole before its tables (the server reached, whether
    // a store survives a failover): lines to print, warnings among them, none failing the
    // check. Throws EDBEngineError when the location cannot be reached.
    virtual QStringList checkLocation() = 0;
    // The tables check looks at: both, and the settings where they are a file of their own
    // once the office set any.
    virtual QList<schema::TableDef> checkedTables() = 0;
    // Compares the table of `def` with its definition (fields, widths, key), runs the engine's
    // own checks and counts the records; a sound table's records are then read against the
    // register's rules, for warnings. Reads only, on a copy taken by reading only where the
    // engine needs one; what failed is a problem of the report.
    virtual TableReport check(const schema::TableDef& def) = 0;

    // --- the record history (data/History.h) ----------------------------------------------
    // Calls `each` with what `q` asks, newest first. `live`: from the table files themselves
    // (read-only, for a program that has them open already), else from private copies, so
    // that nothing is written into the location. Throws EDBEngineError when there is none.
    virtual void history(const history::Query& q, const std::function<void(const history::Entry&)>& each, bool live) = 0;

    // --- upgrade --------------------------------------------------------------------------
    // Each returns one line per table: what was done, or that it was current already.
    // Widens every field still of its definition's older width, each table in one
    // transaction with its records, key, indexes and triggers unchanged (nothing on a server,
    // whose widths init makes).
    virtual QStringList widen() = 0;
    // Widens the location's names and amounts (and its typed password) to `widths`
    // (`upgrade --wide`), in place, keeping every record as it is: on table files both in
    // one transaction, by their declared types alone (the records are not rewritten); on a
    // server by changing the columns' types, which rewrites nothing either, desks waiting at
    // most for the moment the change holds its lock. A field wider already is kept, none is
    // narrowed. `progress` is told each table as it is done.
    virtual QStringList widenTo(const Widths& widths, const Progress& progress) = 0;
    // Adds the name index for finding where it is missing, or makes it again where it is out
    // of step or invalid, filled from the records.
    virtual QStringList addFindIndexes(const Progress& progress) = 0;
    // Adds the record history where it is missing; the records there get no entries (nothing
    // on a server, where init brings it).
    virtual QStringList addHistory() = 0;
    // What else the upgrade brings up to date: on a server, what init makes anew in place
    // (the change log, its triggers); nothing for table files.
    virtual QStringList bringUpToDate() = 0;

    // --- the NPWP change ------------------------------------------------------------------
    // Opens the taxpayers' table for the change; throws EDBEngineError when another desk
    // holds it.
    virtual std::unique_ptr<NpwpRegister> npwpRegister() = 0;

    // --- sign-in's lookup -----------------------------------------------------------------
    // Calls `found` with the stored Password of `username` (its bytes, null for NULL) while
    // the row is at hand, so that the caller copies it where it keeps secrets; not at all
    // when there is no such user. Reads only. Throws EDBEngineError when it cannot read.
    virtual void storedPassword(const QString& username, const std::function<void(const char* bytes, std::size_t size)>& found) = 0;
    virtual PasswordCounts passwords() = 0;
    // The stored value of one setting, read alone; nullopt when it was never set.
    virtual std::optional<QString> setting(const QString& key) = 0;
    // Sign-in's wrong tries of one user, kept as the setting `key` ("COUNT TIME", UTC): one
    // more counted, or (`right`) the count taken away; returns the count now. On a server
    // through a function of the owner's, so that every desk counts the same one without any
    // right on the settings (location/WrongTries.h).
    virtual int signInTried(const QString& key, bool right) = 0;

    // --- table files only -----------------------------------------------------------------
    // The directory of the table files, for `job`; throws EDBEngineError naming the server's
    // own tool on a server.
    virtual QString tableDirectory(FileJob job) = 0;
    // The directories the location's files are in: its directory for table files, none on a
    // server (where ended processes may have left files; where no backup may go).
    virtual QStringList directories() = 0;
    // Rolls back what a bulk command that was killed in its transaction left there, so that
    // every reader sees the location whole (table files only; quiet).
    virtual void recoverInterrupted() = 0;
};

// The upkeep of the location of `alias` (or of the alias as given), by its driver, as
// store::open and bulk pick theirs. Throws EDBEngineError when the alias is not defined or
// names no location.
std::unique_ptr<Upkeep> open(const QString& alias);
std::unique_ptr<Upkeep> open(const Alias& alias);

// --- table files, for backup and restore ------------------------------------------------

// Check's inspection of the table file at `path` (a private copy), named `shown` in messages:
// what a view with the defined fields would say on opening it, the comparison with `def`,
// the integrity check, the name index, the history and the count.
TableReport inspectFile(const QString& path, const QString& shown, const schema::TableDef& def);
// `def` at the widths the table file at `path` declares, when they are the designed or the
// wide ones: a backup holds the widths its location had.
schema::TableDef atDeclaredWidths(const QString& path, const schema::TableDef& def);
// A settings file that holds no table at all (made, but its first store never committed).
bool holdsNoTable(const QString& path);
// Writes the whole table file at `from` into the new file `to` (which must not exist): a
// rollback-journal file with nothing beside it, flushed to disk; nothing is left on failure.
void copyTableFile(const QString& from, const QString& to);
// Replaces the content of each of `targets` by that of the copy at the same place of
// `copies`, in one transaction over every file: the record history of a target stays as it
// is, with one entry more per table saying what was done (`note`) to `records[i]` records.
void replaceFromCopies(const QStringList& targets, const QStringList& copies, const QList<schema::TableDef>& defs,
                       const QList<qint64>& records, const QString& note);

} // namespace pajak::upkeep
