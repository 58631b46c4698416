// The tab order of the list windows as their definitions set it: the grid first (it has the
// focus when the window shows), then "&Keluar", and round again. With two widgets a swapped
// order in the definition gives the same cycle at run time, so the definition's own order is
// compared too.

#include "DataLocation.h"
#include "ModalDriver.h"

#include "app/Registry.h"
#include "records/Unit2.h"
#include "records/Unit3.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The window's widgets that take the focus by Tab, in the order Tab visits them.
QStringList tabChain(QWidget* window)
{
    QStringList names;
    QWidget* w = window;
    do {
        w = w->nextInFocusChain();
        if (w != window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) names << w->objectName();
    } while (w != window && names.size() < 50);
    return names;
}

// The <tabstops> of a window definition, in their order.
QStringList declaredTabOrder(const QString& uiFile)
{
    QFile f(uiFile);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<cannot read %1>").arg(uiFile)};
    const QString text = QString::fromUtf8(f.readAll());
    QStringList names;
    static const QRegularExpression tabstop(QStringLiteral("<tabstop>\\s*([^<\\s]+)\\s*</tabstop>"));
    for (auto it = tabstop.globalMatch(text); it.hasNext();) names << it.next().captured(1);
    return names;
}

} // namespace

class TestTabOrder : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { destroyForms(); }

    void listWindows_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("ui");
        QTest::newRow("Form2, the users") << "Form2"
                                          << "src/records/Unit2.ui";
        QTest::newRow("Form3, the taxpayers") << "Form3"
                                              << "src/records/Unit3.ui";
    }

    void listWindows()
    {
        QFETCH(QString, form);
        QFETCH(QString, ui);
        QCOMPARE(declaredTabOrder(QStringLiteral(PAJAK_SOURCE_DIR "/") + ui), QStringList({"DBGrid1", "Button1"}));
        DataLocation location;
        createForms();
        QDialog* window = form == "Form2" ? static_cast<QDialog*>(Form2) : static_cast<QDialog*>(Form3);
        bool acted = false;
        onModalNamed(form, [&](QWidget* w) {
            acted = true;
            QWidget* grid = w->findChild<QWidget*>("DBGrid1");
            QWidget* button = w->findChild<QWidget*>("Button1");
            QVERIFY(grid && button);
            QCOMPARE(tabChain(w), QStringList({"DBGrid1", "Button1"}));
            // On a busy machine the window may be shown before it is active and has the focus.
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTRY_COMPARE(QApplication::focusWidget(), grid);
            QTest::keyClick(grid, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), button);
            QTest::keyClick(button, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), grid);
            QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), button);
            QTest::keyClick(button, Qt::Key_Space); // "&Keluar"
        });
        window->exec();
        QVERIFY(acted);
    }
};

QTEST_MAIN(TestTabOrder)
#include "tst_taborder.moc"
