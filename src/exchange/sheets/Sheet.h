#pragma once
// The spreadsheets an office receives (XLSX, ODS, XLS and CSV), read one row at a time with
// each cell as the spreadsheet holds it: text, a number, a date, a truth value, an error.
// What a cell means for the register is decided above this (sheets/Cells.h); a reader only
// says what is there. XLSX, ODS and CSV stream: memory stays flat however many rows.

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace pajak::sheets {

struct Cell {
    enum Kind {
        Empty,
        Text,    // `text` as typed (or a formula's text result)
        Number,  // `text` is the number as the file writes it: "12500000", "12500000.0", "1.25E7"
        Date,    // a date or time (a number shown through a date format, or a date value)
        Boolean, // `text` "TRUE" or "FALSE"
        Error,   // a formula's error ("#DIV/0!"), or a formula with no stored result
    };
    Kind kind = Empty;
    QString text;
};

struct Row {
    qint64 line = 0;   // the sheet's row number, or the CSV line the record starts on (from 1)
    QList<Cell> cells; // by column, from A; trailing empty cells may be missing
    QString problem;   // a CSV record the reader could not read as written (a stray quote); empty when none
    bool isEmpty() const;
};

enum class Format { Xlsx, Ods, Xls, Csv };

// The format a file name asks for by its ending, in any case; nullopt for any other.
std::optional<Format> formatOf(const QString& fileName);

class Reader {
public:
    virtual ~Reader() = default;
    // The next row that holds anything; false after the last. Throws EDBEngineError (one
    // line, naming the file) when the file is damaged.
    virtual bool next(Row& row) = 0;
    // The sheet read, for messages: the file, and the sheet's name in a workbook.
    virtual QString origin() const = 0;
    // How the file was read, for one line of the report ("read as UTF-8"); empty when there
    // is nothing to say.
    virtual QString note() const { return {}; }
    // Whether cells have names (C5): a workbook's have, a CSV's fields have not.
    virtual bool namedCells() const { return true; }
    // How far reading has come, in units of the file's own (bytes of the sheet), against
    // `total()`; -1 when unknown. For progress only.
    virtual qint64 done() const { return -1; }
    virtual qint64 total() const { return -1; }
};

// Opens the first sheet of `path`, or the one named `sheet` (exactly, else the one name that
// differs only in case). Throws EDBEngineError when the file cannot be read or has no such
// sheet; the message names the sheets there are.
std::unique_ptr<Reader> open(const QString& path, const QString& sheet = {});

// A cell's name from its 0-based column and 1-based row: (2, 5) -> "C5".
QString cellName(int column, qint64 line);
// The 0-based column of the letters of a cell reference ("C5" -> 2, "AA1" -> 26); -1 when
// there are none.
int columnOf(QStringView reference);

} // namespace pajak::sheets
