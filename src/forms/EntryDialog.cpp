#include "forms/EntryDialog.h"

namespace pajak {

bool storeThroughDialog(TForm* dialog, TTable* table, const std::function<void()>& write, QWidget* owner)
{
    while (dialog->ShowModal() == mrOk) {
        try {
            write();
        } catch (const std::exception& error) {
            table->Cancel();
            TApplication::instance()->ShowException(error);
            continue;
        }
        ShowMessage(QStringLiteral("Data Berhasil Disimpan"), owner);
        return true;
    }
    return false;
}

} // namespace pajak
