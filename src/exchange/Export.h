#pragma once
// Writing a table of a data location out as a spreadsheet (XLSX) or as comma-separated text
// (CSV), for other programs. Reads the table only; the file appears whole or not at all.

#include "data/Schema.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pajak::exporting {

enum class Format { Csv, Xlsx };

// The format a file name asks for by its ending (.csv, .xlsx, in any case); nullopt otherwise.
std::optional<Format> formatOf(const QString& fileName);

// The fields an export of `def` carries, in the table's order: all but the users' password,
// which never leaves the data location, not even as its hash.
QList<schema::FieldDef> exportedFields(const schema::TableDef& def);

// Called now and then while writing, and once at the end.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Writes every record of `def`'s table in `alias`, in key order, to `file`: CSV as UTF-8 with
// a header line of the field names and RFC 4180 quoting; XLSX as one sheet with the field
// names bold in the frozen first row, an amount of digits as a number cell with a thousands
// format, and every other field (NPWPs, names, amounts that are not digits) as text. The file is written beside its
// place and renamed over it when complete, owner-only like the tables. Throws
// EDBEngineError (one line) and leaves no file behind on failure; returns the records written.
qint64 exportTable(const QString& alias, const schema::TableDef& def, const QString& file, const Progress& progress = {});

// Writes the record history of `alias` (data/History.h) to `file`, newest first, one line per
// field changed: when (local time), who, table, key, what, field, before, after. Returns the
// lines written.
qint64 exportHistory(const QString& alias, const QString& file);

} // namespace pajak::exporting
