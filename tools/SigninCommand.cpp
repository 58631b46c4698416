#include "SigninCommand.h"

#include "Tool.h"

#include "data/Text.h"
#include "location/SignIn.h"

using namespace pajak;

namespace {

const char* const kUsage = "signin on | signin off | signin show";

// Who of the register cannot sign in, one line each kind; nothing when everyone can.
void tellWhoCannot(const signin::Users& users)
{
    if (users.withoutPassword > 0) tool::out(text("Users without a password, who cannot sign in: %1").arg(users.withoutPassword));
    if (users.clearText > 0)
        tool::out(text("Users with a clear-text password of older data, who cannot sign in until it is set anew: %1").arg(users.clearText));
}

} // namespace

int signinCommand(const QString& alias, const QStringList& args)
{
    const QString sub = args.value(0);
    if (args.size() != 1 || (sub != QLatin1String("on") && sub != QLatin1String("off") && sub != QLatin1String("show")))
        return tool::usage(text("signin needs on, off or show"), kUsage);
    if (sub == QLatin1String("show")) {
        // Reads only: neither the settings nor the register are written.
        tool::out(signin::required(alias) ? text("Sign-in: on") : text("Sign-in: off"));
        const signin::Users users = signin::users(alias);
        tool::out(text("Users: %1, who can sign in: %2").arg(users.total).arg(users.hashed));
        tellWhoCannot(users);
        return tool::kOk;
    }
    if (sub == QLatin1String("off")) {
        signin::setRequired(alias, false);
        tool::out(text("Sign-in is off: the program starts without asking who is at the desk"));
        return tool::kOk;
    }
    // Nobody could open the program again: refused until one user has a password.
    const signin::Users users = signin::users(alias);
    if (users.hashed == 0) {
        tool::fail(text("signin on: refused: no user in tUser has a password (users: %1); give one a password first "
                        "in Pengolahan Data User")
                       .arg(users.total));
        tellWhoCannot(users);
        return tool::kDataError;
    }
    signin::setRequired(alias, true);
    tool::out(text("Sign-in is on: the program asks for a user name and password before its main window"));
    tellWhoCannot(users);
    return tool::kOk;
}
