#pragma once
// The office's own settings of a data location (its letterhead, for one), kept with its
// tables so that every desk using the location sees the same. In an embedded location they
// are a small key/value table file, tSetting.db, beside the table files.

#include "data/Schema.h"

#include <QMap>
#include <QString>

namespace pajak::settings {

// The settings file's name in an embedded data location.
QString fileName(); // "tSetting.db"

// The settings file's table as the data tool checks it (fields, widths, key), for backing
// up and restoring it with the tables.
const schema::TableDef& definition(); // tSetting.db: Key 20, Value 200; key Key

// The longest text a setting may hold, in characters.
constexpr int kMaxText = 200; // the width of schema::settings()'s Value

// Every setting of the location of `alias`; empty when none was ever set. Reads only: a
// location without settings is left without a settings file. Throws EDBEngineError naming
// the file when it cannot be read, and when a stored text is not one a setting may hold.
QMap<QString, QString> read(const QString& alias);

// Stores `changes` (key to text) in one transaction, creating the settings file owner-only
// when it is missing. Throws EDBEngineError naming the cause; then nothing is stored.
void write(const QString& alias, const QMap<QString, QString>& changes);
// Removes `keys` in one transaction; a key never set is no error.
void remove(const QString& alias, const QStringList& keys);

// Why `text` cannot be a setting's text (a control character, a bidirectional override,
// too long), or an empty string when it can.
QString refusal(const QString& text);

} // namespace pajak::settings
