// The four entry dialogs on their own: their designed layout, the order in which the focus
// goes round, and what each button leaves behind (a result and three texts, nothing stored,
// nothing shown).

#include "QtWarnings.h"
#include "Records.h"

#include "app/Unit10.h"
#include "forms/Application.h"

#include <QAccessible>
#include <QStyle>

using namespace records;

namespace {

// The parts the four entry dialogs share, as plain pointers into a live form; nothing here owns
// them. Position carries meaning: labels[i] belongs to edits[i], and the buttons stand in the
// order Simpan, Kosongkan, Keluar. The tests click buttons[1] or buttons[2] by that order, so a
// change to it changes what they press.
struct Dialog {
    pajak::TForm* form;
    QLabel* title;
    QList<QLabel*> labels;
    QList<QLineEdit*> edits;
    QList<pajak::TButton*> buttons;
};

// A template because the forms are separate types that merely use the same member names; a form
// lacking one of them fails to compile here. Label1 is the title, so the label of box N is
// Label(N+1).
template <typename T>
Dialog parts(T* f)
{
    return {f, f->Label1, {f->Label2, f->Label3, f->Label4}, {f->Edit1, f->Edit2, f->Edit3}, {f->Button1, f->Button2, f->Button3}};
}

// Reads the global form pointers at the moment of the call. It belongs in test bodies, not in the
// _data functions, which Qt Test runs before init() has made the windows. Every number other than
// 6, 7 and 8 yields Form9, 10 included.
Dialog dialog(int n)
{
    switch (n) {
    case 6: return parts(Form6);
    case 7: return parts(Form7);
    case 8: return parts(Form8);
    default: return parts(Form9);
    }
}

// Also usable after a dialog has ended: the form is then hidden, not destroyed, and its boxes keep
// their texts.
QStringList boxTexts(const Dialog& d) { return texts(d.edits[0], d.edits[1], d.edits[2]); }

} // namespace

// Checks the dialogs through their widgets. A test that needs a showing first makes a
// WindowScript, then calls ShowModal(), which blocks while the script's step runs from a timer;
// the step notes what it sees in local variables, and most comparisons follow once the dialog has
// closed.
class TestEntryDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<Windows> windows_;

