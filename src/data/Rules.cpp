/*
 * Checks and normalises the texts of table rows by rules chosen from the field's name. ruleOf()
 * picks the rule, normalised() returns the text to store or nothing when the rule refuses it, and
 * refusal() words the message. normalise() runs these over a row about to be stored and stops at
 * the first failure, while Audit runs them over rows already stored and only counts what differs.
 * Rows and field lists are matched by index, up to the shorter of the two.
 */
#include "data/Rules.h"

#include "data/Amount.h"
#include "data/Field.h"
#include "data/Text.h"

namespace pajak::rules {

namespace {

// ASCII digits only: QChar::isDigit() would also accept the digits of other scripts.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

std::optional<QString> npwp(const QString& text)
{
    // The common case, an NPWP already stored as digits, costs one pass and no copy.
    if ((text.size() == 15 || text.size() == 16) && amount::isDigits(text)) return text;
    QString digits;
    digits.reserve(16);
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('.') || c == QLatin1Char('-')) continue;
        if (!isDigit(c)) return std::nullopt;
        digits += c;
    }
    if (digits.size() != 15 && digits.size() != 16) return std::nullopt;
    return digits;
}

// Spaces anywhere; dots only between groups of three digits, the first of one to three, as
// the Indonesian form writes thousands ("1.250.000"). A dot elsewhere ("12.50") may be a
// decimal point and is refused rather than read as thousands.
std::optional<QString> amount(const QString& text, int width)
{
    // A width of 0 fails this test and takes the loop below, where it means no limit.
    if (!text.isEmpty() && text.size() <= width && amount::isDigits(text)) return text;
    QString digits;
    digits.reserve(text.size());
    int group = 0;       // digits since the last dot
    bool dotted = false; // a dot seen
    for (const QChar c : text) {
        if (c.isSpace()) continue;
        if (c == QLatin1Char('.')) {
            // "1.250.000" meets its dots with group at 1 and then 3. "1250.000" is refused here
            // with group at 4; "12.50" passes its dot and is refused after the loop, where group
            // is 2.
            if (group == 0 || group > 3 || (dotted && group != 3)) return std::nullopt;
            dotted = true;
            group = 0;
            continue;
        }
        if (!isDigit(c)) return std::nullopt;
        digits += c;
        ++group;
    }
    if (digits.isEmpty() || (dotted && group != 3)) return std::nullopt;
    if (width > 0 && digits.size() > width) return std::nullopt;
    return digits;
}

} // namespace

QString shown(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (refusedIn(QString(c)) == TextRefusal::None)
            out += c;
        else
            out += QStringLiteral("<U+%1>").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return out;
}

schema::TableDef withWidths(const schema::TableDef& def, const Widths& widths)
{
    schema::TableDef out = def;
    // Only the register's own tables: the settings' Value is no user's name.
    if (def.fileName != schema::users().fileName && def.fileName != schema::taxpayers().fileName) return out;
    // A width of 0 or less keeps the one in the definition.
    for (schema::FieldDef& f : out.fields)
        if (const int width = widths.of(f.name); width > 0 && f.name != QLatin1String("Password")) f.width = width;
    return out;
}

Rule ruleOf(const QString& fieldName)
{
    if (fieldName == QLatin1String("NPWP")) return Rule::Npwp;
    if (fieldName == QLatin1String("Jumlah Pajak")) return Rule::Amount;
    if (fieldName == QLatin1String("Nama") || fieldName == QLatin1String("Username") || fieldName == QLatin1String("Nama Wajib Pajak"))
        return Rule::Filled;
    return Rule::None;
}

// An empty optional means refused, which differs from an empty text: Rule::None lets that through.
// Filled returns the text with its outer spaces kept and refuses one made of spaces alone.
std::optional<QString> normalised(Rule rule, const QString& text, int width)
{
    switch (rule) {
    case Rule::None: return text;
    case Rule::Npwp: return npwp(text);
    case Rule::Amount: return amount(text, width);
    case Rule::Filled:
        for (const QChar c : text)
            if (!c.isSpace()) return text;
        return std::nullopt;
    }
    return text;
}

