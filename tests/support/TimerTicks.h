#pragma once
// Counts the ticks of the timers in the test's thread. A view on a server looks at its store
// on a timer of its own (its watch); a test that must let it look, while the server is away,
// say, waits until it has looked so many times, not for a time.

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <algorithm>

class TimerTicks : public QObject {
public:
    TimerTicks() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerTicks() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The ticks of the timer that ticked most since this was made.
    int most() const
    {
        int n = 0;
        for (const int ticks : ticks_) n = std::max(n, ticks);
        return n;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer && qobject_cast<QTimer*>(watched)) ++ticks_[watched];
        return false;
    }

private:
    QHash<const QObject*, int> ticks_;
};
