#pragma once
// Internal: the password hash of the data layer (argon2id through libsodium).

#include <QString>

namespace pajak::password {

// An argon2id hash string of `text` (interactive limits); throws EDBEngineError on failure.
QString hash(const QString& text);
// True when `stored` is a hash string this layer writes.
bool isHash(const QString& stored);
// True when `text` matches `stored`.
bool verify(const QString& stored, const QString& text);

} // namespace pajak::password
