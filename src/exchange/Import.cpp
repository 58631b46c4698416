#include "exchange/Import.h"

#include "data/Bulk.h"
#include "data/Exception.h"
#include "data/Field.h"
#include "data/PasswordHash.h"
#include "data/Rules.h"
#include "data/Table.h"
#include "data/Text.h"
#include "exchange/FieldRule.h"

#include <memory>
#include <vector>

namespace pajak::bulk {

namespace {

constexpr qint64 kProgressEvery = 8192;

// A view with the table's own fields, opened and closed again: the same checks as start-up
// (alias, file, fields, types), and an old-format file named as such.
void checkTable(const QString& alias, const schema::TableDef& def)
{
    TTable view(nullptr, def.tableName());
    for (const schema::FieldDef& f : def.fields) {
        QString name = def.tableName() + f.name;
        new TStringField(&view, name.remove(QLatin1Char(' ')), f.name, f.width);
    }
    view.setDatabaseName(alias);
    view.setTableName(def.fileName);
    view.Open();
}

using exchange::characters;
using exchange::FieldRule;

// The users' password: stored as a hash, as the views' password field stores it.
bool isPassword(const schema::TableDef& def, const schema::FieldDef& f)
{
    return def.fileName == schema::users().fileName && f.name == QLatin1String("Password");
}

// The key field's index in `def`.
int keyIndex(const schema::TableDef& def)
{
    for (int i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].name == def.primaryKey) return i;
    return -1;
}

// The checks every record passes before it is stored, on either kind of location: the field
// count, the register's rules (data/Rules.h), each field's own rule on characters, the widths; a clear-text password becomes its
// hash (an empty one stays empty). Names the record on refusal.
class RowCheck {
public:
    // `shown`: the table as messages name it in the location (bulk::tableShown).
    RowCheck(const schema::TableDef& def, QString shown, QString origin)
        : def_(def), shown_(std::move(shown)), origin_(std::move(origin)), key_(keyIndex(def))
    {
        for (const schema::FieldDef& f : def.fields) rules_.push_back(std::make_unique<FieldRule>(f.name));
    }
    int key() const { return key_; }

    // Checks record number `n` and turns its password into the stored hash; throws on refusal.
    void operator()(QStringList& row, qint64 n) const
    {
        // Which record, for a message: built only when one is needed.
        const auto where = [&] {
            return key_ >= 0
                       ? QStringLiteral("%1, record %2 (%3 '%4')").arg(origin_).arg(n).arg(def_.primaryKey, rules::shown(row.value(key_)))
                       : QStringLiteral("%1, record %2").arg(origin_).arg(n);
        };
        if (row.size() != def_.fields.size())
            throw EDBEngineError(
                pajak::text("%1: has %2 fields, table %3 has %4").arg(where()).arg(row.size()).arg(shown_).arg(def_.fields.size()));
        for (int i = 0; i < def_.fields.size(); ++i) {
            try {
                rules_[std::size_t(i)]->checkText(row[i]);
            } catch (const Exception& e) {
                throw EDBEngineError(QStringLiteral("%1: %2").arg(where(), e.message()));
            }
        }
        // The register's rules, as the entry dialogs apply them: an NPWP in its printed form
        // is stored as its digits, and one that is no NPWP refuses the import.
        if (const std::optional<rules::Failure> failure = rules::normalise(def_, row))
            throw EDBEngineError(QStringLiteral("%1: %2").arg(where(), failure->message));
        for (int i = 0; i < def_.fields.size(); ++i) {
            const schema::FieldDef& f = def_.fields[i];
            const QString& text = row[i];
            const qsizetype length = characters(text);
            if (length > f.width)
                throw EDBEngineError(pajak::text("%1: Field '%2' is %3 characters long; in table %4 it holds %5")
                                         .arg(where(), f.name)
                                         .arg(length)
                                         .arg(shown_)
                                         .arg(f.width));
        }
        // Empty texts are stored as empty strings, as a view stores them.
        for (int i = 0; i < def_.fields.size(); ++i)
            if (isPassword(def_, def_.fields[i]) && !row[i].isEmpty()) row[i] = password::hash(row[i]);
    }

