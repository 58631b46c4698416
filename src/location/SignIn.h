#pragma once
// Sign-in against the user register: whether a data location asks for it (a setting of the
// location, so that every desk on it asks the same), what its users' passwords are like, and
// the check of one user's typed password against the stored argon2id hash. Reads only: the
// register is looked at through a private copy (or a read-only transaction on a server).

#include <QString>

#include <cstddef>

namespace pajak::signin {

// The key of the setting in the location's settings ("on" asks for sign-in).
QString settingKey(); // "SignIn"

// Whether the location of `alias` asks for sign-in. Reads this one setting only. Anything
// stored but "off" asks for it: a value nobody reads as off keeps the door shut; so do
// settings that cannot be read at all (throws EDBEngineError), since nobody can tell then.
bool required(const QString& alias);
// Stores "on", or takes the setting away (off is the designed start-up).
void setRequired(const QString& alias, bool on);

// What the register's passwords are like: only users with a hash can sign in.
struct Users {
    qint64 total = 0;
    qint64 hashed = 0;          // an argon2id hash: can sign in
    qint64 withoutPassword = 0; // empty: cannot sign in
    qint64 clearText = 0;       // written before passwords were hashed: cannot sign in
};
// Throws EDBEngineError when the register cannot be read.
Users users(const QString& alias);

// A typed password as the register keeps it (cut to the typed password's width on the
// location, widthsOf(alias).password: 10 as designed, 64 on a wide location), in UTF-8, in
// memory from libsodium's guarded allocator; wiped and freed when it goes.
class Secret {
public:
    explicit Secret(const QString& typed, int width);
    ~Secret();
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Overwrites the characters of `text` when this is their only copy, then empties it.
void wipe(QString& text);

enum class Outcome {
    Match,     // the password matches the user's hash
    NoMatch,   // unknown user, no password, or a wrong password: one answer for all three
    ClearText, // the stored password is not a hash; it was never compared
};

// The one password rule, for sign-in and check-password alike, over the one lookup of the
// stored password (the location's upkeep, data/Upkeep.h): checks `password` for `username`
// in the register of `alias`. Only an argon2id hash matches: no password and a clear text of
// older data never do. Every answer costs one argon2id verification (data/PasswordHash.h),
// so that neither the answer nor its time tells which names exist or what their passwords
// are like. Safe to run off the window's thread. Throws EDBEngineError when the register
// cannot be read.
Outcome check(const QString& alias, const QString& username, const Secret& password);

} // namespace pajak::signin
