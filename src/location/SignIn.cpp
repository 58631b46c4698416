#include "location/SignIn.h"

#include "data/PasswordHash.h"

#include "data/Exception.h"
#include "data/Field.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "data/Upkeep.h"
#include "location/Settings.h"

#include <sodium.h>

#include <cstring>
#include <optional>

namespace pajak::signin {

namespace {

void ensureSodium()
{
    static const int rc = sodium_init();
    if (rc < 0) throw EDBEngineError(pajak::text("Cannot initialise libsodium"));
}

// A stored hash copied out of the engine's row into guarded memory, NUL-terminated as the
// verifier wants it; wiped and freed when it goes.
struct StoredHash {
    char* text = nullptr;
    std::size_t size = 0;
    bool found = false;
    StoredHash() = default;
    StoredHash(const StoredHash&) = delete;
    StoredHash& operator=(const StoredHash&) = delete;
    ~StoredHash()
    {
        if (text) sodium_free(text);
    }
    void take(const char* bytes, std::size_t length)
    {
        found = true;
        if (!bytes) return;
        text = static_cast<char*>(sodium_malloc(length + 1));
        if (!text) throw EDBEngineError(pajak::text("out of memory"));
        std::memcpy(text, bytes, length);
        text[length] = '\0';
        size = length;
    }
    bool empty() const { return size == 0; }
    bool isHash() const { return size >= 7 && std::memcmp(text, "$argon2", 7) == 0; }
};

} // namespace

QString settingKey() { return QStringLiteral("SignIn"); }

bool required(const QString& alias)
{
    // Only this key is read: a letterhead text the settings refuse (written by another
    // program) keeps the report from printing, not the program from starting.
    const std::optional<QString> value = upkeep::open(alias)->setting(settingKey());
    // Anything but "off" asks: a value nobody reads as off keeps the door shut.
    return value && *value != QLatin1String("off");
}

void setRequired(const QString& alias, bool on)
{
    if (on)
        settings::write(alias, {{settingKey(), QStringLiteral("on")}});
    else
        settings::remove(alias, {settingKey()});
}

Users users(const QString& alias)
{
    const upkeep::PasswordCounts counts = upkeep::open(alias)->passwords();
    Users u;
    u.total = counts.total;
    u.hashed = counts.hashed;
    u.withoutPassword = counts.empty;
    u.clearText = u.total - u.hashed - u.withoutPassword;
    return u;
}

Secret::Secret(const QString& typed, int width)
{
    ensureSodium();
    QString cut = TField::cutText(typed, width);
    QByteArray utf8 = cut.toUtf8();
    // One byte more than needed, so that an empty password still has a buffer.
    data_ = static_cast<char*>(sodium_malloc(std::size_t(utf8.size()) + 1));
    if (!data_) {
        sodium_memzero(utf8.data(), std::size_t(utf8.size()));
        throw EDBEngineError(pajak::text("out of memory"));
    }
    size_ = std::size_t(utf8.size());
    std::memcpy(data_, utf8.constData(), size_);
    data_[size_] = '\0';
    sodium_memzero(utf8.data(), std::size_t(utf8.size()));
    if (cut.size() != typed.size()) wipe(cut); // its own copy only: the typed text is the caller's
}

Secret::~Secret()
{
    if (data_) sodium_free(data_); // wipes before it frees
}

void wipe(QString& text)
{
    // data() on a shared text would copy it and wipe the copy: only a sole owner is wiped.
    if (!text.isEmpty() && !text.isDetached()) {
        text.clear();
        return;
    }
    if (!text.isEmpty()) sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

Outcome check(const QString& alias, const QString& username, const Secret& password)
{
    ensureSodium();
    StoredHash stored;
    upkeep::open(alias)->storedPassword(username, [&](const char* bytes, std::size_t size) { stored.take(bytes, size); });
    // One argon2id verification whatever the register holds: an unknown name, no password
    // and a clear text of older data are verified against a hash nobody can match, so that
    // neither the answer nor its time tells anything; only a hash ever matches.
    const bool usable = stored.found && !stored.empty() && stored.isHash();
    const bool matches = password::verifyBytes(usable ? stored.text : nullptr, password.data(), password.size());
    if (usable) return matches ? Outcome::Match : Outcome::NoMatch;
    return stored.found && !stored.empty() ? Outcome::ClearText : Outcome::NoMatch;
}

} // namespace pajak::signin
