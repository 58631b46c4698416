/*
 * Builds the SQL items that a trigger records for a changed row, turns stored entries back into
 * field changes, hashes and checks the chains, and reads the history out. The array shape that
 * changeItems asks SQL for is the one Entry::fields takes apart, so the two must change together.
 * Reading goes through one inner function that opens the location and, for a single key, walks
 * back over key changes using those fields. Chain keeps state between calls and needs each
 * record's entries together, oldest first, while the walk needs them newest first.
 */
#include "data/History.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "data/Upkeep.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <limits>

namespace pajak::history {

QString tableName() { return QStringLiteral("pajak_history"); }
QString whoTable() { return QStringLiteral("pajak_who"); }
QString whoSetting() { return QStringLiteral("pajak.who"); }
QString readFunction() { return QStringLiteral("pajak_history_read"); }
QString keyIndex() { return QStringLiteral("pajak_history_key"); }

bool withheld(const schema::TableDef& def, const schema::FieldDef& f)
{
    return def.fileName == schema::users().fileName && f.name == QLatin1String("Password");
}

namespace {

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Doubling the quote keeps it inside the SQL text: O'Neil becomes 'O''Neil'.
QString literal(const QString& s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

QStringList changeItems(const schema::TableDef& def, const QString& oldRef, const QString& newRef, const QString& array,
                        const QString& differs)
{
    QStringList items;
    for (const schema::FieldDef& f : def.fields) {
        const QString col = quoted(f.name);
        // A missing row side becomes a bare NULL, since NULL."Nama" is not valid SQL; an insert
        // thus compares NULL with NEW."Nama".
        const QString o = oldRef == QLatin1String("NULL") ? QStringLiteral("NULL") : oldRef + QLatin1Char('.') + col;
        const QString n = newRef == QLatin1String("NULL") ? QStringLiteral("NULL") : newRef + QLatin1Char('.') + col;
        const QString item = withheld(def, f) ? QStringLiteral("%1(%2, NULL, NULL, 1)").arg(array, literal(f.name))
                                              : QStringLiteral("%1(%2, %3, %4)").arg(array, literal(f.name), o, n);
        items << QStringLiteral("CASE WHEN %1 %2 %3 THEN %4 END").arg(o, differs, n, item);
    }
    return items;
}

QList<FieldChange> Entry::fields() const
{
    // Text that is not a JSON array gives an empty list, and a null before or after reads as an
    // empty text.
    QList<FieldChange> out;
    const QJsonArray all = QJsonDocument::fromJson(changes.toUtf8()).array();
    for (const QJsonValue& v : all) {
        const QJsonArray a = v.toArray();
        FieldChange f;
        f.field = a.at(0).toString();
        f.before = a.at(1).toString();
        f.after = a.at(2).toString();
        f.withheld = a.size() > 3 && a.at(3).toInt() == 1;
        out << f;
    }
    return out;
}

QDateTime Entry::when() const
{
    QDateTime t = QDateTime::fromString(at, Qt::ISODateWithMs);
    // Relabels the clock time as UTC without shifting it, so text with no zone suffix is not taken
    // as local time.
    t.setTimeZone(QTimeZone::utc());
    return t;
}

QByteArray canonical(const QString& previousHash, const Entry& e)
{
    // Order, separator and number format are all part of the hash: any change here makes entries
    // already sealed fail the check. The entry's own hash stays out, and a chain's first entry
    // begins with an empty part.
    const QStringList parts{previousHash, QString::number(e.seq), e.at, e.who, e.role, e.table, e.kind, e.key, e.changes};
    return parts.join(QChar(31)).toUtf8();
}

QString hashOf(const QString& previousHash, const Entry& e)
{
    return QString::fromLatin1(QCryptographicHash::hash(canonical(previousHash, e), QCryptographicHash::Sha256).toHex());
}

// --- verifying ----------------------------------------------------------------------------

void Chain::add(const Entry& e, bool keyNull, bool sealed)
{
    ++report_.entries;
    // A NULL key and an empty key compare equal as text, so the flag is compared too and keeps
    // them in separate chains.
    if (first_ || e.table != lastTable_ || keyNull != lastNull_ || e.key != lastKey_) {
        previous_.clear();
        pendingBefore_ = false;
        first_ = false;
    }
    lastTable_ = e.table;
    lastKey_ = e.key;
    lastNull_ = keyNull;
    if (!sealed) {
        // Not sealed yet: the next store of this program seals it. Nothing after it in its
        // record's chain can have been sealed before it.
        ++report_.unsealed;
        pendingBefore_ = true;
        return;
    }
    // Entries come by record, not by number, so the lowest broken number is kept: a break at 40 in
    // one chain and then at 12 in the next reports 12.
    if ((pendingBefore_ || hashOf(previous_, e) != e.hash) && (!report_.broken || e.seq < *report_.broken)) report_.broken = e.seq;
    // The stored hash is carried on, not the computed one, so one altered entry does not by itself
    // make its successors fail.
    previous_ = e.hash;
}

// --- reading ------------------------------------------------------------------------------

namespace {

QString keyFieldOf(const QString& table)
{
    for (const schema::TableDef& def : schema::all())
        if (def.tableName() == table) return def.primaryKey;
    return {};
}

// The key a key change came from: the before of its key field; empty for any other entry.
QString movedFrom(const Entry& e)
{
    if (e.kind != QLatin1String("U")) return {};
    const QString keyField = keyFieldOf(e.table);
    // An empty before is not followed, because an empty key in a query means every record.
    for (const FieldChange& f : e.fields())
        if (f.field == keyField && f.before != f.after && !f.before.isEmpty()) return f.before;
    return {};
}

// A record's whole trail, newest first: its entries under `q.key`, and at a key change (one
// entry under the new key naming the old) the old key's entries from before it, and so on
// back, on either store. The entries of a key from before a record moved in under it were
// another record's, and stay out.
void trail(upkeep::Upkeep& location, const Query& q, const std::function<void(const Entry&)>& each, bool live)
{
    Query part = q;
    // The limit is counted here instead, across all keys: entries skipped below as too new would
    // otherwise use it up.
    part.limit = 0;
    qint64 before = std::numeric_limits<qint64>::max(), given = 0;
    // Bounded: a record that moved back and forth this often is read no further back.
    for (int step = 0; step < 64; ++step) {
        QList<Entry> entries;
        location.history(
            part, [&](const Entry& e) { entries << e; }, live);
        QString from;
        for (const Entry& e : std::as_const(entries)) {
            // Say A became B at entry 20 and a new A was added at 30. Asking for B gives its
            // entries down to 20, then A's below 20, so 30 is left out. The bound falls with each
            // key change, so moving back and forth repeats nothing.
            if (e.seq >= before) continue;
            each(e);
            if (q.limit > 0 && ++given >= q.limit) return;
            from = movedFrom(e);
            if (!from.isEmpty()) {
                part.table = e.table;
                before = e.seq;
                break;
            }
        }
        if (from.isEmpty()) return;
        part.key = from;
    }
}

void read(const QString& alias, const Query& q, const std::function<void(const Entry&)>& each, bool live)
{
    const std::unique_ptr<upkeep::Upkeep> location = upkeep::open(alias);
    if (q.key.isEmpty())
        location->history(q, each, live);
    else
        trail(*location, q, each, live);
}

} // namespace

void each(const QString& alias, const Query& q, const std::function<void(const Entry&)>& f) { read(alias, q, f, false); }

QList<Entry> read(const QString& alias, const Query& q)
{
    QList<Entry> out;
    read(
        alias, q, [&](const Entry& e) { out << e; }, true);
    return out;
}

QString kindText(const QString& kind)
{
    if (kind == QLatin1String("I")) return pajak::text("added");
    if (kind == QLatin1String("U")) return pajak::text("changed");
    if (kind == QLatin1String("D")) return pajak::text("removed");
    // Any kind other than the three above gets this text, not just "B".
    return pajak::text("bulk command");
}

QString whoText(const Entry& e)
{
    QString who = e.who.isEmpty() ? pajak::text("(another program)") : e.who;
    // The role is added even when no user is named, as in "(another program) [desk1]".
    if (!e.role.isEmpty()) who += QStringLiteral(" [%1]").arg(e.role);
    return who;
}

} // namespace pajak::history
