#pragma once
// What the register accepts in its fields beyond their widths: an NPWP is 15 or 16 digits, an
// amount is whole rupiah in digits, a name or user name is not empty. Every way in (the entry
// dialogs, import, copy, the NPWP change) normalises and checks through here, and `check`
// reports stored records that fail, so that all of them agree on one rule.

#include "data/Schema.h"
#include "data/Widths.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pajak::rules {

enum class Rule {
    None,   // any text (the password)
    Npwp,   // spaces, dots and dashes dropped; then 15 or 16 digits
    Amount, // spaces and thousands dots dropped; then 1 to width digits
    Filled, // not empty, nor only spaces
};

// `def` with the widths of a location of `widths` (a wide location's names and amounts):
// what its rules, its refusals and its cuts take. Fields Widths does not hold keep theirs.
schema::TableDef withWidths(const schema::TableDef& def, const Widths& widths);

// The rule of a field of the register, by its field name.
Rule ruleOf(const QString& fieldName);

// `text` as it is stored under `rule` (the digits of a printed NPWP or of "1.250.000"), or
// nullopt when the rule refuses it. `width` is the field's width: an amount holds at most
// that many digits. Digits are the ASCII ones only.
std::optional<QString> normalised(Rule rule, const QString& text, int width);

// What is wrong with an amount the rule refuses, where one thing can be named: the first
// character that is neither a digit, a space nor a dot (`stray`), or a 0 before its other
// digits ("0250.000": a box's preset 0 that typing went on from). Otherwise General.
struct AmountFault {
    enum Kind { General, Stray, LeadingZero } kind = General;
    QChar stray;
};
AmountFault amountFault(const QString& text);

// The data layer's sentence for a refusal of `rule` in field `fieldName` of width `width`.
QString refusal(Rule rule, const QString& fieldName, int width);

// One field a record failed: its place in the record and the sentence for it.
struct Failure {
    int field = -1;
    QString message;
};

// Normalises `row` (the texts of a record of `def`, in the table's order) in place; returns
// the first field whose rule refuses it, leaving the row as it was from that field on.
std::optional<Failure> normalise(const schema::TableDef& def, QStringList& row);

// A text read or stored as a message shows it: a character no field may hold (a newline, an
// escape, a direction override another program stored) as its code, so that the message
// stays one line, and one that a terminal shows as it is.
QString shown(const QString& text);

// The first field of `row` (texts of a record of `def`) holding more characters than its
// width in `def`, with a sentence naming the field, its width and the text; for a copy or a
// load into a location of narrower widths, which must refuse rather than cut.
std::optional<Failure> tooWide(const schema::TableDef& def, const QStringList& row);

// Stored records that fail a rule, counted per field, with the first keys of each, for a
// warning: a record is reported, never changed.
class Audit {
public:
    // `shown`: the table as the warnings name it (its file's name by default).
    explicit Audit(const schema::TableDef& def, QString shown = {});
    // `row`: a stored record's texts in the table's order.
    void add(const QStringList& row);
    // One warning line per field that some record fails; empty when every record passes.
    QStringList warnings() const;

    static constexpr int kKeysShown = 10;

private:
    struct Count {
        qint64 records = 0;
        QStringList keys;
    };
    const schema::TableDef& def_;
    QString shown_;
    QList<Rule> rules_;
    QList<Count> counts_;
    int key_ = -1;
};

} // namespace pajak::rules
