#include "forms/EntryDialog.h"

#include "data/Field.h"
#include "data/Rules.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace pajak {

namespace {

// The boxes' texts as their fields' rules store them, or the first box refused and why.
struct Checked {
    QStringList texts;
    const EntryBox* refused = nullptr;
    QString message;
};

// The amount's refusal, naming what is wrong where one thing can be named.
QString amountRefusal(const EntryTexts& texts, const QString& name, int width, const QString& typed)
{
    const rules::AmountFault fault = rules::amountFault(typed);
    switch (fault.kind) {
    case rules::AmountFault::Stray: return texts.amountStray.arg(name, fault.stray);
    case rules::AmountFault::LeadingZero: return texts.amountLeadingZero.arg(name, typed.trimmed());
    case rules::AmountFault::General: break;
    }
    return texts.amount.arg(name).arg(width);
}

Checked check(const QList<EntryBox>& boxes, const EntryTexts& texts)
{
    Checked c;
    for (const EntryBox& box : boxes) {
        const QString name = box.field->FieldName();
        const int width = box.field->Size();
        const rules::Rule rule = rules::ruleOf(name);
        const std::optional<QString> text = rules::normalised(rule, box.edit->text(), width);
        if (!text) {
            c.refused = &box;
            c.message = rule == rules::Rule::Npwp     ? texts.npwp.arg(name)
                        : rule == rules::Rule::Amount ? amountRefusal(texts, name, width, box.edit->text())
                                                      : texts.empty.arg(name);
            return c;
        }
        if (box.field->cut(*text) != *text) {
            c.refused = &box;
            c.message = texts.tooLong.arg(name).arg(width);
            return c;
        }
        c.texts << *text;
    }
    return c;
}

// The box a store's error names (a duplicate key names the key's field and its text), else
// the first one.
const EntryBox* namedIn(const QString& message, const QList<EntryBox>& boxes)
{
    for (const EntryBox& box : boxes)
        if (message.contains(box.field->FieldName() + QStringLiteral(" '"))) return &box;
    return boxes.isEmpty() ? nullptr : &boxes.first();
}

// At the dialog's next showing, once it is up: the box has the focus and its text is
// selected, so that the next keys replace what was refused. A showing starts at the first
// control otherwise (TForm::showEvent), so this waits for the showing's own event loop.
void focusAtNextShowing(const EntryBox* box)
{
    if (!box) return;
    QLineEdit* edit = box->edit;
    QTimer::singleShot(0, edit, [edit] {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    });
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
        if (cursor_) QApplication::restoreOverrideCursor();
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

bool storeThroughDialog(TForm* dialog, TTable* table, const QList<EntryBox>& boxes,
                        const std::function<void(const QStringList& texts)>& write, const EntryTexts& texts, QWidget* owner)
{
    while (dialog->ShowModal() == mrOk) {
        const Checked checked = check(boxes, texts);
        if (checked.refused) {
            showRefusal(checked.message, owner);
            focusAtNextShowing(checked.refused);
            continue;
        }
        try {
            LockWaitFeedback feedback;
            write(checked.texts);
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
            focusAtNextShowing(namedIn(error.message(), boxes));
            continue;
        } catch (const std::exception& error) {
            if (table->State() == TDataSetState::dsInsert) cancelQuietly(table);
            TApplication::instance()->ShowException(error);
            const auto* known = dynamic_cast<const Exception*>(&error);
            focusAtNextShowing(namedIn(known ? known->message() : QString::fromUtf8(error.what()), boxes));
            continue;
        }
        ShowMessage(texts.saved, owner);
        return true;
    }
    table->Cancel();
    return false;
}

} // namespace pajak
