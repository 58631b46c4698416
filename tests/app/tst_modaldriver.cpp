// The tests' modal driver: a poll armed in one test that found no window stops with its test
// and never closes a window of the next one.

#include "ModalDriver.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTest>

class TestModalDriver : public QObject {
    Q_OBJECT
private slots:
    // Arms a poll for a window that never comes, with a short timeout, and ends.
    void armedWithoutWindow()
    {
        onModalNamed(
            "NoSuchWindow", [](QWidget*) {}, 50);
    }

    // Shows a window for longer than that timeout: only this test's own poll closes it.
    void nextTestKeepsItsWindow()
    {
        QDialog dialog;
        dialog.setObjectName("Dialog");
        QElapsedTimer shown;
        bool acted = false;
        onModal(
            [&](QWidget* w) {
                acted = true;
                static_cast<QDialog*>(w)->done(7);
            },
            5000, [&](QWidget*) { return shown.isValid() && shown.elapsed() > 300; });
        QTimer::singleShot(0, [&] { shown.start(); });
        QCOMPARE(dialog.exec(), 7);
        QVERIFY(acted);
    }
};

QTEST_MAIN(TestModalDriver)
#include "tst_modaldriver.moc"
