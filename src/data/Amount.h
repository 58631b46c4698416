#pragma once
// Amounts of tax as the office reads them. The field holds whole rupiah as text; a text of
// digits alone is an amount, shown with the Indonesian thousands dots ("1.250.000") and added
// into totals. Any other text (one stored before the rules, or by another program) is shown
// as it stands and left out of totals. Stored texts are never changed by showing them.

#include <QString>

namespace pajak::amount {

// Wide enough for ten million amounts of 30 digits each.
__extension__ using Wide = unsigned __int128;

// True for the field that holds the taxpayers' amounts (the register's amount rule).
bool isAmountField(const QString& field);

// True for a non-empty text of the digits 0-9 alone (no sign, blank, dot or other digit forms).
bool isDigits(const QString& text);

// "1250000" -> "1.250.000"; leading zeros go ("0000500" -> "500", "000" -> "0"). Other texts
// as they are.
QString display(const QString& stored);

// A sum of amounts with the number of texts added and of those left out. Digit texts of up to
// 30 significant digits are added exactly; anything else is left out.
class Tally {
public:
    void add(const QString& text);
    // Adds `digits` (already known to be digits alone, with up to 30 significant digits).
    void addDigits(const QString& digits);
    // The same for a text as UTF-8 bytes (as an engine gives it), without converting it.
    void addUtf8(const char* text, qsizetype length);
    // Takes in another tally (a part counted elsewhere).
    void add(const Tally& other);
    // Adds the sum of `count` amounts given as its decimal digits, and `leftOut` others.
    void addSum(const QString& sumDigits, qint64 count, qint64 leftOut);

    qint64 rows() const { return added_ + leftOut_; }
    qint64 added() const { return added_; }
    qint64 leftOut() const { return leftOut_; }
    // The sum's decimal digits ("12345678"), and with thousands dots ("12.345.678").
    QString sumDigits() const;
    QString sumDisplay() const { return display(sumDigits()); }

    bool operator==(const Tally& o) const { return sum_ == o.sum_ && added_ == o.added_ && leftOut_ == o.leftOut_; }

private:
    Wide sum_ = 0;
    qint64 added_ = 0;
    qint64 leftOut_ = 0;
};

// The most significant digits a tally adds exactly.
constexpr int kMaxTallyDigits = 30;

// A count with thousands dots (1234 -> "1.234").
QString countDisplay(qint64 n);

} // namespace pajak::amount
