#include "data/Exception.h"
#include "data/Field.h"
#include "data/PasswordHash.h"
#include "data/Text.h"

#include <sodium.h>

namespace pajak::password {

namespace {
void ensureSodium()
{
    // sodium_init is idempotent and thread-safe; the static runs it once.
    static const int rc = sodium_init();
    if (rc < 0) throw EDBEngineError(pajak::text("Cannot initialise libsodium"));
}
} // namespace

QString hash(const QString& text)
{
    ensureSodium();
    const QByteArray utf8 = text.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw EDBEngineError(pajak::text("Cannot hash the password: out of memory"));
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) { return stored.startsWith(QLatin1String("$argon2")); }

bool verify(const QString& stored, const QString& text)
{
    ensureSodium();
    const QByteArray h = stored.toLatin1();
    const QByteArray utf8 = text.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
}

} // namespace pajak::password

namespace pajak {

bool TPasswordField::matches(const QString& stored, const QString& text, int width)
{
    const QString candidate = cutText(text, width);
    if (stored.isEmpty()) return candidate.isEmpty();
    if (password::isHash(stored)) return password::verify(stored, candidate);
    // A value written before passwords were hashed: compare it as it is.
    return stored == candidate;
}

} // namespace pajak
