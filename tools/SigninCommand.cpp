/*
 * Turns the sign-in requirement on and off, shows its state, and names or removes admins. The rule
 * it keeps is that sign-in is on only while at least one admin has a password that can sign in.
 * That is tested at the two places that could break it, turning sign-in on and removing an admin,
 * both through adminsWhoCanSignIn, which looks up each admin's stored password. Each setter is
 * called after its tests, so a refused command changes nothing. Nothing is kept here between
 * calls: the state is read anew through the alias.
 */
#include "SigninCommand.h"

#include "Tool.h"

#include "data/Text.h"
#include "data/Upkeep.h"
#include "location/Rights.h"
#include "location/SignIn.h"
#include "location/WrongTries.h"

#include <cstring>

using namespace pajak;

namespace {

const char* const kUsage = "signin on | signin off | signin show | signin admin add USER | signin admin remove USER";

// Who of the register cannot sign in, one line each kind; nothing when everyone can.
void tellWhoCannot(const signin::Users& users)
{
    if (users.withoutPassword > 0) tool::out(text("Users without a password, who cannot sign in: %1").arg(users.withoutPassword));
    if (users.clearText > 0)
        tool::out(text("Users with a clear-text password of older data, who cannot sign in until it is set anew: %1").arg(users.clearText));
}

// Whether `username` is in the register, and with a password that can sign in.
struct InRegister {
    // Set only from the callback in lookUp, so it stays false when no record is handed over.
    bool found = false;
    bool canSignIn = false;
};
// The callback fills the local result by reference, and a record without a password still counts
// as found.
InRegister lookUp(const QString& alias, const QString& username)
{
    InRegister found;
    upkeep::open(alias)->storedPassword(username, [&](const char* bytes, std::size_t size) {
        found.found = true;
        // Null and length are tested before the comparison, which reads seven bytes, the length of
        // "$argon2". A value starting "$argon2id$" passes; a three-letter clear text fails on its
        // size.
        found.canSignIn = bytes && size >= 7 && std::memcmp(bytes, "$argon2", 7) == 0;
    });
    return found;
}

// The admins who can sign in: while sign-in is on, one of them must stay.
int adminsWhoCanSignIn(const QString& alias, const QStringList& admins)
{
    // An admin whose name has no record in the register adds nothing to the count.
    int n = 0;
    for (const QString& admin : admins) n += lookUp(alias, admin).canSignIn ? 1 : 0;
    return n;
}

int adminCommand(const QString& alias, const QStringList& args)
{
    // value() gives an empty string for a missing argument, so both can be read before the size is
    // tested.
    const QString sub = args.value(0), user = args.value(1);
    if (args.size() != 2 || (sub != QLatin1String("add") && sub != QLatin1String("remove")) || user.isEmpty())
        return tool::usage(text("signin admin needs add USER or remove USER"), kUsage);
    const QStringList admins = signin::admins(alias);
    if (sub == QLatin1String("add")) {
        const InRegister found = lookUp(alias, user);
        if (!found.found) return tool::fail(text("signin admin add: refused: there is no user %1 in tUser").arg(user));
        signin::setAdmin(alias, user, true);
        tool::out(text("%1 is an admin: adds users and changes every user's record in Pengolahan Data User").arg(user));
        // An admin without a usable password is accepted with this notice, but does not count
        // towards the one admin that sign-in needs.
        if (!found.canSignIn) tool::out(text("%1 cannot sign in until given a password in Pengolahan Data User").arg(user));
        return tool::kOk;
    }
    // The comparison is case-sensitive, so the name must be written as signin::admins lists it.
    if (!admins.contains(user)) return tool::fail(text("signin admin remove: %1 is not an admin").arg(user));
    QStringList rest = admins;
    rest.removeAll(user);
    // Counts the admins who would be left, not the present ones. With one admin who has a password
    // and one who has none, removing the first leaves a count of 0 and is refused while sign-in is
    // on; with sign-in off, even the last admin can go.
    if (signin::required(alias) && adminsWhoCanSignIn(alias, rest) == 0)
        return tool::fail(text("signin admin remove: refused: %1 is the last admin with a password while sign-in is on; "
                               "name another first, or turn sign-in off")
                              .arg(user));
    signin::setAdmin(alias, user, false);
    tool::out(text("%1 is no longer an admin").arg(user));
    return tool::kOk;
}

} // namespace

int signinCommand(const QString& alias, const QStringList& args)
{
    const QString sub = args.value(0);
    // Handled before the size test below, which lets through a single word only. mid(1) drops the
    // word admin, so adminCommand finds add or remove first and the user second.
    if (sub == QLatin1String("admin")) return adminCommand(alias, args.mid(1));
    if (args.size() != 1 || (sub != QLatin1String("on") && sub != QLatin1String("off") && sub != QLatin1String("show")))
        return tool::usage(text("signin needs on, off, show or admin"), kUsage);
    if (sub == QLatin1String("show")) {
        // Reads only: neither the settings nor the register are written.
        tool::out(signin::required(alias) ? text("Sign-in: on") : text("Sign-in: off"));
        const signin::Users users = signin::users(alias);
        tool::out(text("Users: %1, who can sign in: %2").arg(users.total).arg(users.hashed));
        tellWhoCannot(users);
        const QStringList admins = signin::admins(alias);
        tool::out(text("Admins: %1").arg(admins.isEmpty() ? text("none") : admins.join(QStringLiteral(", "))));
        QStringList waiting;
        for (const signin::Tries& t : signin::waiting(alias)) waiting << QStringLiteral("%1 (%2)").arg(t.username).arg(t.count);
        if (!waiting.isEmpty()) tool::out(text("Waiting after wrong tries: %1").arg(waiting.join(QStringLiteral(", "))));
        return tool::kOk;
    }
    // Needs no test of users or admins, since the rule about them holds only while sign-in is on.
    if (sub == QLatin1String("off")) {
        signin::setRequired(alias, false);
        tool::out(text("Sign-in is off: the program starts without asking who is at the desk"));
        return tool::kOk;
    }
    // Nobody could open the program again, or nobody could keep the users: refused until one
    // user has a password, and one admin.
    const signin::Users users = signin::users(alias);
    // Tested ahead of the admins so that a register without any usable password gets its own
    // message, with the number of users.
    if (users.hashed == 0) {
        tool::fail(text("signin on: refused: no user in tUser has a password (users: %1); give one a password first "
                        "in Pengolahan Data User")
                       .arg(users.total));
        tellWhoCannot(users);
        // The same status tool::fail returns, given by hand because more lines follow that call.
        return tool::kDataError;
    }
    // Users with passwords are not enough: if three can sign in but the only admin cannot, the
    // count is 0 and sign-in stays as it was.
    if (adminsWhoCanSignIn(alias, signin::admins(alias)) == 0)
        return tool::fail(text("signin on: refused: no admin with a password, who could keep the users once sign-in is on; "
                               "name one first: pajak-data signin admin add USER"));
    signin::setRequired(alias, true);
    tool::out(text("Sign-in is on: the program asks for a user name and password before its main window"));
    // Users who cannot sign in do not stop the change; they are only reported once it is made.
    tellWhoCannot(users);
    return tool::kOk;
}
