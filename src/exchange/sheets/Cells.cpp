/*
 * Turns the rows of an opened sheet into the texts of one table's record. The Columns constructor
 * reads the header once, picks the table by its NPWP or Username heading and settles which sheet
 * column feeds which field; a header it cannot use makes it throw. record() relies on that mapping
 * for each data row: it takes the value by the cell's kind, checks, normalises and measures it, in
 * that order, and collects refusals instead of throwing them. The chosen table definition is held
 * by address, so the one passed in must outlive the Columns.
 */
#include "exchange/sheets/Cells.h"

#include "data/Exception.h"
#include "data/Field.h"
#include "data/Rules.h"
#include "data/Text.h"
#include "exchange/FieldRule.h"

namespace pajak::sheets {

namespace {

using exchange::characters;
using exchange::FieldRule;

// A cell's text in a message: control characters as their codes, long texts shortened.
QString shown(const QString& text)
{
    // The limit of 40 counts characters before they are replaced: a refused character with code 7
    // uses up one of them but prints as <U+0007>.
    QString out;
    for (const QChar c : text.left(40)) {
        if (refusedIn(QString(c)) == TextRefusal::None)
            out += c;
        else
            out += QStringLiteral("<U+%1>").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    if (text.size() > 40) out += QStringLiteral("...");
    return out;
}

// Inner runs of white space shrink to one space, so a heading wrapped over two lines in its cell
// still matches.
QString headingOf(const Cell& c) { return c.text.simplified(); }

bool same(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The field of `def` a heading names: the field's own name, or its short form.
int fieldOf(const schema::TableDef& def, const QString& heading)
{
    for (int i = 0; i < def.fields.size(); ++i)
        if (heading.compare(def.fields[i].name, Qt::CaseInsensitive) == 0) return i;
    // Recognised by file name, not by address, because the caller passes in its own definition of
    // the table.
    const bool taxpayers = def.fileName == schema::taxpayers().fileName;
    // The second call looks for the full name, which is no short form itself, so it goes one level
    // deep and gives -1 if the table lacks that field.
    if (taxpayers && same(heading, "Nama")) return fieldOf(def, QStringLiteral("Nama Wajib Pajak"));
    if (taxpayers && same(heading, "Jumlah")) return fieldOf(def, QStringLiteral("Jumlah Pajak"));
    return -1;
}

// Digits without leading zeros ("0" for none left).
QString trimmedZeros(const QString& digits)
{
    // The last digit is never skipped: "007" gives "7" and "000" gives "0".
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == QLatin1Char('0')) ++i;
    return digits.mid(i);
}

} // namespace

// Collects the digits without the point, counts those after it, and then adds or drops zeros by
// the exponent less that count. "1.25E7" gives digits 125 with 2 places, so 7 - 2 = 5 zeros are
// added: 12500000.
std::optional<QString> wholeDigits(const QString& number)
{
    // The common case, an integer as a sheet writes it, without a copy.
    if (!number.isEmpty() && number.size() <= 30 && number[0] != QLatin1Char('0')) {
        bool digits = true;
        // Compared with '0' to '9' because QChar::isDigit would also accept the digits of other
        // scripts.
        for (const QChar c : number) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digits) return number;
    }
    const QString s = number.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) negative = s[i++] == QLatin1Char('-');
    QString digits;
    qsizetype fraction = 0;
    bool point = false;
    // Stops at the first character that cannot belong to the digits, a second point included;
    // unless an exponent starts there, what is left over refuses the number below.
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
            if (point) ++fraction;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.isEmpty()) return std::nullopt;
    qint64 exponent = 0;
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        bool ok = false;
        exponent = s.mid(i + 1).toLongLong(&ok);
        // The bound also limits how many zeros are appended below. An "E" with nothing after it
        // fails the conversion and is refused too.
        if (!ok || exponent > 60 || exponent < -60) return std::nullopt;
        i = s.size();
    }
    if (i != s.size()) return std::nullopt;
    exponent -= fraction;
    if (exponent >= 0) {
        digits += QString(qsizetype(exponent), QLatin1Char('0'));
    } else {
        // The places after the point must all be zeros.
        const qsizetype drop = qsizetype(-exponent);
        // More places to drop than there are digits: "5E-3" is a fraction and refused, "0E-5" is
        // still zero.
        if (drop > digits.size()) {
            for (const QChar c : digits)
                if (c != QLatin1Char('0')) return std::nullopt;
            return QStringLiteral("0");
        }
        // "12.50" has digits 1250 and drops 2; the 5 among them refuses it. "12.00" passes and
        // becomes 12.
        for (qsizetype k = digits.size() - drop; k < digits.size(); ++k)
            if (digits[k] != QLatin1Char('0')) return std::nullopt;
        digits.chop(drop);
        if (digits.isEmpty()) digits = QStringLiteral("0");
    }
    digits = trimmedZeros(digits);
    // Tested after the zeros are trimmed, so that "-0.00" counts as 0 and not as a negative
    // number.
    if (negative && digits != QLatin1String("0")) return std::nullopt;
    return digits;
}

