/*
 * Decides which stored texts count as amounts, writes them with thousands dots and sums them in a
 * 128-bit integer. Texts reach a tally as QString or as raw UTF-8 bytes and pass the same test on
 * both ways: digits alone, at most 30 of them significant. A text that fails raises only the
 * left-out count, so parts counted separately can be merged by plain addition, in whatever order.
 */
#include "data/Amount.h"

#include "data/Rules.h"

#include <algorithm>

namespace pajak::amount {

namespace {

QString group(QStringView digits)
{
    // Without leading zeros; a text of zeros alone is the amount 0.
    qsizetype start = 0;
    while (start + 1 < digits.size() && digits[start] == u'0') ++start;
    digits = digits.mid(start);
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A dot goes before a digit when the digits still to come, itself included, are a multiple
        // of three: with n = 7, at i = 1 and i = 4, giving "1.250.000".
        if (i > 0 && (n - i) % 3 == 0) out += u'.';
        out += digits[i];
    }
    return out;
}

} // namespace

bool isAmountField(const QString& field) { return rules::ruleOf(field) == rules::Rule::Amount; }

bool isDigits(const QString& text)
{
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString display(const QString& stored) { return isDigits(stored) ? group(stored) : stored; }

void Tally::add(const QString& text)
{
    if (!isDigits(text)) {
        ++leftOut_;
        return;
    }
    addDigits(text);
}

void Tally::addDigits(const QString& digits)
{
    // Leading zeros don't use up the digit limit; a text of zeros alone leaves nothing to sum but
    // still counts as added.
    qsizetype start = 0;
    while (start < digits.size() && digits[start] == u'0') ++start;
    if (digits.size() - start > kMaxTallyDigits) {
        ++leftOut_;
        return;
    }
    Wide v = 0;
    for (qsizetype i = start; i < digits.size(); ++i) v = v * 10 + unsigned(digits[i].unicode() - u'0');
    sum_ += v;
    ++added_;
}

void Tally::addUtf8(const char* text, qsizetype length)
{
    // Digits are single bytes in UTF-8; any other byte makes the text something else.
    qsizetype start = 0;
    while (start < length && text[start] == '0') ++start;
    bool digits = length > 0;
    for (qsizetype i = start; i < length && digits; ++i) digits = text[i] >= '0' && text[i] <= '9';
    if (!digits || length - start > kMaxTallyDigits) {
        ++leftOut_;
        return;
    }
    Wide v = 0;
    for (qsizetype i = start; i < length; ++i) v = v * 10 + unsigned(text[i] - '0');
    sum_ += v;
    ++added_;
}

void Tally::add(const Tally& other)
{
    sum_ += other.sum_;
    added_ += other.added_;
    leftOut_ += other.leftOut_;
}

void Tally::addSum(const QString& sumDigits, qint64 count, qint64 leftOut)
{
    // A sum of many amounts may have more digits than one amount may.
    Wide v = 0;
    // Text that isn't digits adds zero to the sum, yet both counts below are still taken.
    if (isDigits(sumDigits))
        for (QChar c : sumDigits) v = v * 10 + unsigned(c.unicode() - u'0');
    sum_ += v;
    added_ += count;
    leftOut_ += leftOut;
}

QString Tally::sumDigits() const
{
    if (sum_ == 0) return QStringLiteral("0");
    QString out;
    // Digits come off lowest first, hence the prepending; zero would never enter this loop.
    for (Wide v = sum_; v > 0; v /= 10) out.prepend(QChar(u'0' + int(v % 10)));
    return out;
}

// A minus sign would be grouped like a digit ("-123" as "-.123"), so negatives skip the grouping.
QString countDisplay(qint64 n) { return n < 0 ? QString::number(n) : group(QString::number(n)); }

} // namespace pajak::amount
