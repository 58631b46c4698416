#pragma once
// What the register accepts in its fields beyond their widths: an NPWP is 15 or 16 digits, an
// amount is whole rupiah in digits, a name or user name is not empty. Every way in (the entry
// dialogs, import, copy, the NPWP change) normalises and checks through here, and `check`
// reports stored records that fail, so that all of them agree on one rule.

#include "data/Schema.h"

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

// The rule of a field of the register, by its field name.
Rule ruleOf(const QString& fieldName);

// `text` as it is stored under `rule` (the digits of a printed NPWP or of "1.250.000"), or
// nullopt when the rule refuses it. `width` is the field's width: an amount holds at most
// that many digits. Digits are the ASCII ones only.
std::optional<QString> normalised(Rule rule, const QString& text, int width);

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

// Stored records that fail a rule, counted per field, with the first keys of each, for a
// warning: a record is reported, never changed.
class Audit {
public:
    explicit Audit(const schema::TableDef& def);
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
    QList<Rule> rules_;
    QList<Count> counts_;
    int key_ = -1;
};

} // namespace pajak::rules
