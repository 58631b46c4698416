#pragma once
// Who is at this program: the user signed in through the sign-in dialog, if any. Every store
// this process makes names them in the record history; without a signed-in user it names the
// operating system's login name.

#include <QString>

namespace pajak::session {

// Set once the password matched; an empty name signs out.
void setSignedInUser(const QString& username);
// The signed-in user's Username, or empty when nobody signed in.
QString signedInUser();
// The operating system's login name of this process ("" when it has none).
QString loginName();
// The "who" of this process's stores: the signed-in user, else the login name.
QString who();

} // namespace pajak::session
