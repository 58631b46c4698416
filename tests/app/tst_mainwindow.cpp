// The main window's menu and the ways out of the program, each with a real event loop.

#include "DataLocation.h"
#include "ModalDriver.h"

#include "app/Registry.h"
#include "app/Unit1.h"
#include "app/Unit10.h"
#include "forms/Application.h"
#include "records/Unit2.h"

#include <QMenuBar>
#include <QTest>

// Drives Form1 and its menu through triggered actions, sent keys and clicks, and reads the results
// from window visibility, modal state and the event loop's exit status. init() and cleanup() run
// around each test and each data row, so every row starts with newly created forms. A modal window
// holds the call that opened it, so the tests arm onModal() or onModalNamed() first and trigger
// afterwards; the callback then runs inside the modal wait and ends it. Tests about the program's
// end go through runLoop(), the others call the forms directly.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<DataLocation> location_;

    // Runs the event loop with the main window shown; `act` runs once the loop is going.
    // Returns the loop's exit status, or -1 when the program did not end by itself.
    static int runLoop(std::function<void()> act)
    {
        Form1->show();
        // The zero timer fires only once exec() is processing events, so `act` may itself open
        // modal windows or end the program as a user's click would.
        QTimer::singleShot(0, act);
        // Tells the guard's exit apart from the program's own: it turns false only when the 8
        // seconds run out. It is declared before the guard because the timeout handler writes to
        // it by reference.
        bool ended = true;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&ended] {
            ended = false;
            // exit() ends nested event loops as well, so a modal window left open inside `act`
            // cannot hang the run.
            QCoreApplication::exit(-1);
        });
        guard.start(8000);
        const int status = QApplication::exec();
        return ended ? status : -1;
    }

