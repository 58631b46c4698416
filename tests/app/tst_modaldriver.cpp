// The tests' modal driver: a poll armed in one test (a data row) that found no window stops
// with it and never closes a window of the next one.

#include "ModalDriver.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

class TestModalDriver : public QObject {
    Q_OBJECT
private slots:
    void nextTestKeepsItsWindow_data()
    {
        QTest::addColumn<bool>("pollLeftOver"); // the row before left a poll armed
        QTest::newRow("first") << false;
        QTest::newRow("after a row that left a poll") << true;
    }

    // Each row shows a window for longer than a poll left over by the row before waits, and
    // then leaves such a poll itself, for a window that never comes, with a short timeout:
    // only the row's own poll closes its window.
    void nextTestKeepsItsWindow()
    {
        QFETCH(bool, pollLeftOver);
        QCOMPARE(leftOver_ && leftOver_->isActive(), pollLeftOver);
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
        const QList<QTimer*> before = qApp->findChildren<QTimer*>();
        onModalNamed(
            "NoSuchWindow", [](QWidget*) {}, 50);
        for (QTimer* timer : qApp->findChildren<QTimer*>())
            if (!before.contains(timer)) leftOver_ = timer;
        QVERIFY(leftOver_);
    }

private:
    QPointer<QTimer> leftOver_; // the poll the last row left armed
};

QTEST_MAIN(TestModalDriver)
#include "tst_modaldriver.moc"
