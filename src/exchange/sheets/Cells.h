#pragma once
// What the cells of a received sheet mean for the register: the header row tells the table
// (NPWP: the taxpayers; Username: the users) and which column feeds each field, in any order
// and letter case; each data row becomes a record's texts as a store through an entry dialog
// would keep them, or every reason why it cannot. Cells count as the spreadsheet holds them:
// an amount may be a number cell or text with thousands dots; an NPWP stored as a number has
// lost its leading zeros and is refused, never guessed.

#include "data/Schema.h"
#include "exchange/sheets/Sheet.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace pajak {
class TStringField;
}

namespace pajak::sheets {

class Columns {
public:
    // From the header row, for the tables as the location defines them (its widths);
    // `namedCells`: whether messages name cells (C5) or fields (a CSV's). Throws
    // EDBEngineError saying what the header lacks or holds too much.
    Columns(const Row& header, const schema::TableDef& users, const schema::TableDef& taxpayers, bool namedCells);
    ~Columns();
    Columns(const Columns&) = delete;
    Columns& operator=(const Columns&) = delete;

    const schema::TableDef& table() const { return *def_; }
    // Whether the sheet has a column for field `field` of table() (a users' sheet may leave
    // out Password: an export carries none).
    bool has(int field) const { return column_[std::size_t(field)] >= 0; }
    int keyField() const { return key_; }

    // The record of `row` in `texts` (the table's fields in order; a field without a column
    // empty), normalised by the register's rules (data/Rules.h) and checked as a store would
    // check it: characters and widths. A password comes as typed: the caller hashes it.
    // Every reason the row is refused goes to `problems`, one sentence each, naming the cell;
    // returns whether there is none.
    bool record(const Row& row, QStringList& texts, QStringList& problems) const;

    // The sentence for a refused row: "line 5: " and its problems.
    static QString rowMessage(qint64 line, const QStringList& problems);

private:
    QString where(int column, qint64 line) const;

    const schema::TableDef* def_ = nullptr;
    std::vector<int> column_; // per field, the sheet's column; -1 when it has none
    std::vector<int> rules_;  // per field, its rules::Rule
    std::vector<std::unique_ptr<TStringField>> checks_;
    int key_ = -1;
    int columns_ = 0;          // up to the last column the header names
    std::vector<bool> mapped_; // per column up to there, whether it feeds a field
    bool named_ = true;
};

// The whole rupiah a number written as `number` ("12500000", "12500000.0", "1.25E7") is, as
// digits without leading zeros; nullopt when it is not whole or is negative.
std::optional<QString> wholeDigits(const QString& number);

} // namespace pajak::sheets
