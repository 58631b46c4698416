#pragma once
// The record history in a table file (data/History.h holds its rules): the statements that
// make it, this program's part in each of its write transactions (who, sealing), verifying a
// file's chains and reading its entries.

#include "data/History.h"

#include <memory>

struct sqlite3;

namespace pajak::history {

// The statements that make the history of `def`'s table in its file, each "if not exists".
QString sqliteScript(const schema::TableDef& def);
// The names of the triggers that enter a table's inserts, updates and deletes.
QStringList sqliteRecordTriggers();
// True when the file open as `db` (schema "main") holds the history with its triggers.
bool sqliteHas(sqlite3* db, const QString& schemaName = QStringLiteral("main"));
// The same as a statement giving one row, 1 or 0, for a store that asks before each write.
QString sqliteHasStatement(const QString& schemaName = QStringLiteral("main"));

// What this program does in each of its write transactions on a table file with history:
// enter() before its writes names who; seal() before the commit seals the unsealed
// entries and empties the name again. Return SQLite's result code.
class Writer {
public:
    // `schemaName`: the file's name on `db` ("main", or the name it was attached as).
    explicit Writer(sqlite3* db, const QString& schemaName = QStringLiteral("main"));
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // `bulk`: the rows of this transaction are summarised (summary()), not entered one by one.
    int enter(const QString& who, bool bulk = false);
    int summary(const QString& table, const QString& what, qint64 records);
    int seal();

private:
    struct Statements;
    sqlite3* db_;
    std::unique_ptr<Statements> s_;
    QString h_, w_; // the history and the who table, qualified
};

// The chains of the file open as `db`.
ChainReport sqliteVerify(sqlite3* db);

// The chain anchored to the records of `def`'s table file open as `db`: each record is what
// its newest entry says, no unsealed entry lies below a sealed one (Pajak seals every entry
// in each of its stores, so one left so was unsealed since), nothing is left in pajak_who.
struct AnchorReport {
    QStringList unanchored;   // keys whose stored record differs from what their entries say
    QStringList withoutEntry; // records with no entry at all, where no bulk command wrote any
    QStringList tampered;     // keys with an entry unsealed below a sealed one
    bool leftoverWho = false; // a row left in pajak_who (it silences the triggers)
    bool earlierKind = false; // numbered as an earlier version did, which could give a number again
};
AnchorReport sqliteAnchors(sqlite3* db, const schema::TableDef& def);

// Brings a history an earlier version made, whose entry numbers could be given again after
// the newest were deleted, up to the kind that never gives a number twice, in the caller's
// transaction. `renumbered` says whether there was anything to do. Returns SQLite's code.
int sqliteRenumber(sqlite3* db, const schema::TableDef& def, bool* renumbered);

// Calls `each` with what `q` asks of the table files of `alias` in `directory`, newest first
// (see upkeep::Upkeep::history for `live`).
void sqliteEach(const QString& alias, const QString& directory, const Query& q, const std::function<void(const Entry&)>& each, bool live);

} // namespace pajak::history
