#pragma once
// Wrong passwords in a row, per user name, kept in the data location so that a restart of
// Pajak or of check-password starts nobody's count again, and every desk of a server counts
// the same. After three, each further try waits longer (1 s, 2 s, 4 s ... up to 30 s) from the
// last wrong one; the right password clears the count.

#include <QDateTime>
#include <QList>
#include <QString>

namespace pajak::signin {

// Seconds the next try waits after `failures` wrong tries in a row.
int waitAfter(int failures);
// How long one second of a wait lasts, in milliseconds (1000; tests shorten it, and so does
// PAJAK_SECOND_MS for the data tool's tests).
int secondLength();
void setSecondLength(int milliseconds);

struct Tries {
    QString username;
    int count = 0;
    QDateTime last; // UTC, of the last wrong try
};

// The count of `username` (cut to the Username field's width), 0 when none is kept.
// Throws EDBEngineError when the location cannot be read.
Tries triesOf(const QString& alias, const QString& username);
int wrongTries(const QString& alias, const QString& username);
// Milliseconds `username` must still wait before a try is answered.
qint64 waitLeft(const Tries& tries, const QDateTime& now = QDateTime::currentDateTimeUtc());
// One more wrong try of `username`: the count now. Throws EDBEngineError when the location
// cannot be written.
int countWrongTry(const QString& alias, const QString& username);
// The right password: the count goes.
void clearWrongTries(const QString& alias, const QString& username);
// Everyone whose next wrong try waits (three wrong tries or more), by name.
QList<Tries> waiting(const QString& alias);

} // namespace pajak::signin
