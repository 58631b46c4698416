#pragma once
// Storing a record through an entry dialog, as the management windows do it.

#include "data/Table.h"
#include "forms/Form.h"

#include <QList>
#include <QString>
#include <functional>

class QLineEdit;

namespace pajak {

// A box of an entry dialog and the field its text is stored into.
struct EntryBox {
    TField* field;
    QLineEdit* edit;
};

// The texts the management windows show; a window with texts of its own passes them.
struct EntryTexts {
    // shown once a store has succeeded
    QString saved = QStringLiteral("Data Berhasil Disimpan");
    // a box longer than its field: %1 is the field's name, %2 its width
    QString tooLong = QStringLiteral("%1 terlalu panjang: paling banyak %2 karakter");
};

// Shows `dialog` modally until the operator abandons it ("Keluar", the close box) or a
// store succeeds; returns true when a record was stored, after showing `texts.saved`.
// - A box whose text is longer than its field's width (in characters, as the field counts
//   them) stores nothing: a message box names the field and its width, and the dialog
//   comes back with the texts as typed.
// - Otherwise `write` sets the fields from the boxes and stores. A store that fails shows
//   its error and the dialog comes back with the texts as typed. A new record that failed
//   is cancelled at once. A change stays pending, still checked against the record as read
//   when the dialog was filled: after another user changed or removed that record, each
//   "Simpan" is refused, and the view is read again so that the list behind shows what is
//   stored. To change the record as it now is, the operator leaves and edits it anew.
// - Abandoned, the dialog leaves no record pending in `table`.
// While a store waits for a lock held by another program, the windows keep painting under
// a wait cursor.
bool storeThroughDialog(TForm* dialog, TTable* table, const QList<EntryBox>& boxes, const std::function<void()>& write,
                        const EntryTexts& texts, QWidget* owner);

} // namespace pajak
