#pragma once
// Storing a record through an entry dialog, as the management windows do it.

#include "data/Table.h"
#include "forms/Form.h"

#include <functional>

namespace pajak {

// Shows `dialog` modally until the operator abandons it ("Keluar", the close box) or
// `write` (begin the record, set its fields from the dialog, store it) succeeds. Only a
// store that succeeded is reported as saved. A store that fails is cancelled at once, so
// that no record is left pending; its error is shown and the dialog comes back with the
// texts as typed, to be corrected or abandoned. Returns true when a record was stored.
bool storeThroughDialog(TForm* dialog, TTable* table, const std::function<void()>& write, QWidget* owner);

} // namespace pajak