private slots:
    // Runs before each test and each data row, so texts, focus and results left by one row cannot
    // reach the next. Windows gets no rows here, hence both tables start empty; endings() counts
    // on that.
    void init()
    {
        failOnQtWarnings();
        windows_ = std::make_unique<Windows>();
    }
    // Runs after a failed row too. Without it, the assignment in init() would build the next set
    // of windows before the previous one is destroyed. The destructor closes a modal window left
    // open before it destroys the forms.
    void cleanup() { windows_.reset(); }

    // One y value in `rows` places both the label and the box of a line. For Form6 the second line
    // has its label at (40, 88) and its box at QRect(152, 88, 121, 21); its second button is
    // QRect(120, 168, 75, 25).
    void layout_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QRect>("titleGeometry");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("labelX");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("editX");
        QTest::addColumn<int>("buttonY");
        QTest::addColumn<QList<int>>("buttonX");
        const QStringList user{"Nama", "Username", "Password"};
        const QStringList taxpayer{"NPWP", "Nama Wajib Pajak", "Jumlah Pajak"};
        // The bare numbers follow the column order: labelX, rows, editX, buttonY, buttonX. Here
        // 152 is therefore the x of the boxes and 168 the y of the buttons.
        QTest::newRow("Form6") << 6 << "Tambah Data User" << QRect(697, 527, 322, 255) << "TAMBAH DATA USER" << QRect(32, 16, 248, 26)
                               << user << 40 << QList<int>{56, 88, 120} << 152 << 168 << QList<int>{24, 120, 216};
        QTest::newRow("Form7") << 7 << "Edit Data User" << QRect(255, 421, 322, 255) << "EDIT DATA USER" << QRect(56, 16, 198, 26) << user
                               << 32 << QList<int>{56, 88, 120} << 160 << 168 << QList<int>{24, 120, 216};
        QTest::newRow("Form8") << 8 << "Edit Data Wajib Pajak" << QRect(436, 510, 397, 285) << "EDIT DATA WAJIB PAJAK"
                               << QRect(48, 24, 298, 26) << taxpayer << 56 << QList<int>{72, 104, 136} << 216 << 184
                               << QList<int>{48, 152, 256};
        QTest::newRow("Form9") << 9 << "Tambah Data Wajib Pajak" << QRect(292, 619, 404, 270) << "TAMBAH DATA WAJIB PAJAK"
                               << QRect(24, 16, 348, 26) << taxpayer << 48 << QList<int>{64, 96, 128} << 216 << 176
                               << QList<int>{48, 160, 272};
    }

    void layout()
    {
        QFETCH(int, form);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(QString, title);
        QFETCH(QRect, titleGeometry);
        QFETCH(QStringList, labels);
        QFETCH(int, labelX);
        QFETCH(QList<int>, rows);
        QFETCH(int, editX);
        QFETCH(int, buttonY);
        QFETCH(QList<int>, buttonX);
        const Dialog d = dialog(form);

        QCOMPARE(d.form->objectName(), QStringLiteral("Form%1").arg(form));
        QCOMPARE(d.form->windowTitle(), caption);
        // The form has not been shown yet, so this is the designed position, before a window
        // manager can move the window or add a frame.
        QCOMPARE(d.form->pos(), geometry.topLeft());
        QCOMPARE(d.form->size(), geometry.size());
        // family() gives the name that was asked for, not the face the system puts in its place,
        // so this holds on a machine without the font.
        QCOMPARE(d.form->font().family(), QStringLiteral("MS Sans Serif"));

        QCOMPARE(d.title->text(), title);
        QCOMPARE(d.title->geometry(), titleGeometry);
        QCOMPARE(d.title->font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(d.title->font().pointSize(), 18);
        QVERIFY(d.title->font().bold());
        // Measured in the face really in use, which may be a substitute: a wider one would have
        // the title cut off at its fixed width.
        QVERIFY(QFontMetrics(d.title->font()).horizontalAdvance(title) <= titleGeometry.width());

        for (int i = 0; i < 3; ++i) {
            QLabel* label = d.labels[i];
            QLineEdit* edit = d.edits[i];
            QCOMPARE(label->text(), labels[i]);
            QCOMPARE(label->font().family(), QStringLiteral("Times New Roman"));
            QCOMPARE(label->font().pointSize(), 12);
            QVERIFY(label->font().bold());
            QCOMPARE(label->pos(), QPoint(labelX, rows[i]));
            QCOMPARE(label->height(), 19);
            // As wide as its text, in the face that stands in for the designed one.
            const int textWidth = QFontMetrics(label->font()).horizontalAdvance(labels[i]);
            // Two pixels of slack: a text measuring 100 pixels allows a label 100 to 102 wide.
            QVERIFY2(label->width() >= textWidth && label->width() <= textWidth + 2, qPrintable(labels[i]));
            QCOMPARE(edit->geometry(), QRect(editX, rows[i], 121, 21));
            // A mask or a validator would filter what the user types; boxesTakeAnyText() tries the
            // same rule with real input.
            QVERIFY(edit->inputMask().isEmpty());
            QVERIFY(!edit->validator());
            // Each box is named after its label for a screen reader.
            QCOMPARE(label->buddy(), edit);
            // With no name of its own, an edit box takes its accessible name from the label whose
            // buddy it is, which is why the buddy is checked first. Qt keeps ownership of the
            // interface, so it must not be deleted here.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), labels[i]);
        }

        const QStringList captions{"Simpan", "Kosongkan", "Keluar"};
        // In step with `captions`. Kosongkan carries mrNone because it must not end the showing.
        const QList<int> results{pajak::mrOk, pajak::mrNone, pajak::mrCancel};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(d.buttons[i]->text(), captions[i]);
            QCOMPARE(d.buttons[i]->geometry(), QRect(buttonX[i], buttonY, 75, 25));
            QCOMPARE(d.buttons[i]->ModalResult(), results[i]);
        }
    }

    void passwordBoxIsMasked_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("masked");
        QTest::newRow("Form6") << 6 << true;
        QTest::newRow("Form7") << 7 << true;
        QTest::newRow("Form8") << 8 << false;
        QTest::newRow("Form9") << 9 << false;
    }

    void passwordBoxIsMasked()
    {
        QFETCH(int, form);
        QFETCH(bool, masked);
        const Dialog d = dialog(form);
        QCOMPARE(d.edits[0]->echoMode(), QLineEdit::Normal);
        QCOMPARE(d.edits[1]->echoMode(), QLineEdit::Normal);
        QCOMPARE(d.edits[2]->echoMode(), masked ? QLineEdit::Password : QLineEdit::Normal);
        // Masking changes the display alone: text() still returns what was entered, which is what
        // the caller reads.
        d.edits[2]->setText(QStringLiteral("rahasia"));
        QCOMPARE(d.edits[2]->text(), QStringLiteral("rahasia"));
        if (masked) {
            // The mask character comes from the style, not from the edit box, so a change of style
            // can alter it. The seven letters of the word must show as seven asterisks.
            QCOMPARE(d.edits[2]->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d.edits[2]), int('*'));
            QCOMPARE(d.edits[2]->displayText(), QStringLiteral("*******"));
        }
    }

    // No length limit and no check: anything typed or pasted is taken as it is.
    void boxesTakeAnyText()
    {
        // Longer than the 32767 characters a QLineEdit holds by default, so a box left at that
        // limit would cut the text and fail the size check.
        const QString longText(40000, QLatin1Char('x'));
        for (int form : {6, 7, 8, 9}) {
            // The loop binds directly to a member of the temporary Dialog, which keeps the whole
            // temporary alive until the loop ends.
            for (QLineEdit* edit : dialog(form).edits) {
                edit->setText(longText);
                QCOMPARE(edit->text().size(), longText.size());
                // Sent as key presses, since setText() would pass by a validator or a key handler.
                // The mix of signs, blanks and "-1e9" also goes into the amount box, which does
                // not insist on a number.
                retype(edit, QStringLiteral("!@# -1e9 ~%"));
                QCOMPARE(edit->text(), QStringLiteral("!@# -1e9 ~%"));
                // The last character lies outside the basic plane and takes two UTF-16 units; both
                // must come back.
                edit->setText(QStringLiteral("\u00e9\u00f1 \U0001F600"));
                QCOMPARE(edit->text(), QStringLiteral("\u00e9\u00f1 \U0001F600"));
            }
        }
    }

    void tabOrderAndFirstFocus_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("order");
        const QStringList boxesFirst{"Edit1", "Edit2", "Edit3", "Button1", "Button2", "Button3"};
        QTest::newRow("Form6") << 6 << boxesFirst;
        QTest::newRow("Form7") << 7 << boxesFirst;
        // Form8 alone starts on its buttons, so its first focus is Simpan; the Enter and Space
        // rows of endings_data() rest on this.
        QTest::newRow("Form8") << 8 << QStringList{"Button1", "Button2", "Button3", "Edit1", "Edit2", "Edit3"};
        QTest::newRow("Form9") << 9 << boxesFirst;
    }

    void tabOrderAndFirstFocus()
    {
        QFETCH(int, form);
        QFETCH(QStringList, order);
        const Dialog d = dialog(form);
        QStringList focusedInTurn;
        // Must exist before ShowModal() blocks. Capturing by reference works because the step runs
        // while this function is still waiting in that call.
        WindowScript script({{d.form->objectName(), [&](QWidget* w) {
                                  // Focus is settled only once the window is active. A failed
                                  // check here leaves just the lambda; the script then notices the
                                  // failed test and closes the dialog, so ShowModal() still
                                  // returns.
                                  QVERIFY(QTest::qWaitForWindowActive(w));
                                  // Notes the focus, then presses Tab, once per control. Six
                                  // controls give six names, and the seventh, noted after the
                                  // loop, must be the first again.
                                  for (int i = 0; i < order.size(); ++i) {
                                      focusedInTurn << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
                                      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                                  }
                                  focusedInTurn << QApplication::focusWidget()->objectName(); // round again
                                  d.form->Close();
                              }}});
        d.form->ShowModal();
        QCOMPARE(script.log, QStringList{d.form->objectName()});
        // Joined into one string so that a mismatch prints the whole round instead of a single
        // differing entry.
        QCOMPARE(focusedInTurn.join(QLatin1Char(',')), (order + QStringList{order.first()}).join(QLatin1Char(',')));
    }

    // "Kosongkan" sets the texts of an empty record and the dialog stays open.
    void kosongkan_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QStringList>("cleared");
        QTest::newRow("Form6") << 6 << QStringList{"", "", ""};
        QTest::newRow("Form7") << 7 << QStringList{"", "", ""};
        // An empty taxpayer record has the amount "0", not an empty text.
        QTest::newRow("Form8") << 8 << QStringList{"", "", "0"};
        QTest::newRow("Form9") << 9 << QStringList{"", "", "0"};
    }

    void kosongkan()
    {
        QFETCH(int, form);
        QFETCH(QStringList, cleared);
        const Dialog d = dialog(form);
        // Filled first, as boxes that were already empty would prove nothing about the button.
        for (QLineEdit* edit : d.edits) edit->setText(QStringLiteral("isi"));
        QStringList afterClear;
        bool stayedOpen = false;
        WindowScript script({{d.form->objectName(), [&](QWidget*) {
                                  click(d.buttons[1]);
                                  afterClear = boxTexts(d);
                                  // Read between the two clicks, while the showing still runs;
                                  // afterwards the result would be that of Keluar.
                                  stayedOpen = d.form->isVisible() && d.form->ModalResult() == pajak::mrNone;
                                  click(d.buttons[2]);
                              }}});
        QCOMPARE(d.form->ShowModal(), int(pajak::mrCancel));
        QCOMPARE(script.log, QStringList{d.form->objectName()});
        QCOMPARE(afterClear, cleared);
        QVERIFY(stayedOpen);
    }

    // How a dialog ends: its result and the texts it hands back. "Simpan" shows nothing of
    // its own; the caller reports a store once it has succeeded.
    void endings_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // Four forms with four ways to end give 16 rows; the two below make 18.
        for (int form : {6, 7, 8, 9}) {
            const QByteArray f = "Form" + QByteArray::number(form) + ": ";
            QTest::newRow(f + "Simpan") << form << "Simpan" << int(pajak::mrOk);
            QTest::newRow(f + "Keluar") << form << "Keluar" << int(pajak::mrCancel);
            QTest::newRow(f + "close box") << form << "close" << int(pajak::mrCancel);
            QTest::newRow(f + "Esc") << form << "Esc" << int(pajak::mrCancel);
        }
        // Only Form8 has these rows: its first focus is on Simpan, so the key presses that button.
        // The others start in Edit1, where Enter presses nothing.
        QTest::newRow("Form8: Enter on first showing") << 8 << "Enter" << int(pajak::mrOk);
        QTest::newRow("Form8: Space on first showing") << 8 << "Space" << int(pajak::mrOk);
    }

    void endings()
    {
        QFETCH(int, form);
        QFETCH(QString, how);
        QFETCH(int, result);
        const Dialog d = dialog(form);
        const QStringList typed{"satu", "dua", "tiga"};
        // Set before the showing and compared after it, for every way of ending: neither opening
        // nor cancelling may touch the texts. A caller must therefore go by the result, not by the
        // texts, to tell whether to store.
        for (int i = 0; i < 3; ++i) d.edits[i]->setText(typed[i]);
        WindowScript script({{d.form->objectName(), [&](QWidget* w) {
                                  QVERIFY(QTest::qWaitForWindowActive(w));
                                  // Esc is sent to the first box, so the dialog must react to it
                                  // even while an edit box has the focus. The last branch serves
                                  // both Enter and Space, sent to whatever holds the focus.
                                  if (how == "Simpan")
                                      click(d.buttons[0]);
                                  else if (how == "Keluar")
                                      click(d.buttons[2]);
                                  else if (how == "close")
                                      w->close();
                                  else if (how == "Esc")
                                      QTest::keyClick(d.edits[0], Qt::Key_Escape);
                                  else
                                      QTest::keyClick(QApplication::focusWidget(), how == "Enter" ? Qt::Key_Return : Qt::Key_Space);
                              }}});
        QCOMPARE(d.form->ShowModal(), result);
        // The return value and the property must agree, and the property must outlast the showing.
        QCOMPARE(d.form->ModalResult(), result);
        QCOMPARE(script.log, QStringList{d.form->objectName()});
        QCOMPARE(boxTexts(d), typed);
        QVERIFY(!d.form->isVisible());
        // The dialog itself stores nothing.
        QVERIFY(windows_->users().isEmpty());
        QVERIFY(windows_->taxpayers().isEmpty());
    }

    // Enter in an edit box presses no button: the dialog stays open.
    void enterInABoxPressesNothing()
    {
        // The forms share one set of windows here, and each pass makes its own script, destroyed
        // before the next pass begins.
        for (int form : {6, 7, 8, 9}) {
            const Dialog d = dialog(form);
            bool open = false;
            WindowScript script({{d.form->objectName(), [&](QWidget*) {
                                      for (QLineEdit* edit : d.edits) QTest::keyClick(edit, Qt::Key_Return);
                                      open = d.form->isVisible() && d.form->ModalResult() == pajak::mrNone;
                                      click(d.buttons[2]);
                                  }}});
            d.form->ShowModal();
            // There is no data row to name the dialog, so the message has to.
            QVERIFY2(open, qPrintable(d.form->objectName()));
        }
    }

    // Every showing starts without a result.
    void showingResetsTheResult()
    {
        // Both steps expect the same name; each showing uses up one. The second looks at the
        // result before it clicks, because a leftover mrOk from the first showing would be
        // overwritten by the click.
        WindowScript script({{"Form9", [](QWidget*) { click(Form9->Button1); }}, {"Form9", [](QWidget*) {
                                                                                      QCOMPARE(Form9->ModalResult(), int(pajak::mrNone));
                                                                                      click(Form9->Button3);
                                                                                  }}});
        QCOMPARE(Form9->ShowModal(), int(pajak::mrOk));
        QCOMPARE(Form9->ShowModal(), int(pajak::mrCancel));
        QCOMPARE(script.log, (QStringList{"Form9", "Form9"}));
    }

    // Every showing starts with the focus the first showing has, wherever the last one left
    // it (here on the button that ended it): a name typed at once goes into the first box
    // and presses nothing. The control with the focus shows it: a focused button draws its
    // frame however it got the focus.
    void everyShowingStartsAtFirstFocus_data()
    {
        QTest::addColumn<int>("form");
        // Always a different control from `first`; otherwise the focus would return to the right
        // place without being reset.
        QTest::addColumn<QString>("endFirst"); // the button that ends the first showing
        QTest::addColumn<QString>("first");
        QTest::newRow("Form6") << 6 << "Button1"
                               << "Edit1";
        QTest::newRow("Form7") << 7 << "Button1"
                               << "Edit1";
        QTest::newRow("Form8") << 8 << "Button3"
                               << "Button1";
        QTest::newRow("Form9") << 9 << "Button1"
                               << "Edit1";
        QTest::newRow("Form10") << 10 << "Button2"
                                << "Button1";
    }

    void everyShowingStartsAtFirstFocus()
    {
        QFETCH(int, form);
        QFETCH(QString, endFirst);
        QFETCH(QString, first);
        // dialog() does not know Form10 and would hand back Form9. The cast gives both branches of
        // the conditional the same type.
        pajak::TForm* f = form == 10 ? static_cast<pajak::TForm*>(Form10) : dialog(form).form;
        // Null on a form without such a box, hence the tests of the pointer below. Clearing it
        // makes `typedInto` hold nothing but the typed keys.
        auto* edit1 = f->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        if (edit1) edit1->clear();
        QString focusedFirst, focusedSecond, typedInto;
        bool stayedOpen = false;
        QImage focusedLook, unfocusedLook;
        WindowScript script({{f->objectName(),
                              [&](QWidget* w) {
                                  QVERIFY(QTest::qWaitForWindowActive(w));
                                  focusedFirst = QApplication::focusWidget()->objectName();
                                  click(f->findChild<QPushButton*>(endFirst));
                              }},
                             {f->objectName(), [&](QWidget* w) {
                                  QVERIFY(QTest::qWaitForWindowActive(w));
                                  QWidget* focused = QApplication::focusWidget();
                                  focusedSecond = focused->objectName();
                                  // What is checked depends on where the showing starts: on a
                                  // button its look is compared, in a box typing is tried. The
                                  // results of the other branch stay empty.
                                  if (auto* button = qobject_cast<pajak::TButton*>(focused)) {
                                      focusedLook = button->grab().toImage();
                                      // Moves the focus away so that the same button can be
                                      // grabbed again without it. This needs a first control other
                                      // than Button2, as is so for Form8 and Form10.
                                      f->findChild<QPushButton*>(QStringLiteral("Button2"))->setFocus();
                                      unfocusedLook = button->grab().toImage();
                                  } else {
                                      // The name contains a space, the key that would press a
                                      // button if one had the focus.
                                      typeText(focused, QStringLiteral("Joko Susilo"));
                                      typedInto = edit1->text();
                                      stayedOpen = f->isVisible() && f->ModalResult() == pajak::mrNone;
                                  }
                                  f->Close();
                              }}});
        f->ShowModal();
        f->ShowModal();
        // Checked first, with the log as message: if a showing was missed or timed out, the values
        // below were never filled in and their failures would mislead.
        QVERIFY2(script.finished(), qPrintable(script.log.join(" / ")));
        QCOMPARE(focusedFirst, first);
        QCOMPARE(focusedSecond, first);
        // Having an Edit1 is not enough: Form8 has one but starts on Button1, so it belongs to the
        // comparison of images.
        if (edit1 && first == "Edit1") {
            QCOMPARE(typedInto, QStringLiteral("Joko Susilo"));
            QVERIFY(stayedOpen);
        } else {
            QVERIFY(!focusedLook.isNull());
            QVERIFY2(focusedLook != unfocusedLook, "the focused button looks the same as without the focus");
        }
    }
};

// Written out because the windows need a pajak::TApplication, which must exist before any widget.
// Declared before the test object, it is also destroyed after it. The exit code is the value of
// qExec(), zero when no test failed.
int main(int argc, char** argv)
{
    pajak::TApplication app(argc, argv);
    TestEntryDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_entrydialogs.moc"