private slots:
    void init()
    {
        // The location is set up before the forms are made and, in cleanup(), dropped after they
        // are destroyed, so no form outlives it.
        location_ = std::make_unique<DataLocation>();
        createForms();
    }

    void cleanup()
    {
        destroyForms();
        location_.reset();
    }

    void menuBar()
    {
        struct Menu {
            QString name, title;
            QList<QPair<QString, QString>> items;
        };
        // Order counts here: menus and items are compared by position, by object name as well as
        // by caption. The tests below look actions up by these same object names, "idak1"
        // included.
        const QList<Menu> expected = {
            {"DataMaster1", "Data Master", {{"DataUser1", "Data User"}, {"DataWajibPajak1", "Data Wajib Pajak"}}},
            {"PengolahanData1",
             "Pengolahan Data",
             {{"PengolahanDataUser1", "Pengolahan Data User"}, {"PengolahanDataWajibPajak1", "Pengolahan Data Wajib Pajak"}}},
            {"Laporan1",
             "Laporan",
             {{"LaporanTambahWajibPajak1", "Laporan Tambah Wajib Pajak"}, {"LaporanEditWajibPajak1", "Laporan Edit Wajib Pajak"}}},
            {"Keluar1", "Keluar", {{"Ya1", "Ya"}, {"idak1", "Tidak"}}},
        };
        const auto menus = Form1->MainMenu1->actions();
        // A failed QCOMPARE returns from the test, so expected[m] below is never indexed past its
        // end; the item count inside the loop guards items[i] in the same way.
        QCOMPARE(menus.size(), expected.size());
        for (int m = 0; m < menus.size(); ++m) {
            QMenu* menu = menus[m]->menu();
            QVERIFY(menu);
            QCOMPARE(menu->objectName(), expected[m].name);
            QCOMPARE(menu->title(), expected[m].title);
            const auto items = menu->actions();
            QCOMPARE(items.size(), expected[m].items.size());
            for (int i = 0; i < items.size(); ++i) {
                QCOMPARE(items[i]->objectName(), expected[m].items[i].first);
                QCOMPARE(items[i]->text(), expected[m].items[i].second);
            }
        }
    }

    void menuItemShowsItsWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::newRow("Data User") << "DataUser1"
                                   << "Form2";
        QTest::newRow("Data Wajib Pajak") << "DataWajibPajak1"
                                          << "Form3";
        QTest::newRow("Pengolahan Data User") << "PengolahanDataUser1"
                                              << "Form4";
        QTest::newRow("Pengolahan Data Wajib Pajak") << "PengolahanDataWajibPajak1"
                                                     << "Form5";
        QTest::newRow("Laporan Tambah Wajib Pajak") << "LaporanTambahWajibPajak1"
                                                    << "Form11";
        QTest::newRow("Keluar, Ya") << "Ya1"
                                    << "Form10";
    }

    // Triggers the action directly, without the menu being opened. The modal callback notes the
    // window's object name and rejects it, which lets trigger() return; the checks after it then
    // see that no modal window is left and the main window is still there.
    void menuItemShowsItsWindow()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        auto* action = Form1->findChild<QAction*>(item);
        QVERIFY(action);
        QString shown;
        // Has to be armed before trigger(), which does not return while the window is modal.
        onModal([&shown](QWidget* w) {
            shown = w->objectName();
            static_cast<QDialog*>(w)->reject();
        });
        Form1->show();
        action->trigger();
        QCOMPARE(shown, window);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(Form1->isVisible());
    }

    // Keys go where the keyboard sends them: an open menu, else the focused widget.
    static void typeKeys(const QList<Qt::Key>& keys)
    {
        // The target is looked up again for every key, since the key before may have opened or
        // closed a menu. After F10, for instance, Down goes to the focused widget, and the Return
        // that follows goes to the popup which Down opened.
        for (Qt::Key key : keys) {
            QWidget* target = QApplication::activePopupWidget();
            if (!target) target = QApplication::focusWidget();
            QTest::keyClick(target ? target : Form1, key);
        }
    }

    void keysReachEveryMenuItem_data()
    {
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<QString>("window");
        QTest::newRow("F10, Down, Enter") << QList<Qt::Key>{Qt::Key_F10, Qt::Key_Down, Qt::Key_Return} << "Form2";
        QTest::newRow("Alt, Down, Down, Enter") << QList<Qt::Key>{Qt::Key_Alt, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "Form3";
        // F10 stands on "Data Master", Right moves to "Pengolahan Data", the first Down opens that
        // menu on its first item, the second Down moves to "Pengolahan Data Wajib Pajak", and
        // Return picks it: Form5.
        QTest::newRow("F10, Right, Down, Down, Enter")
            << QList<Qt::Key>{Qt::Key_F10, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "Form5";
        QTest::newRow("Alt, Right x3, Down, Enter")
            << QList<Qt::Key>{Qt::Key_Alt, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return} << "Form10";
        // Esc leaves the bar; the next F10 enters it afresh instead of leaving it.
        QTest::newRow("F10, Esc, F10, Down, Enter")
            << QList<Qt::Key>{Qt::Key_F10, Qt::Key_Escape, Qt::Key_F10, Qt::Key_Down, Qt::Key_Return} << "Form2";
    }

    void keysReachEveryMenuItem()
    {
        QFETCH(QList<Qt::Key>, keys);
        QFETCH(QString, window);
        Form1->show();
        // focusWidget() is null while none of the program's windows is active, and typeKeys()
        // takes its target from it, so the window must be active before the first key.
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QString shown;
        onModal([&shown](QWidget* w) {
            shown = w->objectName();
            static_cast<QDialog*>(w)->reject();
        });
        typeKeys(keys);
        // Keeps processing events until the callback has filled `shown`, so a window that opens
        // only after typeKeys() has returned is caught too.
        QTRY_COMPARE(shown, window);
        QVERIFY(!QApplication::activePopupWidget());
    }

    void escLeavesTheMenuBar()
    {
        Form1->show();
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        typeKeys({Qt::Key_F10});
        QVERIFY(Form1->MainMenu1->hasFocus());
        QCOMPARE(Form1->MainMenu1->activeAction(), Form1->DataMaster1->menuAction());
        typeKeys({Qt::Key_Down});
        QCOMPARE(QApplication::activePopupWidget(), Form1->DataMaster1);
        // Two presses, because one closes the open menu and the other takes the bar out of its
        // keyboard mode.
        typeKeys({Qt::Key_Escape, Qt::Key_Escape});
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!Form1->MainMenu1->activeAction());
        // Left, the bar takes no more arrows.
        typeKeys({Qt::Key_Down});
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!Form1->MainMenu1->activeAction());
        // The captions stay as designed, without accelerator letters.
        for (QAction* menu : Form1->MainMenu1->actions()) QVERIFY(!menu->text().contains(QLatin1Char('&')));
    }

    // The title the bar's keyboard mode stands on is drawn highlighted, and only that one:
    // the first after F10 or Alt, the next after Right.
    void keyboardModeShowsItsTitle_data()
    {
        QTest::addColumn<QList<Qt::Key>>("keys");
        QTest::addColumn<int>("highlighted");
        QTest::newRow("nothing pressed") << QList<Qt::Key>{} << -1;
        QTest::newRow("F10") << QList<Qt::Key>{Qt::Key_F10} << 0;
        QTest::newRow("Alt") << QList<Qt::Key>{Qt::Key_Alt} << 0;
        QTest::newRow("F10, Right") << QList<Qt::Key>{Qt::Key_F10, Qt::Key_Right} << 1;
        // Left from the first title wraps round to the last of the four, index 3.
        QTest::newRow("Alt, Left") << QList<Qt::Key>{Qt::Key_Alt, Qt::Key_Left} << 3;
        QTest::newRow("F10, Esc") << QList<Qt::Key>{Qt::Key_F10, Qt::Key_Escape} << -1;
    }

    // Judges the highlight by what is painted, not by the bar's state: it grabs the bar as an
    // image and counts, title by title, the points that have exactly the palette's highlight
    // colour. A `highlighted` of -1 matches no index, so every title must then have none.
    void keyboardModeShowsItsTitle()
    {
        QFETCH(QList<Qt::Key>, keys);
        QFETCH(int, highlighted);
        Form1->show();
        QApplication::setActiveWindow(Form1);
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        typeKeys(keys);
        QMenuBar* bar = Form1->MainMenu1;
        const QImage image = bar->grab().toImage();
        const QColor highlight = bar->palette().color(QPalette::Highlight);
        const QList<QAction*> menus = bar->actions();
        for (int i = 0; i < menus.size(); ++i) {
            const QRect title = bar->actionGeometry(menus[i]);
            int lit = 0;
            // QRect's bottom() and right() are inclusive, so the loops visit width times height
            // points, the total the threshold below is taken from.
            for (int y = title.top(); y <= title.bottom(); ++y)
                for (int x = title.left(); x <= title.right(); ++x)
                    if (image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio()) == highlight) ++lit;
            // Lit: most of the title's box is in the highlight colour; else none of it.
            if (i == highlighted)
                QVERIFY2(lit > title.width() * title.height() / 3, qPrintable(menus[i]->text()));
            else
                QVERIFY2(lit == 0, qPrintable(menus[i]->text()));
        }
        // Takes the bar out of its keyboard mode before cleanup() destroys the forms.
        typeKeys({Qt::Key_Escape});
    }

    void itemsWithoutActionChangeNothing_data()
    {
        // Of the eight items in menuBar()'s list, these are the two that
        // menuItemShowsItsWindow_data() leaves out.
        QTest::addColumn<QString>("item");
        QTest::newRow("Laporan Edit Wajib Pajak") << "LaporanEditWajibPajak1";
        QTest::newRow("Keluar, Tidak") << "idak1";
    }

    void itemsWithoutActionChangeNothing()
    {
        QFETCH(QString, item);
        Form1->show();
        Form1->findChild<QAction*>(item)->trigger();
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(Form1->isVisible());
    }

    void yaEndsTheProgramWhileTheConfirmationIsModal_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter on the focused Ya") << int(Qt::Key_Return);
        QTest::newRow("Space on the focused Ya") << int(Qt::Key_Space);
        // Zero stands for no key and selects the mouse click in the test.
        QTest::newRow("mouse on Ya") << 0;
    }

    // Two event loops are nested here: runLoop()'s exec(), and inside it the modal wait that Ya1
    // starts. Pressing Ya has to end both; if the outer one went on, the guard would make the
    // status -1 instead of 0.
    void yaEndsTheProgramWhileTheConfirmationIsModal()
    {
        QFETCH(int, key);
        bool focusOnYa = false;
        const int status = runLoop([&] {
            onModalNamed("Form10", [&](QWidget*) {
                // Recorded before the press and checked after the loop, because a failing QVERIFY
                // in here would return from the callback only, leaving the confirmation open.
                focusOnYa = QApplication::focusWidget() == Form10->Button1;
                if (key)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
                else
                    QTest::mouseClick(Form10->Button1, Qt::LeftButton);
            });
            Form1->Ya1->trigger();
        });
        QCOMPARE(status, 0);
        QVERIFY(focusOnYa);
        // The program's end, not a choice in the dialog, finishes the modal wait, and the result
        // reads mrCancel, the same value that Tidak and the close box give in the next test.
        QCOMPARE(Form10->ModalResult(), int(pajak::mrCancel));
    }

    void tidakAndCloseBoxReturnToTheMainWindow_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Tidak") << false;
        QTest::newRow("close box") << true;
    }

    void tidakAndCloseBoxReturnToTheMainWindow()
    {
        QFETCH(bool, closeBox);
        bool mainStillRunning = false;
        const int status = runLoop([&] {
            onModalNamed("Form10", [&](QWidget*) {
                if (closeBox)
                    Form10->close();
                else
                    QTest::mouseClick(Form10->Button2, Qt::LeftButton);
            });
            Form1->Ya1->trigger();
            // Reached only after the confirmation has closed, since trigger() blocks until then.
            mainStillRunning = Form1->isVisible() && !Form10->isVisible() && !QApplication::activeModalWidget();
            // The program keeps running until the main window is closed.
            QTimer::singleShot(50, [] { Form1->close(); });
        });
        QVERIFY(mainStillRunning);
        QCOMPARE(Form10->ModalResult(), int(pajak::mrCancel));
        QCOMPARE(status, 0);
    }

    // Arms a poll for a window that is expected not to come. Should the confirmation appear, the
    // callback notes it and rejects it, so the test fails on the flag instead of waiting in the
    // dialog.
    void closingTheMainWindowEndsAtOnce()
    {
        bool confirmationShown = false;
        onModalNamed(
            "Form10",
            [&](QWidget* w) {
                confirmationShown = true;
                static_cast<QDialog*>(w)->reject();
            },
            500);
        const int status = runLoop([] { Form1->close(); });
        QCOMPARE(status, 0);
        QVERIFY(!confirmationShown);
    }

    // Three levels deep: Form2 is modal, a click in it raises the error, and the error box is
    // modal over Form2. The outer callback acts on Form2, the inner one on the box.
    void commandErrorIsShownAndTheProgramGoesOn()
    {
        // A handler that raises: the error box shows the text, then the loop goes on.
        QString shownText;
        // Form2 owns the button, which goes when cleanup() destroys the forms.
        auto* button = new pajak::TButton(Form2);
        connect(button, &QPushButton::clicked, [] { throw pajak::EDBEngineError(QStringLiteral("disk full")); });
        onModal([&](QWidget* w) {
            // Armed before the click, because the click does not return while the box is open.
            // Form2 is itself a modal window at this point, so the filter passes over it and waits
            // for another one.
            onModal(
                [&](QWidget* box) {
                    // "qt_msgbox_label" is the object name Qt gives the text label inside a
                    // QMessageBox.
                    shownText = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
                    QCOMPARE(box->windowTitle(), pajak::TApplication::instance()->Title());
                    static_cast<QDialog*>(box)->accept();
                },
                3000, [w](QWidget* m) { return m != w; });
            QTest::mouseClick(button, Qt::LeftButton);
            // With the box accepted the click has returned, and Form2 must have survived the
            // error; rejecting it then lets ShowModal() below return.
            QVERIFY(w->isVisible());
            static_cast<QDialog*>(w)->reject();
        });
        Form2->ShowModal();
        QCOMPARE(shownText, QStringLiteral("disk full"));
    }
};

// Written out because QTEST_MAIN would create a plain QApplication, while the error test reads the
// box's title from pajak::TApplication. `app` is declared first so that it outlives the test
// object; qExec() returns the number of failures, so the exit code is 0 only when all pass.
int main(int argc, char** argv)
{
    pajak::TApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