Columns::Columns(const Row& header, const schema::TableDef& users, const schema::TableDef& taxpayers, bool namedCells) : named_(namedCells)
{
    QStringList headings;
    for (const Cell& c : header.cells) headings << headingOf(c);
    bool npwp = false, username = false;
    for (const QString& h : headings) {
        npwp = npwp || same(h, "NPWP");
        username = username || same(h, "Username");
    }
    if (npwp && username)
        throw EDBEngineError(text("line %1 names both NPWP and Username: a sheet holds either taxpayers or users").arg(header.line));
    if (!npwp && !username)
        throw EDBEngineError(
            text("line %1, the header, names neither NPWP (for taxpayers) nor Username (for users); it names %2")
                .arg(header.line)
                .arg(headings.isEmpty() ? text("nothing") : QLatin1Char('\'') + headings.join(QStringLiteral("', '")) + QLatin1Char('\'')));
    def_ = npwp ? &taxpayers : &users;
    column_.assign(std::size_t(def_->fields.size()), -1);
    for (int c = 0; c < headings.size(); ++c) {
        // A column without a heading stays unmapped; record() refuses a row that has a value in
        // it.
        if (headings[c].isEmpty()) continue;
        const int f = fieldOf(*def_, headings[c]);
        if (f < 0)
            throw EDBEngineError(
                text("%1 is headed '%2', which is no field of table %3; its values would be lost")
                    .arg(named_ ? text("column %1").arg(cellName(c, 1).chopped(1)) : text("field %1 of the header").arg(c + 1), headings[c],
                         def_->fileName));
        // Also catches a short form beside its full name, such as "Nama" and "Nama Wajib Pajak",
        // since both lead to the same field.
        if (column_[std::size_t(f)] >= 0)
            throw EDBEngineError(text("two columns are headed for field '%1' of table %2").arg(def_->fields[f].name, def_->fileName));
        column_[std::size_t(f)] = c;
        columns_ = std::max(columns_, c + 1);
    }
    // With headings in columns 0 and 2 only, columns_ is 3 and mapped_ is true, false, true.
    mapped_.assign(std::size_t(columns_), false);
    for (const int c : column_)
        if (c >= 0) mapped_[std::size_t(c)] = true;
    QStringList missing;
    for (int f = 0; f < def_->fields.size(); ++f) {
        const QString& name = def_->fields[f].name;
        // A users' export carries no password; such a sheet can still change names.
        if (column_[std::size_t(f)] < 0 && !(def_ == &users && name == QLatin1String("Password"))) missing << name;
        // Pushed for every field, even one without a column, so that rules_ and checks_ share the
        // index of def_->fields.
        rules_.push_back(int(rules::ruleOf(name)));
        checks_.push_back(std::make_unique<FieldRule>(name));
        if (name == def_->primaryKey) key_ = f;
    }
    if (!missing.isEmpty())
        throw EDBEngineError(text("the header (line %1) has no column for %2 of table %3")
                                 .arg(header.line)
                                 .arg(QLatin1Char('\'') + missing.join(QStringLiteral("', '")) + QLatin1Char('\''), def_->fileName));
}

// Defined here because the header only forward-declares TStringField, while destroying checks_
// needs the whole type.
Columns::~Columns() = default;

QString Columns::where(int column, qint64 line) const { return named_ ? text("cell %1: ").arg(cellName(column, line)) : QString(); }

QString Columns::rowMessage(qint64 line, const QStringList& problems)
{
    return text("line %1: %2").arg(line).arg(problems.join(QStringLiteral("; ")));
}