    [[noreturn]] void alreadyThere(const QString& keyText, qint64 n) const
    {
        throw EDBEngineError(
            pajak::text("%1 '%2' (%3, record %4) is already in table %5").arg(def_.primaryKey, keyText, origin_).arg(n).arg(shown_));
    }
    [[noreturn]] void twice(const QString& keyText, qint64 n) const
    {
        throw EDBEngineError(
            pajak::text("%1 '%2' is in %3 twice (the second time in record %4)").arg(def_.primaryKey, keyText, origin_).arg(n));
    }

private:
    const schema::TableDef& def_;
    QString shown_;
    QString origin_;
    int key_;
    std::vector<std::unique_ptr<FieldRule>> rules_;
};

} // namespace

QList<qint64> addRecords(const QString& alias, const QList<Load>& loads, const Progress& progress)
{
    if (loads.isEmpty()) return {};
    // The same checks as start-up (alias, table, fields, types), on either kind of location.
    for (const Load& load : loads) checkTable(alias, *load.table);
    QList<Target> targets;
    for (const Load& load : loads) targets << Target{load.table, load.rows->origin()};
    std::vector<std::unique_ptr<RowCheck>> checks;
    for (const Load& load : loads)
        checks.push_back(std::make_unique<RowCheck>(*load.table, tableShown(alias, *load.table), load.rows->origin()));

    // What the location would not store, in the import's words.
    const auto refused = [&](const Refused& r) -> void {
        const schema::TableDef& def = *loads[r.table].table;
        const RowCheck& check = *checks[std::size_t(r.table)];
        switch (r.kind) {
        case Refused::KeyThere: check.alreadyThere(r.key, r.first);
        case Refused::KeyTwice: check.twice(r.key, r.first);
        case Refused::Denied:
            throw EDBEngineError(
                pajak::text("Permission denied: the role may not add records to table %1 on %2").arg(def.tableName(), r.where));
        case Refused::Locked:
            throw EDBEngineError(pajak::text("Table %1 is locked by another user on %2; try again when their work is done")
                                     .arg(tableShown(alias, def), r.where));
        case Refused::TooWide:
        case Refused::Failed: {
            const QString origin = loads[r.table].rows->origin();
            const QString what = r.last < 0 ? QStringLiteral("%1, record %2").arg(origin).arg(r.first)
                                            : QStringLiteral("%1, records %2 to %3").arg(origin).arg(r.first).arg(r.last);
            throw EDBEngineError(pajak::text("Cannot store %1 into table %2: %3").arg(what, tableShown(alias, def), r.message()));
        }
        }
        throw EDBEngineError(r.message());
    };

    try {
        const std::unique_ptr<Writer> writer = openWriter(alias, targets, pajak::text("the import"));
        QList<qint64> stored;
        for (int li = 0; li < loads.size(); ++li) {
            const schema::TableDef& def = *loads[li].table;
            RowSource& source = *loads[li].rows;
            const RowCheck& check = *checks[std::size_t(li)];
            const qint64 total = source.count();
            QStringList row;
            qint64 n = 0;
            while (source.next(row)) {
                ++n;
                check(row, n);
                writer->add(li, row, n);
                if (progress && n % kProgressEvery == 0) progress(def, n, total);
            }
            if (progress) progress(def, n, total);
            stored << n;
        }
        QStringList notes;
        for (const Load& load : loads) notes << pajak::text("import from %1").arg(load.rows->origin());
        writer->commit(notes);
        return stored;
    } catch (const Refused& r) {
        refused(r);
        throw;
    }
}

} // namespace pajak::bulk
