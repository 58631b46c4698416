#pragma once
// Acts on modal windows from inside their modal wait. Arm before the call that blocks;
// when nothing happens in time every modal window is closed, so a broken test fails
// instead of hanging.

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The test function and data row now running ("" between tests).
inline QByteArray runningTest()
{
    const char* function = QTest::currentTestFunction();
    const char* tag = QTest::currentDataTag();
    return QByteArray(function ? function : "") + '/' + QByteArray(tag ? tag : "");
}

inline void onModal(std::function<void(QWidget*)> act, int timeoutMs = 5000, std::function<bool(QWidget*)> wanted = {})
{
    // The poll belongs to the test that armed it. One left over when that test ended stops
    // without acting, instead of closing the next test's windows when its time is up.
    const QByteArray owner = runningTest();
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act, timeoutMs, wanted, owner] {
        if (runningTest() != owner) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && (!wanted || wanted(modal))) {
            timer->stop();
            timer->deleteLater();
            act(modal);
            // A check that failed inside `act` returned early: close what it left open.
            if (QTest::currentTestFailed() && modal->isVisible()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(0);
            }
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("onModal: the awaited modal window did not appear in time; closing the open ones");
            while (QWidget* w = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->done(0);
                else
                    w->close();
                if (QApplication::activeModalWidget() == w) break;
            }
        }
    });
    timer->start();
}

// Waits for the modal window whose object name is `name`.
inline void onModalNamed(const QString& name, std::function<void(QWidget*)> act, int timeoutMs = 5000)
{
    onModal(std::move(act), timeoutMs, [name](QWidget* w) { return w->objectName() == name; });
}
