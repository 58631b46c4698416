#pragma once
// Acts on modal windows from inside their modal wait. Arm before the call that blocks;
// when nothing happens in time every modal window is closed, so a broken test fails
// instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>
#include <QWidget>
#include <functional>

inline void onModal(std::function<void(QWidget*)> act, int timeoutMs = 5000,
                    std::function<bool(QWidget*)> wanted = {})
{
    // The poll belongs to the test (and data row) that armed it: once that test has ended it
    // stops without acting, instead of closing a window of the next test when it fires.
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    const QByteArray armedIn = QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, timeoutMs, wanted, armedIn] {
        if (QByteArray(QTest::currentTestFunction()) + '/' + QTest::currentDataTag() != armedIn) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && (!wanted || wanted(modal))) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            act(modal);
            // A check that failed inside `act` returned early: close what it left open.
            if (QTest::currentTestFailed() && modal->isVisible()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->done(0);
            }
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            while (QWidget* w = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->done(0);
                else
                    w->close();
                if (QApplication::activeModalWidget() == w)
                    break;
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
