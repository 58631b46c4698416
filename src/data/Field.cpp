#include "data/Field.h"

#include "data/PasswordHash.h"
#include "data/Table.h"
#include "data/Text.h"

namespace pajak {

// Characters a field never holds: C0 and C1 controls (NUL, newline and tab among them) and
// DEL, which cut values short, break grid rows and report lines; and the bidirectional
// embeddings, overrides and isolates, which make a grid or report show text in another order
// than it is stored. Everything else (emoji, combining marks, other scripts) is kept as given.
TextRefusal refusedIn(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) return TextRefusal::Control;
        if ((u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069)) return TextRefusal::Bidi;
    }
    return TextRefusal::None;
}

TField::TField(TTable* table, const QString& name, const QString& fieldName, int size)
    : QObject(table), table_(table), fieldName_(fieldName), size_(size)
{
    setObjectName(name);
    if (table) table->addField(this);
}

int TField::Index() const { return table_ ? table_->fieldIndexOf(this) : -1; }

QString TField::AsString() const { return table_ ? table_->FieldText(Index()) : QString(); }

void TField::checkText(const QString& text) const
{
    switch (refusedIn(text)) {
    case TextRefusal::None: return;
    case TextRefusal::Control: throw EDatabaseError(pajak::text("Field '%1' contains a control character").arg(fieldName_));
    case TextRefusal::Bidi: throw EDatabaseError(pajak::text("Field '%1' contains a text direction control character").arg(fieldName_));
    }
}

void TField::checkEditing() const
{
    if (table_) table_->checkEditing();
}

void TField::setAsString(const QString& text)
{
    if (!table_) return;
    checkEditing();
    checkText(text);
    setPendingText(cut(text));
}

QString TField::originalText() const { return table_ ? table_->originalFieldText(this) : QString(); }

void TField::setPendingText(const QString& value)
{
    if (table_) table_->setPendingFieldText(this, value);
}

QString TField::cut(const QString& text) const { return cutText(text, size_); }

QString TField::cutText(const QString& text, int width)
{
    if (width <= 0) return text;
    qsizetype i = 0;
    int n = 0;
    while (i < text.size() && n < width) {
        // A surrogate pair is one character.
        i += (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        ++n;
    }
    return text.left(i);
}

void TPasswordField::setAsString(const QString& text)
{
    if (!table_) return;
    checkEditing();
    const QString held = AsString();
    QString value;
    if (text == held) {
        // The text the field holds is kept: a hash as it is, a clear text from before
        // passwords were hashed as the hash of that same password.
        value = held.isEmpty() || password::isHash(held) ? held : password::hash(cut(held));
    } else {
        checkText(text);
        if (const QString cutText = cut(text); !cutText.isEmpty()) value = password::hash(cutText);
    }
    setPendingText(value);
}

void TPasswordField::keep()
{
    if (!table_) return;
    checkEditing();
    // On a new record there is no password to keep; an edit keeps the one it began from.
    const QString stored = originalText();
    setPendingText(stored.isEmpty() || password::isHash(stored) ? stored : password::hash(cut(stored)));
}

} // namespace pajak
