#include "data/Exception.h"
#include "data/Field.h"
#include "data/PasswordHash.h"
#include "data/Text.h"

#include <sodium.h>

#include <atomic>

namespace pajak::password {

namespace {

std::atomic<quint64> verified{0};

// The hash of 32 random bytes nobody kept, with the interactive limits this layer hashes
// with: it matches no password, and verifying against it costs what a real verification costs.
const char kNobody[] = "$argon2id$v=19$m=65536,t=2,p=1$Zc+gHsxCZNnUv3XD1FFLzA$cZS1eKayNETm34GW4nSe2Igfpg2zOB83BQ3TFn09OZ4";

// The result is kept, so after a failed start each later call throws again.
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
    const QByteArray h = stored.toLatin1();
    const QByteArray utf8 = text.toUtf8();
    return verifyBytes(h.constData(), utf8.constData(), std::size_t(utf8.size()));
}

bool verifyBytes(const char* stored, const char* password, std::size_t size)
{
    ensureSodium();
    ++verified;
    const bool matches = crypto_pwhash_str_verify(stored ? stored : kNobody, password, static_cast<unsigned long long>(size)) == 0;
    return stored && matches;
}

quint64 verifications() { return verified.load(); }

} // namespace pajak::password

namespace pajak {

bool TPasswordField::matches(const QString& stored, const QString& text, int width)
{
    const QString candidate = cutText(text, width);
    // An empty stored value matches only empty text.
    if (stored.isEmpty()) return candidate.isEmpty();
    if (password::isHash(stored)) return password::verify(stored, candidate);
    // A value written before passwords were hashed: compare it as it is.
    return stored == candidate;
}

} // namespace pajak
