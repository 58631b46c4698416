#pragma once
// Internal: the password hash of the data layer (argon2id through libsodium).

#include <QString>

#include <cstddef>

namespace pajak::password {

// An argon2id hash string of `text` (interactive limits); throws EDBEngineError on failure.
QString hash(const QString& text);
// True when `stored` is a hash string this layer writes.
bool isHash(const QString& stored);
// True when `text` matches `stored`.
bool verify(const QString& stored, const QString& text);

// One argon2id verification of `password` (`size` bytes) against the NUL-terminated
// `stored`; when `stored` is null (no such user, no password, a clear text), the same work
// against a hash nobody can match, so that the answer costs as much whatever the register holds.
bool verifyBytes(const char* stored, const char* password, std::size_t size);
// How many argon2id verifications this process has run: what a test counts per answer.
quint64 verifications();

} // namespace pajak::password