// A stray character is reported before a leading zero. "007" gives LeadingZero, "0" alone does
// not; amount() keeps leading zeros, so this result is separate from a refusal by normalised().
AmountFault amountFault(const QString& text)
{
    for (const QChar c : text)
        if (!isDigit(c) && !c.isSpace() && c != QLatin1Char('.')) return {AmountFault::Stray, c};
    const QString bare = text.trimmed();
    if (bare.size() > 1 && bare[0] == QLatin1Char('0') && isDigit(bare[1])) return {AmountFault::LeadingZero, {}};
    return {};
}

QString refusal(Rule rule, const QString& fieldName, int width)
{
    switch (rule) {
    case Rule::Npwp: return text("Field '%1' must hold 15 or 16 digits (spaces, dots and dashes aside)").arg(fieldName);
    case Rule::Amount:
        return text("Field '%1' must hold whole rupiah in digits, at most %2 of them (no sign, no decimal comma)").arg(fieldName).arg(width);
    case Rule::Filled: return text("Field '%1' must not be empty").arg(fieldName);
    case Rule::None: break;
    }
    return {};
}

// Works in place: when a later field fails, the fields before it already hold their normalised
// text.
std::optional<Failure> normalise(const schema::TableDef& def, QStringList& row)
{
    for (int i = 0; i < def.fields.size() && i < row.size(); ++i) {
        const schema::FieldDef& f = def.fields[i];
        const Rule rule = ruleOf(f.name);
        if (rule == Rule::None) continue;
        std::optional<QString> text = normalised(rule, row[i], f.width);
        if (!text) return Failure{i, refusal(rule, f.name, f.width)};
        if (*text != row[i]) row[i] = std::move(*text);
    }
    return std::nullopt;
}

std::optional<Failure> tooWide(const schema::TableDef& def, const QStringList& row)
{
    for (int i = 0; i < def.fields.size() && i < row.size(); ++i) {
        const schema::FieldDef& f = def.fields[i];
        // A stored password may be a hash, whose length says nothing about the width that limits
        // the typed text.
        if (f.width <= 0 || f.name == QLatin1String("Password") || TField::cutText(row[i], f.width) == row[i]) continue;
        return Failure{i, text("Field '%1' holds '%2', longer than its width of %3 characters there").arg(f.name, shown(row[i])).arg(f.width)};
    }
    return std::nullopt;
}

// rules_ and counts_ get one entry for each field, in the same order, so one index serves all
// three lists.
Audit::Audit(const schema::TableDef& def, QString shown) : def_(def), shown_(shown.isEmpty() ? def.fileName : std::move(shown))
{
    for (int i = 0; i < def.fields.size(); ++i) {
        rules_ << ruleOf(def.fields[i].name);
        counts_ << Count{};
        if (def.fields[i].name == def.primaryKey) key_ = i;
    }
}

void Audit::add(const QStringList& row)
{
    for (int i = 0; i < rules_.size() && i < row.size(); ++i) {
        if (rules_[i] == Rule::None) continue;
        // Every way in stores the normalised text, so a stored text that differs from it
        // (" 12 ", an NPWP with its dots) was stored by an older program and is reported too.
        const std::optional<QString> text = normalised(rules_[i], row[i], def_.fields[i].width);
        if (text && *text == row[i]) continue;
        Count& c = counts_[i];
        ++c.records;
        // Keys stop at kKeysShown while the count goes on. A record failing two rules is counted
        // under both fields.
        if (c.keys.size() < kKeysShown) c.keys << QLatin1Char('\'') + shown(key_ >= 0 ? row.value(key_) : QString()) + QLatin1Char('\'');
    }
}

QStringList Audit::warnings() const
{
    QStringList lines;
    for (int i = 0; i < counts_.size(); ++i) {
        const Count& c = counts_[i];
        if (c.records == 0) continue;
        const schema::FieldDef& f = def_.fields[i];
        // The last arg() fills both places in one pass, so a "%6" inside the primary key's name is
        // not taken for a placeholder.
        lines << text("Warning: %1: %2 records stored earlier fail a rule (%3); the first %4 by %5: %6")
                     .arg(shown_)
                     .arg(c.records)
                     .arg(refusal(rules_[i], f.name, f.width))
                     .arg(c.keys.size())
                     .arg(def_.primaryKey, c.keys.join(QStringLiteral(", ")));
    }
    return lines;
}

} // namespace pajak::rules
