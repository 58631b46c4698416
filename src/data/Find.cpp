#include "data/Find.h"

#include "data/Exception.h"
#include "data/Field.h"
#include "data/Text.h"

#include <QFile>

#include <limits>

namespace pajak::find {

using store::Direction;
using store::Key;
using store::Row;

QString nameColumn(const schema::TableDef& def)
{
    if (def.fileName == schema::taxpayers().fileName) return QStringLiteral("Nama Wajib Pajak");
    if (def.fileName == schema::users().fileName) return QStringLiteral("Nama");
    return {};
}

const schema::TableDef* definitionOf(const QString& fileName)
{
    for (const schema::TableDef* def : {&schema::users(), &schema::taxpayers()})
        if (def->fileName.compare(fileName, Qt::CaseInsensitive) == 0) return def;
    return nullptr;
}

bool acceptable(const QString& typed) { return refusedIn(typed) == TextRefusal::None; }

Request parse(const schema::TableDef& def, const QStringList& boundFields, const QString& typed)
{
    Request r;
    if (typed.isEmpty() || !acceptable(typed)) return r;
    r.column = nameColumn(def);
    r.field = int(boundFields.indexOf(r.column));
    if (def.fileName == schema::taxpayers().fileName) {
        // The printed form "01.234.567.8-901.000" is the NPWP 012345678901000.
        QString digits;
        bool onlyNpwp = true;
        for (const QChar c : typed) {
            if (c.isDigit() && c.unicode() < 128)
                digits += c;
            else if (c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char(' '))
                onlyNpwp = false;
        }
        if (onlyNpwp && !digits.isEmpty())
            r.prefix = digits;
        else
            r.part = typed;
    } else {
        r.prefix = typed;
        r.part = typed;
    }
    if (r.field < 0) r.part.clear(); // the view does not read the name: the key alone
    return r;
}

bool needsReading(const Request& request) { return !request.part.isEmpty() && request.part.size() < 3; }

namespace {

bool nearer(const store::Store& s, const Row& a, const Row& b, Direction d)
{
    return d == Direction::Forward ? s.less(a.key, b.key) : s.less(b.key, a.key);
}

// A part too short for the index: the rows in key order, a chunk at a time, up to `stop`
// (a match already found another way) when there is one.
std::optional<Row> readFor(store::Store& s, const Request& r, const Key& from, Direction d, const std::optional<Row>& stop,
                           const std::atomic<bool>* cancel)
{
    Key at = from;
    for (;;) {
        if (cancel && cancel->load()) return std::nullopt;
        const QVector<Row> rows = s.read(at, at.isEmpty() ? store::Bound::Start : store::Bound::Exclusive, 0, 512, d);
        for (const Row& row : rows) {
            if (stop && !nearer(s, row, *stop, d)) return std::nullopt;
            if (row.texts.value(r.field).contains(r.part, Qt::CaseInsensitive)) return row;
        }
        if (rows.size() < 512) return std::nullopt;
        at = rows.last().key;
    }
}

int widthOf(const store::Store& s, const QString& column, bool key)
{
    for (const store::Column& c : s.columns())
        if (key ? c.keyPosition == 1 : c.name == column) return c.width;
    return 0;
}

} // namespace

Result next(store::Store& s, const Request& r, const Key& from, Direction d, const std::atomic<bool>* cancel)
{
    Result result;
    if (r.isEmpty()) return result;
    const bool byName = !r.part.isEmpty();
    const bool reading = needsReading(r);
    const bool indexed = byName && (reading || s.hasNameIndex(r.column));
    if (byName && !indexed && r.prefix.isEmpty()) {
        result.outcome = Outcome::NeedsUpgrade;
        return result;
    }
    // A text longer than its field matches nothing: no need to ask.
    const int keyWidth = widthOf(s, QString(), true);
    const int nameWidth = byName ? widthOf(s, r.column, false) : 0;
    const bool prefixFits = !r.prefix.isEmpty() && (keyWidth == 0 || r.prefix.size() <= keyWidth);
    const bool partFits = indexed && (nameWidth == 0 || r.part.size() <= nameWidth);
    if (!prefixFits && !partFits) return result;

    const auto firstAfter = [&](const Key& k) {
        std::optional<Row> best;
        if (prefixFits) best = s.seekPrefix(r.prefix, k, d);
        if (partFits) {
            std::optional<Row> named = reading ? readFor(s, r, k, d, best, cancel) : s.findContaining(r.column, r.part, k, d, cancel);
            if (named && (!best || nearer(s, *named, *best, d))) best = std::move(named);
        }
        return best;
    };
    std::optional<Row> found = firstAfter(from);
    if (!found && !from.isEmpty() && !(cancel && cancel->load())) {
        found = firstAfter(Key());
        if (found) result.outcome = Outcome::Wrapped;
    } else if (found) {
        result.outcome = Outcome::Found;
    }
    if (cancel && cancel->load()) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    if (found) result.row = std::move(*found);
    return result;
}

Listing list(store::Store& s, const Request& r, int limit, qint64 countLimit)
{
    Listing out;
    Key at;
    for (;;) {
        Result step = next(s, r, at, Direction::Forward);
        if (step.outcome == Outcome::NeedsUpgrade)
            throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(s.tableName()));
        if (step.outcome != Outcome::Found) break; // none, or round again to the first
        at = step.row.key;
        if (out.rows.size() < limit) {
            out.rows.append(std::move(step.row));
        } else if (out.more >= countLimit) {
            out.more = -1;
            break;
        } else {
            ++out.more;
        }
    }
    return out;
}

} // namespace pajak::find