// A refused field leaves its text empty and the loop goes on, so one call can report several
// cells. After false, `texts` is only partly filled and is not a record. `problems` is added to,
// not cleared; the result compares its size before and after.
bool Columns::record(const Row& row, QStringList& texts, QStringList& problems) const
{
    const qsizetype before = problems.size();
    if (!row.problem.isEmpty()) problems << row.problem;
    const int fields = int(def_->fields.size());
    texts.resize(fields);
    for (int f = 0; f < fields; ++f) {
        const schema::FieldDef& field = def_->fields[f];
        const int c = column_[std::size_t(f)];
        // Cleared first, as the caller's list may still hold the previous row.
        texts[f].clear();
        if (c < 0) continue;
        // A row may be shorter than the header; its absent cells go through the same checks as
        // cells that are there.
        static const Cell kEmpty;
        const Cell& cell = c < row.cells.size() ? row.cells[c] : kEmpty;
        const auto rule = rules::Rule(rules_[std::size_t(f)]);
        // Where, for a message: made only when one is needed (a translation each time).
        const auto at = [&] { return where(c, row.line); };
        QString value;
        switch (cell.kind) {
        case Cell::Empty: break;
        case Cell::Text: value = cell.text; break;
        case Cell::Number:
            // A `continue` in this switch moves on to the next field, while `break` goes on to the
            // checks below.
            if (rule == rules::Rule::Npwp) {
                problems << at() + text("NPWP stored as a number: its leading zeros are lost; make the NPWP column text");
                continue;
            }
            if (const std::optional<QString> digits = wholeDigits(cell.text)) {
                value = *digits;
            } else if (rule == rules::Rule::Amount) {
                problems << at() + text("Field '%1' holds the number %2, which is not whole rupiah").arg(field.name, shown(cell.text));
                continue;
            } else {
                // Outside amounts a number that is not whole is kept as written: 1.5 in a name
                // field stays "1.5".
                value = cell.text;
            }
            break;
        case Cell::Date:
            problems << at() + text("Field '%1' holds a date or time (%2), not a text or an amount").arg(field.name, shown(cell.text));
            continue;
        case Cell::Boolean: problems << at() + text("Field '%1' holds a truth value (%2)").arg(field.name, cell.text); continue;
        case Cell::Error: problems << at() + text("Field '%1' holds a formula's error (%2)").arg(field.name, shown(cell.text)); continue;
        }
        try {
            // Each entry was made as a FieldRule and is only held by its base type, so the cast
            // back is valid.
            static_cast<const FieldRule&>(*checks_[std::size_t(f)]).checkText(value);
        } catch (const Exception& e) {
            problems << at() + e.message();
            continue;
        }
        if (rule != rules::Rule::None) {
            const std::optional<QString> normal = rules::normalised(rule, value, field.width);
            if (!normal) {
                problems << at() + rules::refusal(rule, field.name, field.width)
                                + (value.isEmpty() ? QString() : text(" (it holds '%1')").arg(shown(value)));
                continue;
            }
            value = *normal;
        }
        // Measured after normalising, because the normalised text is the one handed on.
        if (const qsizetype length = characters(value); length > field.width) {
            problems << at()
                            + text("Field '%1' is %2 characters long; in table %3 it holds %4")
                                  .arg(field.name)
                                  .arg(length)
                                  .arg(def_->fileName)
                                  .arg(field.width);
            continue;
        }
        texts[f] = value;
    }
    // A value under no heading would be lost without a word.
    for (int c = 0; c < row.cells.size(); ++c) {
        const Cell& cell = row.cells[c];
        // A text of spaces alone is not empty and counts as a value here.
        if (cell.kind == Cell::Empty || (cell.kind == Cell::Text && cell.text.isEmpty())) continue;
        // The bound comes first: mapped_ ends at the last headed column, and a row may run past
        // it.
        if (c < columns_ && mapped_[std::size_t(c)]) continue;
        problems << (named_ ? text("cell %1 holds '%2' under no heading; it would be lost").arg(cellName(c, row.line), shown(cell.text))
                            : text("field %1 holds '%2' under no heading; it would be lost").arg(c + 1).arg(shown(cell.text)));
        // The first such cell is enough to refuse the row; a wide stray block gives one sentence,
        // not dozens.
        break;
    }
    return problems.size() == before;
}

} // namespace pajak::sheets
