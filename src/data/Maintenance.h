#pragma once
// What the data tool does to table files beyond the views: checking them against their
// definitions and looking up a user's stored password.

#include "data/Schema.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace pajak::maintenance {

struct TableReport {
    QString fileName;
    QStringList problems;  // empty when the file matches its definition and is sound
    QStringList notes;     // what works but is worth knowing (a field of an older width)
    qint64 records = -1;   // -1 when it could not be counted
};

// Opens `def`'s file of `alias` as a view with the defined fields would, then compares its
// fields, widths and key with the definition and runs SQLite's integrity check.
TableReport check(const QString& alias, const schema::TableDef& def);

// The stored Password of `username` in the users' table of `alias`; nullopt when there is
// no such user. Throws what opening the table raises, or EDBEngineError when it cannot be read.
std::optional<QString> storedPassword(const QString& alias, const QString& username);

} // namespace pajak::maintenance
