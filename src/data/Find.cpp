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

// Compares the file name exactly, so `def` should be one of the schema's own definitions. The
// index functions below test the result for emptiness before they do anything else.
QString nameColumn(const schema::TableDef& def)
{
    if (def.fileName == schema::taxpayers().fileName) return QStringLiteral("Nama Wajib Pajak");
    if (def.fileName == schema::users().fileName) return QStringLiteral("Nama");
    return {};
}

// Ignores letter case, unlike `nameColumn`. The definition returned carries the schema's own
// spelling, so a view that names its file in another case still gets its name column.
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

// True when `a` comes strictly before `b` on the way `d` goes. The order is the store's own, and
// two equal keys give false both ways.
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

// With `key` set, `column` is ignored and the first key column is taken. 0 means that no such
// column was found, which `next` takes as no limit.
int widthOf(const store::Store& s, const QString& column, bool key)
{
    for (const store::Column& c : s.columns())
        if (key ? c.keyPosition == 1 : c.name == column) return c.width;
    return 0;
}

// What of a request the store is asked: a prefix or a part longer than its field matches
// nothing, and a part without the name index is not asked beside a prefix.
struct Asked {
    QString prefix, part;
    bool reading = false;      // the part needs the rows read
    bool needsUpgrade = false; // a part alone, and no name index to find it with
};

Asked asked(store::Store& s, const Request& r)
{
    Asked a;
    if (r.isEmpty()) return a;
    const bool byName = !r.part.isEmpty();
    a.reading = needsReading(r);
    const bool indexed = byName && (a.reading || s.hasNameIndex(r.column));
    if (byName && !indexed && r.prefix.isEmpty()) {
        a.needsUpgrade = true;
        return a;
    }
    const int keyWidth = widthOf(s, QString(), true);
    const int nameWidth = byName ? widthOf(s, r.column, false) : 0;
    if (!r.prefix.isEmpty() && (keyWidth == 0 || r.prefix.size() <= keyWidth)) a.prefix = r.prefix;
    if (indexed && (nameWidth == 0 || r.part.size() <= nameWidth)) a.part = r.part;
    return a;
}

} // namespace

Result next(store::Store& s, const Request& r, const Key& from, Direction d, const std::atomic<bool>* cancel)
{
    Result result;
    const Asked a = asked(s, r);
    if (a.needsUpgrade) {
        result.outcome = Outcome::NeedsUpgrade;
        return result;
    }
    if (a.prefix.isEmpty() && a.part.isEmpty()) return result;

    const auto firstAfter = [&](const Key& k) {
        std::optional<Row> best;
        if (!a.prefix.isEmpty()) best = s.seekPrefix(a.prefix, k, d);
        if (!a.part.isEmpty()) {
            std::optional<Row> named = a.reading ? readFor(s, r, k, d, best, cancel) : s.findContaining(r.column, r.part, k, d, cancel);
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

QVector<Row> merged(const store::Store& s, const QVector<Row>& a, const QVector<Row>& b, int limit)
{
    QVector<Row> out;
    out.reserve(std::min<qsizetype>(limit, a.size() + b.size()));
    qsizetype i = 0, j = 0;
    while (out.size() < limit && (i < a.size() || j < b.size())) {
        if (j == b.size() || (i < a.size() && s.less(a[i].key, b[j].key))) {
            out.append(a[i++]);
        } else {
            if (i < a.size() && !s.less(b[j].key, a[i].key)) ++i; // in both: once
            out.append(b[j++]);
        }
    }
    return out;
}

Listing list(store::Store& s, const Request& r, int limit, qint64 countLimit)
{
    Listing out;
    const Asked a = asked(s, r);
    if (a.needsUpgrade) throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(s.tableName()));
    if (a.prefix.isEmpty() && a.part.isEmpty()) return out;
    if (!a.part.isEmpty() && a.reading) {
        // A part too short for the index: the rows read once in key order, the lines taken and
        // the rest counted as they pass.
        const auto matches = [&](const Row& row) {
            return (!a.prefix.isEmpty() && row.key.size() == 1 && row.key[0].toString().startsWith(a.prefix))
                   || row.texts.value(r.field).contains(a.part, Qt::CaseInsensitive);
        };
        constexpr int kChunk = 512;
        for (Key at;;) {
            const QVector<Row> rows = s.read(at, at.isEmpty() ? store::Bound::Start : store::Bound::Exclusive, 0, kChunk, Direction::Forward);
            for (const Row& row : rows) {
                if (!matches(row)) continue;
                if (out.rows.size() < limit) {
                    out.rows.append(row);
                } else if (out.more >= countLimit) {
                    out.more = -1;
                    return out;
                } else {
                    ++out.more;
                }
            }
            if (rows.size() < kChunk) return out;
            at = rows.last().key;
        }
    }
    // The lines in one bounded read, and what lies beyond counted in one bounded statement.
    out.rows = s.firstMatches(a.prefix, r.column, a.part, limit);
    if (out.rows.size() >= limit) {
        const qint64 cap = limit + countLimit;
        const qint64 total = s.countMatches(a.prefix, r.column, a.part, cap);
        out.more = total > cap ? -1 : std::max<qint64>(0, total - out.rows.size());
    }
    return out;
}

} // namespace pajak::find
