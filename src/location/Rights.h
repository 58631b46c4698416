#pragma once
// Who may change the user register while the location asks for sign-in: its admins (named by
// `pajak-data signin admin add USER`, kept in the location's settings so that every desk
// knows the same) add users and change every user's record; everyone else changes only their
// own. With sign-in off nobody is asked, and every clerk may do everything, as designed.

#include <QString>
#include <QStringList>

namespace pajak::signin {

// The user names of the admins, sorted. Throws EDBEngineError when the settings cannot be read.
QStringList admins(const QString& alias);
void setAdmin(const QString& alias, const QString& username, bool admin);

// What the clerk at this program may do in the user register now.
struct UserRights {
    bool addUsers = true;     // "Tambah"
    bool editEveryone = true; // "Edit" on any row; otherwise only on `self`'s
    QString self;             // the signed-in user's Username
    bool mayEdit(const QString& username) const { return editEveryone || (!self.isEmpty() && username == self); }
};
UserRights userRights(const QString& alias);

} // namespace pajak::signin
