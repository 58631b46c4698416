// Where each window opens on the screen it is shown on: its designed place wherever that
// fits the screen's available area, otherwise moved the least distance that brings it wholly
// onto it, its size as designed. Registered once per screen (tests/app/CMakeLists.txt): the
// offscreen platform's screen at 1600 x 1200, at a laptop's 1366 x 768, at 1024 x 768, and
// 1920 x 1200 at a display scale of 150% (1280 x 800 in the windows' own pixels).

#include "DataLocation.h"

#include "app/Registry.h"
#include "app/Unit1.h"
#include "app/Unit10.h"
#include "forms/Form.h"
#include "records/Unit2.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "records/Unit5.h"
#include "records/Unit6.h"
#include "records/Unit7.h"
#include "records/Unit8.h"
#include "records/Unit9.h"
#include "report/Unit11.h"

#include <QScreen>
#include <QTest>

namespace {

QList<QWidget*> registry() { return {Form1, Form2, Form3, Form4, Form5, Form6, Form7, Form8, Form9, Form10, Form11}; }

QString screenName()
{
    const QSize s = QGuiApplication::primaryScreen()->availableGeometry().size();
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

} // namespace

class TstPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QStringList known{"1600x1200", "1366x768", "1024x768", "1280x800"};
        QVERIFY2(known.contains(screenName()), qPrintable(screenName()));
    }

    // The designed outer rectangles, and where each window stands on the smaller screens
    // (worked out by hand: only the far edges cross, so each moves up, or left, by as much as
    // it stood over).
    void opensOnScreen_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<QPoint>("at1366x768");
        QTest::addColumn<QPoint>("at1024x768");
        QTest::addColumn<QPoint>("at1280x800");
        QTest::newRow("Form1") << 1 << QRect(445, 452, 427, 350) << QPoint(445, 418) << QPoint(445, 418) << QPoint(445, 450);
        QTest::newRow("Form2") << 2 << QRect(475, 564, 299, 305) << QPoint(475, 463) << QPoint(475, 463) << QPoint(475, 495);
        QTest::newRow("Form3") << 3 << QRect(346, 598, 322, 307) << QPoint(346, 461) << QPoint(346, 461) << QPoint(346, 493);
        QTest::newRow("Form4") << 4 << QRect(493, 185, 427, 268) << QPoint(493, 185) << QPoint(493, 185) << QPoint(493, 185);
        QTest::newRow("Form5") << 5 << QRect(566, 543, 468, 273) << QPoint(566, 495) << QPoint(556, 495) << QPoint(566, 527);
        QTest::newRow("Form6") << 6 << QRect(697, 527, 322, 255) << QPoint(697, 513) << QPoint(697, 513) << QPoint(697, 527);
        QTest::newRow("Form7") << 7 << QRect(255, 421, 322, 255) << QPoint(255, 421) << QPoint(255, 421) << QPoint(255, 421);
        QTest::newRow("Form8") << 8 << QRect(436, 510, 397, 285) << QPoint(436, 483) << QPoint(436, 483) << QPoint(436, 510);
        QTest::newRow("Form9") << 9 << QRect(292, 619, 404, 270) << QPoint(292, 498) << QPoint(292, 498) << QPoint(292, 530);
        QTest::newRow("Form10") << 10 << QRect(594, 317, 344, 169) << QPoint(594, 317) << QPoint(594, 317) << QPoint(594, 317);
        QTest::newRow("Form11") << 11 << QRect(122, 124, 901, 480) << QPoint(122, 124) << QPoint(122, 124) << QPoint(122, 124);
    }

    void opensOnScreen()
    {
        QFETCH(int, form);
        QFETCH(QRect, designed);
        QFETCH(QPoint, at1366x768);
        QFETCH(QPoint, at1024x768);
        QFETCH(QPoint, at1280x800);
        const QString screen = screenName();
        const QPoint expected = screen == QLatin1String("1366x768")   ? at1366x768
                                : screen == QLatin1String("1024x768") ? at1024x768
                                : screen == QLatin1String("1280x800") ? at1280x800
                                                                      : designed.topLeft();
        DataLocation location;
        createForms();
        QWidget* window = registry().at(form - 1);
        // Twice: every showing starts from the design again, wherever the last one ended.
        for (int showing = 0; showing < 2; ++showing) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_COMPARE(window->frameGeometry(), QRect(expected, designed.size()));
            QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
            window->move(window->pos() + QPoint(-200, 300)); // the operator drags it off
            window->hide();
        }
        destroyForms();
    }

    // The rule itself where no designed window reaches: a screen that does not start at 0, 0
    // (a second screen), and a window larger than the screen.
    void placeOnScreen_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("fits") << QRect(10, 10, 100, 100) << QRect(0, 0, 200, 200) << QPoint(10, 10);
        QTest::newRow("over the bottom right") << QRect(150, 180, 100, 100) << QRect(0, 0, 200, 200) << QPoint(100, 100);
        QTest::newRow("over the top left") << QRect(-30, -5, 100, 100) << QRect(0, 0, 200, 200) << QPoint(0, 0);
        QTest::newRow("second screen, under a panel") << QRect(1500, 10, 300, 100) << QRect(1366, 24, 1024, 744) << QPoint(1500, 24);
        QTest::newRow("larger than the screen") << QRect(50, 50, 900, 480) << QRect(0, 0, 800, 400) << QPoint(0, 0);
    }

    void placeOnScreen()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, available);
        QFETCH(QPoint, at);
        QCOMPARE(pajak::placeOnScreen(frame, available), at);
    }
};

QTEST_MAIN(TstPlacement)
#include "tst_placement.moc"
