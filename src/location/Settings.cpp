/*
 * Puts one text rule, refusal(), in front of the stored settings in both directions. Reading
 * checks what came out of the table, writing checks what is about to go in, and either throws
 * EDBEngineError with the reason. Removal goes to the bulk functions without that check.
 */
#include "location/Settings.h"

#include "data/Bulk.h"
#include "data/Exception.h"
#include "data/Field.h"
#include "data/Schema.h"
#include "data/Text.h"

namespace pajak::settings {

namespace {

void checkTexts(const QMap<QString, QString>& stored, const QString& where)
{
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // The first unfit text in key order fails the whole read, so a caller gets all settings or
        // an exception.
        const QString why = refusal(it.value());
        if (!why.isEmpty()) throw EDBEngineError(pajak::text("Settings %1: setting '%2' %3").arg(where, it.key(), why));
    }
}

} // namespace

QString fileName() { return schema::settings().fileName; }

const schema::TableDef& definition() { return schema::settings(); }

QString refusal(const QString& text)
{
    // size() counts UTF-16 units, so a character outside the basic plane uses two of kMaxText.
    if (text.size() > kMaxText) return pajak::text("is longer than %1 characters").arg(kMaxText);
    switch (refusedIn(text)) {
    case TextRefusal::None: return {};
    case TextRefusal::Control: return pajak::text("contains a control character");
    case TextRefusal::Bidi: return pajak::text("contains a bidirectional override");
    }
    return {};
}

QMap<QString, QString> read(const QString& alias)
{
    const bulk::StoredSettings stored = bulk::readSettings(alias);
    checkTexts(stored.values, stored.where);
    return stored.values;
}

void write(const QString& alias, const QMap<QString, QString>& changes)
{
    // Every text is checked before the single write, so one refused text leaves all the changes
    // unwritten.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QString why = refusal(it.value());
        if (!why.isEmpty()) throw EDBEngineError(pajak::text("The text of setting '%1' %2").arg(it.key(), why));
    }
    bulk::writeSettings(alias, changes, {});
}

void remove(const QString& alias, const QStringList& keys)
{
    // Nothing to remove where no setting was ever made: neither the file nor the table is
    // made for that. A stored text a setting may not hold can still be removed.
    const QMap<QString, QString> stored = bulk::readSettings(alias).values;
    bool any = false;
    for (const QString& key : keys) any = any || stored.contains(key);
    if (!any) return;
    // One stored key is enough to get here, and `keys` may still name others that are not stored.
    bulk::writeSettings(alias, {}, keys);
}

} // namespace pajak::settings
