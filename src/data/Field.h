#pragma once
// Field objects of a table view. A view either has a fixed field list, declared by creating
// field objects with the view as their parent before it opens, or takes every field the
// table file defines.

#include <QObject>
#include <QString>

namespace pajak {

class TTable;

// What `text` holds that no field may hold, if anything: a control character or a text
// direction override. Texts kept beside the tables (the settings) follow the same rule.
enum class TextRefusal { None, Control, Bidi };
TextRefusal refusedIn(const QString& text);

class TField : public QObject {
    Q_OBJECT
public:
    // `name` is the object name (for example "Table1Nama"); `size` is the width in characters.
    TField(TTable* table, const QString& name, const QString& fieldName, int size);

    QString FieldName() const { return fieldName_; }
    int Size() const { return size_; }
    int Index() const; // position in the view's field list
    TTable* DataSet() const { return table_; }

    // The current record's value, or the pending record's in insert and edit.
    QString AsString() const;
    // Sets the pending record's value (the view must be in insert or edit). Refuses texts
    // with control characters or text direction overrides, naming the field.
    virtual void setAsString(const QString& text);

    // A field whose width is the location's own (a name, an amount, a typed password): as it
    // opens, the view gives it the width the table declares for it where that is wider than
    // the one it was made with (a widened location), and a password the typed width of a
    // widened location. Others keep the width they were made with, compared with nothing.
    void setFollowsLocation(bool on) { followsLocation_ = on; }
    bool followsLocation() const { return followsLocation_; }
    void setSize(int size) { size_ = size; }

    // `text` cut to Size() characters; never splits a character.
    QString cut(const QString& text) const;
    // `text` cut to `width` characters (code points; a width of 0 or less does not cut).
    static QString cutText(const QString& text, int width);

protected:
    // Throws EDatabaseError naming the field when `text` holds a character no field may hold
    // (a control character or a text direction override).
    void checkText(const QString& text) const;
    // Throws unless the view is in insert or edit.
    void checkEditing() const;
    // The text as stored when the view's edit began; empty on a new record.
    QString originalText() const;
    // Sets the pending record's value exactly as given (no cut); the view must be editing.
    void setPendingText(const QString& value);

    TTable* table_;
    QString fieldName_;
    int size_;
    bool followsLocation_ = false;
};

// A fixed-width text field.
class TStringField : public TField {
    Q_OBJECT
public:
    using TField::TField;
};

// A text field holding a password. What is stored is an argon2id hash of the text (after its
// cut to the width), never the text itself. Setting the text the field already holds keeps
// that password (a clear text stored before passwords were hashed is hashed then); the
// empty text stays empty.
class TPasswordField : public TStringField {
    Q_OBJECT
public:
    using TStringField::TStringField;
    void setAsString(const QString& text) override;
    // Sets the pending record's password back to the one stored when the edit began,
    // whatever was set meanwhile (a clear text from older data is hashed then); empty on a
    // new record. For a password box left empty, which never shows the stored password.
    void keep();

    // True when `text` (cut to `width`) matches `stored`, a hash this field wrote.
    static bool matches(const QString& stored, const QString& text, int width);
};

} // namespace pajak
