#pragma once
// Storing a record through an entry dialog, as the management windows do it.

#include "data/Table.h"
#include "forms/Form.h"

#include <QList>
#include <QString>
#include <QStringList>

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
    // a box its field's rule refuses: %1 is the field's name; in the amount's, %2 its width
    QString npwp = QStringLiteral("%1 harus 15 atau 16 angka");
    QString amount = QStringLiteral("%1 harus angka rupiah bulat, paling banyak %2 angka, tanpa tanda dan tanpa koma");
    // an amount refused for a character other than digits, spaces and dots (%2), or for a 0
    // before its digits (%2: the box's text)
    QString amountStray = QStringLiteral("%1 memuat \"%2\", yang bukan angka: tulis jumlahnya dengan angka saja, "
                                         "titik boleh sebagai pemisah ribuan");
    QString amountLeadingZero = QStringLiteral("%1 \"%2\" diawali angka 0: hapus angka 0 di depannya");
    QString empty = QStringLiteral("%1 tidak boleh kosong");
};

// Shows `dialog` modally until the operator abandons it ("Keluar", the close box) or a
// store succeeds; returns true when a record was stored, after showing `texts.saved`.
// - Each box's text is normalised by its field's rule (data/Rules.h: an NPWP's or an
//   amount's separators dropped). A box the rule refuses (an NPWP that is not 15 or 16
//   digits, an amount that is not whole rupiah, an empty name) stores nothing: a message box
//   names the field and the rule, and the dialog comes back with the texts as typed.
// - So does a box whose normalised text is longer than its field's width (in characters, as
//   the field counts them).
// - Otherwise `write` sets the fields from the normalised texts, one per box in order, and
//   stores. A store that fails shows
//   its error and the dialog comes back with the texts as typed. A new record that failed
//   is cancelled at once. A change stays pending, still checked against the record as read
//   when the dialog was filled: after another user changed or removed that record, each
//   "Simpan" is refused, and the view is read again so that the list behind shows what is
//   stored. To change the record as it now is, the operator leaves and edits it anew.
// - After every refusal the focus is on the box the message names (the key's box after a
//   duplicate key), else on the first box, with its text selected so that typing replaces it.
// - Abandoned, the dialog leaves no record pending in `table`.
// While a store waits for a lock held by another program, the windows keep painting under
// a wait cursor.
bool storeThroughDialog(TForm* dialog, TTable* table, const QList<EntryBox>& boxes,
                        const std::function<void(const QStringList& texts)>& write, const EntryTexts& texts, QWidget* owner);

} // namespace pajak
