#pragma once
// Bringing a received spreadsheet (XLSX, ODS, XLS, CSV) into a data location's table, all or
// nothing: every row is read and checked first, and a file with any bad row changes nothing
// and names the bad rows by line and cell. With `update`, a record whose key is stored
// already is changed (its own entry in the record history, before and after, and who), the
// others added, in one transaction; otherwise such a key refuses the file.

#include "data/Schema.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace pajak::sheetimport {

struct Options {
    QString sheet;       // the workbook's sheet; empty: its first
    bool check = false;  // read and report, write nothing
    bool update = false; // change the records whose key is stored already
};

struct Result {
    QString origin; // the file, and the sheet read
    QString note;   // how the file was read (a CSV's encoding and separator); may be empty
    const schema::TableDef* table = nullptr;
    QString shown; // the table as messages name it in the location ("tWajibPajak.db", "tWajibPajak")
    qint64 rows = 0; // the data rows read
    // Of those, what the import did (or, with `check`, would do).
    qint64 added = 0;
    qint64 changed = 0;
    qint64 unchanged = 0;
    // The bad rows, the first kShown of them in line order, one sentence each; and how many
    // there are in all. When there is any, nothing was written.
    QStringList refused;
    qint64 refusedTotal = 0;
    static constexpr int kShown = 50;
};

// Now and then while reading: the rows read, and how far through the file (in its own units).
using Progress = std::function<void(qint64 rows, qint64 done, qint64 total)>;

// Reads `path` and stores its records into the location of `alias` unless a row is bad or
// `check` is given. Throws EDBEngineError (one line) when the file cannot be read, its
// header names no table of the register, or the location refuses the load.
Result importSheet(const QString& alias, const QString& path, const Options& options, const Progress& progress = {});

} // namespace pajak::sheetimport
