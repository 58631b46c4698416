#include "data/Session.h"

#include <QMutex>
#include <QMutexLocker>

#include <pwd.h>
#include <unistd.h>

namespace pajak::session {
namespace {
// Read by store threads, set by the window's thread.
QMutex mutex;
QString signedIn;
} // namespace

void setSignedInUser(const QString& username)
{
    QMutexLocker lock(&mutex);
    signedIn = username;
}

QString signedInUser()
{
    QMutexLocker lock(&mutex);
    return signedIn;
}

QString loginName()
{
    // The password database, not $USER: the environment is the caller's to change. Looked up
    // once: every store asks, and the name of a running process does not change.
    static const QString name = [] {
        const passwd* entry = getpwuid(geteuid());
        return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
    }();
    return name;
}

QString who()
{
    const QString user = signedInUser();
    return user.isEmpty() ? loginName() : user;
}

} // namespace pajak::session
