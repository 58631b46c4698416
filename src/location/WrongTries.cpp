/*
 * Keeps the count of wrong sign-in tries per user name as text in the location's settings, and
 * turns a count and its time into a remaining wait. Reading goes through the settings map and is
 * parsed here; counting and clearing go through upkeep under the same key. The length of a second
 * is shared by the whole process.
 */
#include "location/WrongTries.h"

#include "data/Field.h"
#include "data/Schema.h"
#include "data/Upkeep.h"
#include "location/Settings.h"

#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <atomic>

namespace pajak::signin {

namespace {

constexpr int kFreeTries = 3;
constexpr int kLongestWait = 30;
const QString kPrefix = QStringLiteral("Tries:");

// Unset, unreadable, zero or negative values of the variable all fall back to 1000.
std::atomic<int> second{[] {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("PAJAK_SECOND_MS", &ok);
    return ok && ms > 0 ? ms : 1000;
}()};

// Cutting to the field's width makes a longer typed name share the count of the name it is cut to.
QString keyOf(const QString& username)
{
    for (const schema::FieldDef& f : schema::users().fields)
        if (f.name == QLatin1String("Username")) return kPrefix + TField::cutText(username, f.width);
    return kPrefix + username;
}

// "COUNT TIME": the count and the UTC time of the last wrong try.
Tries parsed(const QString& username, const QString& value)
{
    Tries t;
    t.username = username;
    const QStringList parts = value.split(QLatin1Char(' '));
    t.count = std::max(0, parts.value(0).toInt());
    t.last = QDateTime::fromString(parts.value(1), Qt::ISODateWithMs);
    // Relabels the clock time as UTC without shifting it; text without a zone would otherwise
    // count as local time.
    if (t.last.isValid()) t.last.setTimeZone(QTimeZone::utc());
    return t;
}

} // namespace

int waitAfter(int failures)
{
    if (failures < kFreeTries) return 0;
    const int doublings = failures - kFreeTries;
    // 3 failures give 1 << 0 = 1 s, 7 give 16 s, and 8 give 30 s. Testing the doublings first also
    // keeps a large count from overflowing the shift.
    return doublings >= 5 ? kLongestWait : std::min(kLongestWait, 1 << doublings);
}

int secondLength() { return second.load(); }
void setSecondLength(int milliseconds) { second = std::max(1, milliseconds); }

Tries triesOf(const QString& alias, const QString& username)
{
    const QMap<QString, QString> all = settings::read(alias);
    const QString key = keyOf(username);
    return parsed(key.mid(kPrefix.size()), all.value(key));
}

int wrongTries(const QString& alias, const QString& username) { return triesOf(alias, username).count; }

qint64 waitLeft(const Tries& tries, const QDateTime& now)
{
    if (tries.count < kFreeTries || !tries.last.isValid()) return 0;
    const qint64 wait = qint64(waitAfter(tries.count)) * secondLength();
    // A last try that lies in the future, after the clock was set back, counts as just made, so
    // the wait never exceeds its full length. With 5 tries and 1500 ms gone, 4000 - 1500 = 2500 ms
    // remain.
    const qint64 since = std::max<qint64>(0, tries.last.msecsTo(now));
    return std::max<qint64>(0, wait - since);
}

int countWrongTry(const QString& alias, const QString& username) { return upkeep::open(alias)->signInTried(keyOf(username), false); }

void clearWrongTries(const QString& alias, const QString& username)
{
    // Nothing is written where nothing was counted: a right password is the usual answer.
    if (triesOf(alias, username).count > 0) upkeep::open(alias)->signInTried(keyOf(username), true);
}

QList<Tries> waiting(const QString& alias)
{
    QList<Tries> out;
    const QMap<QString, QString> all = settings::read(alias);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // The same map holds the location's other settings. QMap iterates in key order, which
        // gives the result its order by name.
        if (!it.key().startsWith(kPrefix)) continue;
        const Tries t = parsed(it.key().mid(kPrefix.size()), it.value());
        if (t.count >= kFreeTries) out << t;
    }
    return out;
}

} // namespace pajak::signin
