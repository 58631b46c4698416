#pragma once
// What the imports share of the views' rules: a field's own rule on the characters it holds,
// and the count of characters the widths are measured in.

#include "data/Field.h"

#include <QString>

namespace pajak::exchange {

// A field's own rule on the characters it holds, without a view: an import refuses what a
// store through a view would refuse, in the same words.
class FieldRule : public TStringField {
public:
    explicit FieldRule(const QString& fieldName) : TStringField(nullptr, QString(), fieldName, 0) {}
    using TField::checkText;
};

// Widths count characters (code points), as the views' cut does.
inline qsizetype characters(const QString& text)
{
    qsizetype n = text.size();
    for (const QChar c : text)
        if (c.isLowSurrogate()) --n;
    return n;
}

} // namespace pajak::exchange
