#include "forms/EntryDialog.h"

#include "data/Field.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMessageBox>

namespace pajak {

namespace {

// The first box whose text is longer than its field, or null.
const EntryBox* overlong(const QList<EntryBox>& boxes)
{
    for (const EntryBox& box : boxes) {
        const QString text = box.edit->text();
        if (box.field->cut(text) != text)
            return &box;
    }
    return nullptr;
}

void showRefusal(const QString& text, QWidget* owner)
{
    const auto* app = TApplication::instance();
    QMessageBox box(QMessageBox::Warning, app ? app->Title() : QString(), text, QMessageBox::Ok,
                    owner ? owner : QApplication::activeWindow());
    box.exec();
}

// While it lives, a store waiting for a lock shows the wait cursor and lets the windows
// paint. User input waits: nothing may start another command meanwhile.
class LockWaitFeedback {
public:
    LockWaitFeedback()
    {
        TTable::setLockWaitObserver([this](bool waiting) {
            if (waiting) {
                if (!cursor_) {
                    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                    cursor_ = true;
                }
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            } else {
                restore();
            }
        });
    }
    ~LockWaitFeedback()
    {
        TTable::setLockWaitObserver({});
        restore();
    }
    LockWaitFeedback(const LockWaitFeedback&) = delete;
    LockWaitFeedback& operator=(const LockWaitFeedback&) = delete;

private:
    void restore()
    {
        if (cursor_)
            QApplication::restoreOverrideCursor();
        cursor_ = false;
    }
    bool cursor_ = false;
};

} // namespace

// Drops the pending record after a failed store. That makes the lists show the current
// record again, and a list that cannot read just now (a server away) must not take the
// store's error and the dialog with it: it reads again at its next look.
void cancelQuietly(TTable* table)
{
    try {
        table->Cancel();
    } catch (const std::exception&) {
    }
}

bool storeThroughDialog(TForm* dialog, TTable* table, const QList<EntryBox>& boxes, const std::function<void()>& write,
                        const EntryTexts& texts, QWidget* owner)
{
    while (dialog->ShowModal() == mrOk) {
        if (const EntryBox* box = overlong(boxes)) {
            showRefusal(texts.tooLong.arg(box->field->FieldName()).arg(box->field->Size()), owner);
            continue;
        }
        try {
            LockWaitFeedback feedback;
            write();
        } catch (const ERecordChanged& error) {
            // The change stays pending against the record as first read, so that "Simpan"
            // never stores over what the other user stored, nor, when the record has gone,
            // over the record the list now shows in its place. The list is read again.
            try {
                table->Refresh();
            } catch (const std::exception&) {
                // The list keeps what it showed; the next showing reads it again.
            }
            TApplication::instance()->ShowException(error);
            continue;
        } catch (const std::exception& error) {
            if (table->State() == TDataSetState::dsInsert)
                cancelQuietly(table);
            TApplication::instance()->ShowException(error);
            continue;
        }
        ShowMessage(texts.saved, owner);
        return true;
    }
    table->Cancel();
    return false;
}

} // namespace pajak
