/*
 * Stores each admin as a setting whose key carries the user name, and derives from those settings
 * what the signed-in clerk may do.
 */
#include "location/Rights.h"

#include "data/Session.h"
#include "location/Settings.h"
#include "location/SignIn.h"

namespace pajak::signin {

namespace {

// One setting per admin: the key holds the name (a Username is 10 characters, a key 20).
const QString kAdminPrefix = QStringLiteral("Admin:");

} // namespace

QStringList admins(const QString& alias)
{
    QStringList out;
    const QMap<QString, QString> all = settings::read(alias);
    // Only the exact value "yes" counts; the key "Admin:BUDI" then yields "BUDI".
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it.key().startsWith(kAdminPrefix) && it.value() == QLatin1String("yes")) out << it.key().mid(kAdminPrefix.size());
    out.sort();
    return out;
}

void setAdmin(const QString& alias, const QString& username, bool admin)
{
    if (admin)
        settings::write(alias, {{kAdminPrefix + username, QStringLiteral("yes")}});
    else
        settings::remove(alias, {kAdminPrefix + username});
}

UserRights userRights(const QString& alias)
{
    UserRights rights;
    // With sign-in off the defaults stand: both rights true, `self` empty.
    if (!required(alias)) return rights;
    rights.self = session::signedInUser();
    // Without a signed-in user both rights become false, and the empty `self` makes mayEdit refuse
    // every row.
    const bool admin = !rights.self.isEmpty() && admins(alias).contains(rights.self);
    rights.addUsers = admin;
    rights.editEveryone = admin;
    return rights;
}

} // namespace pajak::signin
