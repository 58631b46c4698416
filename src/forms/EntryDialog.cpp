#include "forms/EntryDialog.h"

namespace pajak {

bool storeThroughDialog(TForm* dialog, TTable* table, const std::function<void()>& write, QWidget* owner)
{
    while (dialog->ShowModal() == mrOk) {
        try {
            write();
        } catch (const std::exception& error) {
            // The failed store is what the clerk must hear about. Dropping the pending record
            // makes the lists show the current record again, and a list that cannot read just
            // now (a server away) must not take the store's error and the dialog with it: it
            // reads again at its next look.
            try {
                table->Cancel();
            } catch (const std::exception&) {
            }
            TApplication::instance()->ShowException(error);
            continue;
        }
        ShowMessage(QStringLiteral("Data Berhasil Disimpan"), owner);
        return true;
    }
    return false;
}

} // namespace pajak
