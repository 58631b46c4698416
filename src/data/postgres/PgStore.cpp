#include "data/postgres/PgStore.h"

#include "data/Session.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/PgFind.h"
#include "data/postgres/PgHistory.h"
#include "data/postgres/ServerSchema.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace pajak::postgres {

namespace {

using store::Bound;
using store::Direction;
using store::Key;

// How many matches of a name part are read from the trigram index before the key order is
// walked instead (as the table files do).
constexpr int kCandidates = 201;

QString typeName(const QString& dataType)
{
    const QString t = dataType.toLower();
    if (t == QLatin1String("character varying") || t == QLatin1String("character") || t == QLatin1String("text"))
        return QStringLiteral("String");
    if (t == QLatin1String("integer") || t == QLatin1String("bigint") || t == QLatin1String("smallint")) return QStringLiteral("Integer");
    if (t == QLatin1String("boolean")) return QStringLiteral("Boolean");
    if (t.startsWith(QLatin1String("timestamp"))) return QStringLiteral("DateTime");
    if (t == QLatin1String("date")) return QStringLiteral("Date");
    if (t.startsWith(QLatin1String("time"))) return QStringLiteral("Time");
    if (t == QLatin1String("real") || t == QLatin1String("double precision")) return QStringLiteral("Float");
    if (t == QLatin1String("numeric")) return QStringLiteral("BCD");
    if (t == QLatin1String("money")) return QStringLiteral("Currency");
    if (t == QLatin1String("bytea")) return QStringLiteral("Blob");
    return QStringLiteral("Unknown");
}

// One look at the catalog for table `table`: the columns, their key positions, and whether
// the change log is there for this user to read. No row: no such table.
pg::Statement catalogRead(const QString& table)
{
    return {QStringLiteral("SELECT a.attname, format_type(a.atttypid, NULL), "
                           "CASE WHEN a.atttypid IN ('varchar'::regtype, 'bpchar'::regtype) AND a.atttypmod > 4 "
                           "THEN a.atttypmod - 4 ELSE 0 END, "
                           "coalesce((SELECT k.n FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k(att, n) WHERE k.att = a.attnum), 0), "
                           "%2, EXISTS (SELECT 1 FROM pg_attribute x WHERE x.attrelid = %3 AND x.attname = 'xid' AND NOT x.attisdropped) "
                           "FROM pg_attribute a LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
                           "WHERE a.attrelid = %1 "
                           "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum")
                .arg(pg::schema::tableByParameter(1), pg::schema::changeLogReadableExpression(2), pg::schema::tableByParameter(2)),
            {table, pg::schema::changeLogTable()}};
}

// How a view listens to the change channel (as pg::Connection::listen words it).
pg::Statement listenStatement() { return {QStringLiteral("LISTEN %1").arg(pg::quote(pg::schema::changeChannel())), {}}; }

// While it lives, a store's waits for the server (a lock another desk holds) are told to the
// lock-wait observer, as the embedded store tells its waits for a locked file.
class ReportWaits {
public:
    explicit ReportWaits(pg::Connection& c) : c_(c) { c_.setWaitObserver(store::lockWaitObserver()); }
    ~ReportWaits() { c_.setWaitObserver({}); }
    ReportWaits(const ReportWaits&) = delete;
    ReportWaits& operator=(const ReportWaits&) = delete;

private:
    pg::Connection& c_;
};

class PgStore final : public store::Store {
public:
    ~PgStore() override
    {
        if (pending_) sendAnnouncement();
    }
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    PgStore(QString alias, QString uri, QString fileName, QString viewName)
        : alias_(std::move(alias)), uri_(std::move(uri)), fileName_(std::move(fileName)), viewName_(std::move(viewName)),
          tableName_(fileName_.section(QLatin1Char('.'), 0, 0)), conn_(uri_, pajak::text("table %1").arg(tableName_))
    {
    }

    void open()
    {
        conn_.setTimeouts(busyTimeout_, statementTimeout());
        // A connection begun ahead for this table has asked the catalog already (dialAhead).
        conn_.setPurpose(tableName_);
        try {
            conn_.connect();
        } catch (const pg::ServerError& e) {
            throw EDBEngineError(pajak::text("%1 (alias '%2')").arg(e.message(), alias_));
        }
        identity_ = QStringLiteral("postgresql:%1/%2").arg(pg::describe(uri_), tableName_);
        readColumns();
        table_ = pg::quote(tableName_);
    }

    // --- describing ----------------------------------------------------------------------

    // A server holds tables, not files: messages name the table ("tWajibPajak").
    QString tableName() const override { return tableName_; }
    QString identity() const override { return identity_; }
    QList<store::Column> columns() const override { return columns_; }

    void bindFields(const QStringList& names) override
    {
        fieldNames_ = names;
        QStringList quoted;
        for (const QString& n : names) quoted << pg::quote(n);
        selected_ = keyCols_.join(QStringLiteral(", "));
        if (!quoted.isEmpty()) selected_ += QStringLiteral(", ") + quoted.join(QStringLiteral(", "));
        fieldsSql_ = quoted;
        // Listening starts here, once the view took the table: it is the view's feed.
        try {
            conn_.listen(pg::schema::changeChannel());
        } catch (const pg::ServerError& e) {
            throw failure(e);
        }
    }

    bool less(const Key& a, const Key& b) const override
    {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            int c;
            if (a[i].typeId() == QMetaType::LongLong && b[i].typeId() == QMetaType::LongLong) {
                const qint64 x = a[i].toLongLong(), y = b[i].toLongLong();
                c = x < y ? -1 : (y < x ? 1 : 0);
            } else {
                // The "C" collation: by bytes of UTF-8, which is by code point.
                c = a[i].toString().toUtf8().compare(b[i].toString().toUtf8());
            }
            if (c != 0) return c < 0;
        }
        return a.size() < b.size();
    }

    // --- reading -------------------------------------------------------------------------

    QVector<store::Row> read(const Key& from, Bound bound, qint64 offset, int count, Direction direction) override
    {
        if (count <= 0) return {};
        const pg::Statement s = reading(from, bound, offset, count, direction);
        return rowsOf(query(s.name, s.sql, s.params));
    }

    // The window's rows and the row number of its first: one round trip.
    std::pair<QVector<store::Row>, qint64> readCounting(const Key& from, Bound bound, int count, const Key& countFrom) override
    {
        if (count <= 0) return {{}, this->count(countFrom, from)};
        const QList<pg::Result> r = pipelined({reading(from, bound, 0, count, Direction::Forward), counting(countFrom, from)});
        return {rowsOf(r[0]), r[1].text(0, 0).toLongLong()};
    }

    QVector<store::Row> rowsOf(const pg::Result& r) const
    {
        QVector<store::Row> rows;
        rows.reserve(r.rows());
        for (int i = 0; i < r.rows(); ++i) rows.append(rowOf(r, i));
        return rows;
    }

    pg::Statement reading(const Key& from, Bound bound, qint64 offset, int count, Direction direction) const
    {
        if (bound != Bound::Start && from.size() != keyCols_.size()) bound = Bound::Start;
        const bool back = direction == Direction::Backward;
        const int slot = int(bound) * 2 + (back ? 1 : 0);
        QString where;
        if (bound != Bound::Start) {
            const char* op = bound == Bound::Inclusive ? (back ? "<=" : ">=") : (back ? "<" : ">");
            where = QStringLiteral(" WHERE %1 %2 %3").arg(keyTuple(), QLatin1String(op), params(3));
        }
        QStringList order;
        for (const QString& k : keyOrder_) order << k + (back ? QStringLiteral(" DESC") : QString());
        QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT $1 OFFSET $2")
                          .arg(selected_, table_, where, order.join(QStringLiteral(", ")));
        QByteArray name = "read" + QByteArray::number(slot);
        if (offset > 0) {
            // The rows skipped are counted in the key index alone (an index-only scan), and only
            // the rows read are fetched from the table: an OFFSET over whole rows fetched every
            // row it skipped, one table page each in a table filled in no key order.
            sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4 (SELECT %5 FROM %2%6 ORDER BY %7 LIMIT 1 OFFSET $2) ORDER BY %7 LIMIT $1")
                      .arg(selected_, table_, keyTuple(), back ? QStringLiteral("<=") : QStringLiteral(">="),
                           keyOrder_.join(QStringLiteral(", ")), where, order.join(QStringLiteral(", ")));
            name += "k";
        }
        QStringList args{QString::number(count), QString::number(std::max<qint64>(0, offset))};
        if (bound != Bound::Start) args << texts(from);
        return {sql, args, name};
    }

    std::optional<store::Row> find(const Key& key) override
    {
        if (key.size() != keyCols_.size()) return std::nullopt;
        const pg::Result r
            = query("find", QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(selected_, table_, keyTuple(), params(1)), texts(key));
        if (r.rows() == 0) return std::nullopt;
        return rowOf(r, 0);
    }

    // --- finding ---------------------------------------------------------------------------

    std::optional<store::Row> seekPrefix(const QString& prefix, const Key& from, Direction direction) override
    {
        if (keyCols_.size() != 1 || keyIsInteger_.value(0))
            throw EDBEngineError(text("Table %1 has no text key to find by").arg(tableName_));
        const bool forward = direction == Direction::Forward;
        // Every key that begins with `prefix` sorts from `prefix` up to just before `upper`
        // (the "C" collation: by code point).
        const QString upper = prefix + QChar(0xDBFF) + QChar(0xDFFF);
        const QString fromText = from.size() == 1 ? from[0].toString() : QString();
        const bool fromOuter = from.size() != 1 || (forward ? less({fromText}, {prefix}) : less({upper}, {fromText}));
        const QString bound = fromOuter ? (forward ? prefix : upper) : fromText;
        const char* op = forward ? (fromOuter ? ">=" : ">") : "<";
        // The other end of the prefix's range too, so that a generic plan of the prepared
        // statement knows the range is narrow.
        const char* otherOp = forward ? "<" : ">=";
        const pg::Result r = query(QByteArray("seek") + op,
                                   QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4 $1 AND %3 %5 $2 ORDER BY %3%6 LIMIT 1")
                                       .arg(selected_, table_, keyOrder_[0], QLatin1String(op), QLatin1String(otherOp),
                                            forward ? QString() : QStringLiteral(" DESC")),
                                   {bound, forward ? upper : prefix});
        if (r.rows() == 0) return std::nullopt;
        store::Row row = rowOf(r, 0);
        if (!row.key.value(0).toString().startsWith(prefix)) return std::nullopt;
        return row;
    }

    bool hasNameIndex(const QString& column) override
    {
        const schema::TableDef* def = find::definitionOf(fileName_);
        if (!def || find::nameColumn(*def) != column) return false;
        return query("hasindex", QStringLiteral("SELECT to_regclass(quote_ident($1)) IS NOT NULL"), {find::serverIndexName(*def)}).text(0, 0)
               == QLatin1String("t");
    }

    // `columnSql` holding the pattern `param`, folded as the name index folds it (letter case
    // beyond ASCII too); an index of an earlier kind, or a server without ICU, is used as it is,
    // with ASCII letters folded.
    QString matching(const QString& columnSql, const QString& param)
    {
        if (!folds_) folds_ = find::serverIndexKind(conn_, *find::definitionOf(fileName_)) == find::ServerIndex::Folded;
        return *folds_ ? QStringLiteral("%1 LIKE %2").arg(find::serverFolded(columnSql), find::serverFolded(param))
                       : QStringLiteral("%1 ILIKE %2").arg(columnSql, param);
    }

    std::optional<store::Row> findContaining(const QString& column, const QString& part, const Key& from, Direction direction,
                                             const std::atomic<bool>*) override
    {
        const int field = int(fieldNames_.indexOf(column));
        if (field < 0 || !hasNameIndex(column))
            throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(tableName_));
        const bool forward = direction == Direction::Forward;
        const bool hasFrom = from.size() == keyCols_.size();
        // Folded as the name index folds it, letter case beyond ASCII too.
        const QString matches = matching(fieldsSql_[field], QStringLiteral("$1"));
        QStringList order;
        for (const QString& k : keyOrder_) order << k + (forward ? QString() : QStringLiteral(" DESC"));
        QStringList args{find::likePattern(part)};
        if (hasFrom) args << texts(from);
        // The candidates from the trigram index first, at most kCandidates, the nearest of them
        // in key order taken: a rare name is a few index entries whatever the table's size,
        // where the key order with the pattern as a filter walks the whole table after its
        // last match. Planned for this pattern each time (no prepared statement): a generic
        // plan cannot tell a rare name from a common one.
        {
            QStringList returned;
            for (const QString& c : keyCols_) returned << QStringLiteral("r.") + c;
            for (const QString& f : fieldsSql_) returned << QStringLiteral("r.") + f;
            const QString sql = QStringLiteral("WITH c AS MATERIALIZED (SELECT ctid AS at, %1 FROM %2 WHERE %3 LIMIT %4) "
                                               "SELECT %5, r.ctid IS NOT NULL, (SELECT count(*) FROM c) FROM (SELECT 1) AS one "
                                               "LEFT JOIN %2 AS r ON r.ctid = (SELECT at FROM c%6 ORDER BY %7 LIMIT 1)")
                                    .arg(keyCols_.join(QStringLiteral(", ")), table_, matches)
                                    .arg(kCandidates)
                                    .arg(returned.join(QStringLiteral(", ")),
                                         hasFrom ? QStringLiteral(" WHERE %1 %2 %3")
                                                       .arg(keyTuple(), forward ? QStringLiteral(">") : QStringLiteral("<"), params(2))
                                                 : QString(),
                                         order.join(QStringLiteral(", ")));
            const pg::Result r = planned(sql, args);
            const int width = int(keyCols_.size() + fieldsSql_.size());
            if (r.text(0, width + 1).toLongLong() < kCandidates) {
                if (r.text(0, width) != QLatin1String("t")) return std::nullopt;
                return rowOf(r, 0);
            }
        }
        // Many matches, one of them close by: the key order with the pattern as a filter.
        QString where = matches;
        if (hasFrom)
            where += QStringLiteral(" AND %1 %2 %3").arg(keyTuple(), forward ? QStringLiteral(">") : QStringLiteral("<"), params(2));
        const pg::Result r = query(QByteArray("contains") + (forward ? "f" : "b") + (hasFrom ? "1" : "0"),
                                   QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                                       .arg(selected_, table_, where, order.join(QStringLiteral(", "))),
                                   args);
        if (r.rows() == 0) return std::nullopt;
        return rowOf(r, 0);
    }

    QVector<store::Row> firstMatches(const QString& prefix, const QString& column, const QString& part, int limit) override
    {
        QVector<store::Row> byKey, byName;
        if (limit <= 0) return byKey;
        const QString ordered = keyOrder_.join(QStringLiteral(", "));
        if (!prefix.isEmpty()) {
            if (keyCols_.size() != 1 || keyIsInteger_.value(0))
                throw EDBEngineError(text("Table %1 has no text key to find by").arg(tableName_));
            const pg::Result r
                = query("firstprefix",
                        QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= $1 AND %3 < $2 ORDER BY %3 LIMIT $3").arg(selected_, table_, keyOrder_[0]),
                        {prefix, prefix + QChar(0xDBFF) + QChar(0xDFFF), QString::number(limit)});
            // As seekPrefix: a row in the range that does not begin with `prefix` ends the matches.
            for (int i = 0; i < r.rows(); ++i) {
                store::Row row = rowOf(r, i);
                if (!row.key.value(0).toString().startsWith(prefix)) break;
                byKey.append(std::move(row));
            }
        }
        if (!part.isEmpty()) {
            const int field = int(fieldNames_.indexOf(column));
            if (field < 0 || !hasNameIndex(column))
                throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(tableName_));
            const QString matches = matching(fieldsSql_[field], QStringLiteral("$1"));
            const QStringList args{find::likePattern(part), QString::number(limit)};
            // As findContaining: the candidates from the trigram index first; up to
            // kCandidates of them are all the matches, sorted here. Planned for the pattern.
            const pg::Result few = planned(QStringLiteral("WITH c AS MATERIALIZED (SELECT ctid AS at, %1 FROM %2 WHERE %3 LIMIT %4) "
                                                          "SELECT %5, (SELECT count(*) FROM c) FROM %2 "
                                                          "WHERE ctid = ANY (ARRAY(SELECT at FROM c ORDER BY %6 LIMIT $2)) ORDER BY %6")
                                               .arg(keyCols_.join(QStringLiteral(", ")), table_, matches)
                                               .arg(kCandidates)
                                               .arg(selected_, ordered),
                                           args);
            const int width = int(keyCols_.size() + fieldsSql_.size());
            if (few.rows() > 0 && few.text(0, width).toLongLong() < kCandidates) {
                for (int i = 0; i < few.rows(); ++i) byName.append(rowOf(few, i));
            } else if (few.rows() > 0) {
                // Many: the key order with the pattern as a filter, or the index's matches
                // sorted, as the planner finds the pattern.
                const pg::Result many
                    = planned(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT $2").arg(selected_, table_, matches, ordered),
                              args);
                for (int i = 0; i < many.rows(); ++i) byName.append(rowOf(many, i));
            }
        }
        return find::merged(*this, byKey, byName, limit);
    }

    qint64 countMatches(const QString& prefix, const QString& column, const QString& part, qint64 cap) override
    {
        QStringList where;
        QStringList args{QString::number(cap + 1)};
        if (!prefix.isEmpty()) {
            if (keyCols_.size() != 1 || keyIsInteger_.value(0))
                throw EDBEngineError(text("Table %1 has no text key to find by").arg(fileName_));
            // The "C" collation: every key that begins with `prefix` sorts before `upper`.
            where << QStringLiteral("(%1 >= $2 AND %1 < $3)").arg(keyOrder_[0]);
            args << prefix << prefix + QChar(0xDBFF) + QChar(0xDFFF);
        }
        if (!part.isEmpty()) {
            const int field = int(fieldNames_.indexOf(column));
            if (field < 0 || !hasNameIndex(column))
                throw EDBEngineError(text("Table %1 has no name index for finding; run pajak-data upgrade").arg(fileName_));
            where << matching(fieldsSql_[field], QStringLiteral("$%1").arg(args.size() + 1));
            args << find::likePattern(part);
        }
        if (where.isEmpty()) return 0;
        // Planned for its values (see findContaining): a rare name through the trigram index.
        return planned(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT $1) AS m")
                           .arg(table_, where.join(QStringLiteral(" OR "))),
                       args)
            .text(0, 0)
            .toLongLong();
    }

    qint64 count(const Key& from, const Key& to) override
    {
        const pg::Statement s = counting(from, to);
        return query(s.name, s.sql, s.params).text(0, 0).toLongLong();
    }

    pg::Statement counting(const Key& from, const Key& to) const
    {
        const bool hasFrom = from.size() == keyCols_.size(), hasTo = to.size() == keyCols_.size();
        QStringList where, args;
        int next = 1;
        if (hasFrom) {
            where << QStringLiteral("%1 >= %2").arg(keyTuple(), params(next));
            next += int(keyCols_.size());
            args << texts(from);
        }
        if (hasTo) {
            where << QStringLiteral("%1 < %2").arg(keyTuple(), params(next));
            args << texts(to);
        }
        const QString sql = QStringLiteral("SELECT count(*) FROM %1%2")
                                .arg(table_, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
        return {sql, args, "count" + QByteArray::number((hasFrom ? 1 : 0) + (hasTo ? 2 : 0))};
    }

    store::Scan scanKeys(qint64 every, const std::function<bool(qint64, const Key&)>& sample, const std::atomic<bool>* cancel) override
    {
        store::Scan scan;
        every = std::max<qint64>(1, every);
        try {
            // One snapshot: the log position and the keys agree. No statement timeout: a
            // large table takes a while, and this runs away from the windows.
            pg::Transaction t(conn_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            conn_.exec(QStringLiteral("SET LOCAL statement_timeout = 0"));
            hasLog_ = pg::schema::changeLogReadable(conn_);
            if (hasLog_) {
                const pg::Result at = conn_.exec(logTip());
                scan.position = at.text(0, 0).toLongLong();
                scan.horizon = horizonOf(at);
            }
            conn_.exec(QStringLiteral("DECLARE \"keys\" NO SCROLL CURSOR FOR SELECT %1 FROM %2 ORDER BY %3")
                           .arg(keyCols_.join(QStringLiteral(", ")), table_, keyOrder_.join(QStringLiteral(", "))));
            // The server skips the rows between samples itself (MOVE): only the samples
            // travel. Many samples go in one round trip.
            const QString step = QStringLiteral("FETCH 1 FROM \"keys\"; MOVE %1 IN \"keys\";").arg(every - 1);
            QString script;
            for (int i = 0; i < 200; ++i) script += step;
            qint64 row = 0;
            const int width = int(keyCols_.size());
            bool end = false;
            while (!end && !scan.cancelled) {
                const QList<pg::Result> results = conn_.execScript(script);
                for (int i = 0; i + 1 < results.size(); i += 2) {
                    const pg::Result& fetched = results[i];
                    if (fetched.rows() == 0) {
                        end = true;
                        break;
                    }
                    Key key;
                    key.reserve(width);
                    for (int c = 0; c < width; ++c) key.append(value(c, fetched.text(0, c)));
                    if (!sample(row, key)) {
                        scan.cancelled = true;
                        break;
                    }
                    const qint64 moved = results[i + 1].affected();
                    row += 1 + moved;
                    if (moved < every - 1) {
                        end = true;
                        break;
                    }
                }
                if (cancel && cancel->load(std::memory_order_relaxed)) scan.cancelled = true;
            }
            scan.rows = row;
            t.commit();
        } catch (const pg::ServerError& e) {
            throw failure(e);
        }
        return scan;
    }

    amount::Tally tally(const QString& column, const std::atomic<bool>*) override
    {
        // Added up on the server, in one statement of one snapshot; numeric keeps the sum exact.
        const QString c = pg::quote(column);
        const QString countable
            = QStringLiteral("(%1 ~ '^[0-9]+$' AND length(ltrim(%1, '0')) <= %2)").arg(c, QString::number(amount::kMaxTallyDigits));
        const QString sql = QStringLiteral("SELECT count(*) FILTER (WHERE %1), coalesce(sum(CASE WHEN %1 THEN %2::numeric END), 0)::text, "
                                           "count(*) FILTER (WHERE %1 IS NOT TRUE) FROM %3")
                                .arg(countable, c, table_);
        amount::Tally tally;
        try {
            pg::Transaction t(conn_, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            conn_.exec(QStringLiteral("SET LOCAL statement_timeout = 0"));
            const pg::Result r = conn_.exec(sql);
            tally.addSum(r.text(0, 1), r.text(0, 0).toLongLong(), r.text(0, 2).toLongLong());
            t.commit();
        } catch (const pg::ServerError& e) {
            throw failure(e);
        }
        return tally;
    }

    // --- storing -------------------------------------------------------------------------

    void setBusyTimeout(int milliseconds) override
    {
        if (milliseconds == busyTimeout_) return;
        busyTimeout_ = std::max(0, milliseconds);
        conn_.setTimeouts(busyTimeout_, statementTimeout());
    }

    // A store is one statement outside a transaction, which the server commits with it: one
    // round trip, as any single INSERT takes. The change log's entry is the trigger's, in the
    // same implicit transaction; the announcement follows the commit (see announce).
    Key insert(const QStringList& texts) override
    {
        QStringList values;
        QStringList args;
        for (int i = 0; i < fieldNames_.size(); ++i) {
            values << QStringLiteral("$%1").arg(i + 1);
            args << texts.value(i); // an empty text goes as '', never NULL
        }
        try {
            announceOwnStores();
            const ReportWaits waits(conn_);
            // Who stores rides in the statement itself (the record history's trigger reads it):
            // the store stays one statement, committed by the server, in one round trip.
            const pg::Result r = conn_.execStore("insert",
                                                 QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 RETURNING %5")
                                                     .arg(table_, fieldsSql_.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                                                          whoSource(int(args.size()) + 1), keyCols_.join(QStringLiteral(", "))),
                                                 args + whoArgs());
            const Key key = keyOf(r, 0);
            announce();
            return key;
        } catch (const pg::ServerError& e) {
            throw storeError(e, texts);
        }
    }

    // The update changes the row only while it still holds what the clerk read: the check and
    // the change are one statement. The server takes the row's lock for it (waiting for a desk
    // that holds it, as long as the busy timeout) and checks the row as it is once the lock
    // is had, never an older version.
    Key update(const Key& key, const QStringList& original, const QStringList& texts) override
    {
        if (key.size() != keyCols_.size()) throw removed();
        QStringList assignments, args, unchanged;
        for (int i = 0; i < fieldNames_.size(); ++i) {
            assignments << QStringLiteral("%1 = $%2").arg(fieldsSql_[i]).arg(i + 1);
            args << texts.value(i);
        }
        const int keyFrom = int(fieldNames_.size()) + 1;
        args << this->texts(key);
        // As the texts were read: NULL reads as "".
        for (int i = 0; i < fieldNames_.size(); ++i) {
            unchanged << QStringLiteral("coalesce(%1::text, '') = $%2::text").arg(fieldsSql_[i]).arg(keyFrom + int(keyCols_.size()) + i);
            args << original.value(i);
        }
        try {
            announceOwnStores();
            const ReportWaits waits(conn_);
            QString where = QStringLiteral("%1 = %2").arg(keyTuple(), params(keyFrom));
            if (!unchanged.isEmpty()) where += QStringLiteral(" AND ") + unchanged.join(QStringLiteral(" AND "));
            const pg::Result r = conn_.execStore("update",
                                                 QStringLiteral("UPDATE %1 SET %2 FROM %3 WHERE %4 RETURNING %5")
                                                     .arg(table_, assignments.join(QStringLiteral(", ")), whoSource(int(args.size()) + 1),
                                                          where, keyCols_.join(QStringLiteral(", "))),
                                                 args + whoArgs());
            if (r.rows() == 0) {
                // Nothing changed: the row is gone (or its key changed), or it holds other texts
                // now. Which of the two is asked only on this refusal.
                if (!find(key)) throw removed();
                throw ERecordChanged(pajak::text("Record was changed by another user since it was read (table %1)").arg(tableName_));
            }
            const Key stored = keyOf(r, 0);
            announce();
            return stored;
        } catch (const pg::ServerError& e) {
            throw storeError(e, texts);
        }
    }

    // --- change detection ----------------------------------------------------------------

    bool changed() override
    {
        bool missed = false;
        const QList<pg::Notification> list = conn_.notifications(&missed);
        bool mine = missed;
        for (const pg::Notification& n : list) {
            const QJsonObject o = QJsonDocument::fromJson(n.payload.toUtf8()).object();
            if (o.value(QLatin1String("table")).toString() == tableName_) mine = true;
        }
        return mine;
    }

    void announcePending() override
    {
        if (pending_ && clock_.elapsed() >= kAnnounceEvery) sendAnnouncement();
    }

    // The connection's socket; it changes when the connection is made again, so a watcher
    // asks for it each time rather than keeping it.
    int changeDescriptor() const override { return conn_.socket(); }
    // Looking at notifications that have arrived costs no round trip.
    int watchInterval() const override { return 200; }

    store::ChangeBatch changesSince(qint64 position) override { return changesAfter(position, {}); }

    // Entries are numbered as they are written, not as they commit: an entry numbered below
    // one already read may commit later. So the reader keeps, beside the highest number it
    // has seen (to tell a log emptied, cut or replaced), the snapshot it read in, and takes
    // next the entries of the transactions that snapshot did not see yet and this one does:
    // each committed entry once, whenever it commits. The transactions to look at are those
    // that were running then (a handful) and those begun since, both found in the index on
    // the entries' transactions.
    store::ChangeBatch changesAfter(qint64 position, const QByteArray& horizon) override { return changesWith(position, horizon, nullptr); }
    // The window goes out after the log's reading, in its pipeline: one round trip for both.
    store::ChangeBatch changesAfter(qint64 position, const QByteArray& horizon, store::WindowRead& window) override
    {
        return changesWith(position, horizon, &window);
    }

    store::ChangeBatch changesWith(qint64 position, const QByteArray& horizon, store::WindowRead* window)
    {
        store::ChangeBatch batch;
        if (position < 0) return batch;
        try {
            if (!hasLog_) hasLog_ = pg::schema::changeLogReadable(conn_);
            if (!hasLog_) return batch;
            if (!logHasTransactions_) return changesInOrder(position);
            const qsizetype slash = horizon.indexOf('/');
            if (slash < 0) return batch; // not read from this kind of log: read it all again
            const QString tipXid = QString::fromLatin1(horizon.left(slash)), snapshot = QString::fromLatin1(horizon.mid(slash + 1));
            const QString log = pg::quote(pg::schema::changeLogTable());
            // Planned once for every reading, not for its values each time (as a prepared
            // statement's first five runs are, which cost more than the reading itself): no
            // value changes which plan is right, ranges of the log's indexes whatever its size.
            // So the values go to settings of the session first, in the same round trip, and
            // the reading, which has no parameters, takes them from there.
            const pg::Statement since{QStringLiteral(
                                          "SELECT set_config('pajak.since_id', $1, false), set_config('pajak.since_table', $2, false), "
                                          "set_config('pajak.since_snapshot', $3, false), set_config('pajak.since_xid', $4, false)"),
                                      {QString::number(position), tableName_, snapshot, tipXid},
                                      "changesSince"};
            // One statement, one snapshot: where the log stands now (row 0), then this
            // table's entries that became visible since `snapshot`.
            const pg::Statement changes{
                QStringLiteral("SELECT 0, '', '[]', pg_current_snapshot()::text, coalesce(max(\"id\"), 0)::text, "
                               "(SELECT \"xid\"::text FROM %1 ORDER BY \"id\" DESC LIMIT 1), "
                               "EXISTS (SELECT 1 FROM %1 WHERE \"id\" = %2::bigint AND \"xid\" IS NOT DISTINCT FROM nullif(%5, '')::xid8) FROM %1 "
                               "UNION ALL SELECT \"id\", \"kind\", array_to_json(\"key\")::text, '', '', '', false FROM %1 "
                               "WHERE \"table_name\" = %3 AND \"xid\" >= pg_snapshot_xmax(%4::pg_snapshot) "
                               // Apart, not OR-ed with the above: each is then one range of the index.
                               "UNION ALL SELECT \"id\", \"kind\", array_to_json(\"key\")::text, '', '', '', false FROM %1 "
                               "WHERE \"table_name\" = %3 AND \"xid\" = ANY (ARRAY(SELECT pg_snapshot_xip(%4::pg_snapshot))) "
                               "ORDER BY 1")
                    .arg(log, QStringLiteral("current_setting('pajak.since_id')"), QStringLiteral("current_setting('pajak.since_table')"),
                         QStringLiteral("current_setting('pajak.since_snapshot')"), QStringLiteral("current_setting('pajak.since_xid')")),
                {},
                "changes"};
            QList<pg::Statement> reads{since, changes};
            const bool windowed = window && window->count > 0 && window->from.size() == keyCols_.size();
            if (windowed)
                reads << reading(window->from, Bound::Inclusive, 0, window->count, Direction::Forward)
                      << counting(window->countFrom, window->from);
            const QList<pg::Result> results = withRowReadsAhead(reads);
            const pg::Result& r = results[1];
            if (windowed) {
                window->rows = rowsOf(results[2]);
                window->counted = results[3].text(0, 0).toLongLong();
                window->read = true;
            }
            const qint64 hi = r.text(0, 4).toLongLong();
            // Emptied, cut past what was read, or replaced (its numbers begun again): the
            // highest entry read before is gone, or another one holds its number.
            if (hi < position || (position > 0 && r.text(0, 6) != QLatin1String("t"))) return batch;
            if (!takeChanges(r, batch)) return store::ChangeBatch{};
            batch.position = hi;
            batch.horizon = (r.text(0, 5) + QLatin1Char('/') + r.text(0, 3)).toLatin1();
            batch.complete = true;
        } catch (const pg::ServerError& e) {
            throw failure(e);
        }
        return batch;
    }

    std::unique_ptr<store::Store> openAnother() const override
    {
        // It takes this store's description instead of asking the server again, and connects
        // at its first statement: on the thread that uses it, so that a server that does not
        // answer keeps that thread waiting, never the windows'. It does not listen; it is
        // for reading.
        auto other = std::make_unique<PgStore>(alias_, uri_, fileName_, viewName_);
        other->busyTimeout_ = busyTimeout_;
        other->conn_.setTimeouts(busyTimeout_, statementTimeout());
        other->identity_ = identity_;
        other->table_ = table_;
        other->hasLog_ = hasLog_;
        other->logHasTransactions_ = logHasTransactions_;
        other->columns_ = columns_;
        other->keyCols_ = keyCols_;
        other->keyOrder_ = keyOrder_;
        other->keyIsInteger_ = keyIsInteger_;
        other->fieldNames_ = fieldNames_;
        other->selected_ = selected_;
        other->fieldsSql_ = fieldsSql_;
        return other;
    }

private:
    // Where the log stands in the current snapshot: its highest entry, that entry's
    // transaction, and the snapshot (see changesAfter). A log of the earlier kind has only
    // the number.
    QString logTip() const
    {
        const QString log = pg::quote(pg::schema::changeLogTable());
        if (!logHasTransactions_) return QStringLiteral("SELECT coalesce(max(\"id\"), 0) FROM %1").arg(log);
        return QStringLiteral("SELECT coalesce(max(\"id\"), 0), (SELECT \"xid\"::text FROM %1 ORDER BY \"id\" DESC LIMIT 1), "
                              "pg_current_snapshot()::text FROM %1")
            .arg(log);
    }
    QByteArray horizonOf(const pg::Result& tip) const
    {
        if (!logHasTransactions_) return {};
        return (tip.text(0, 1) + QLatin1Char('/') + tip.text(0, 2)).toLatin1();
    }

    // The entries of `r` after its first row (id, kind, key as JSON) into `batch`; false when
    // one says the table was emptied or loaded in bulk: then it is read again.
    bool takeChanges(const pg::Result& r, store::ChangeBatch& batch) const
    {
        for (int i = 1; i < r.rows(); ++i) {
            const QString kind = r.text(i, 1);
            if (kind == QLatin1String("T") || kind == QLatin1String("L")) return false;
            store::Change c;
            c.kind = kind == QLatin1String("I")   ? store::Change::Inserted
                     : kind == QLatin1String("R") ? store::Change::Removed
                                                  : store::Change::Updated;
            const QJsonArray values = QJsonDocument::fromJson(r.text(i, 2).toUtf8()).array();
            for (int k = 0; k < values.size() && k < keyCols_.size(); ++k) c.key.append(value(k, values[k].toString()));
            batch.changes.append(std::move(c));
        }
        return true;
    }

    // A log of the earlier kind, numbered in commit order without gaps under a lock.
    store::ChangeBatch changesInOrder(qint64 position)
    {
        store::ChangeBatch batch;
        const QString log = pg::quote(pg::schema::changeLogTable());
        const pg::Result r = query("changesInOrder",
                                   QStringLiteral("SELECT 0, '', '[]', coalesce(min(\"id\"), 0), coalesce(max(\"id\"), 0) FROM %1 "
                                                  "UNION ALL SELECT \"id\", \"kind\", array_to_json(\"key\")::text, 0, 0 FROM %1 "
                                                  "WHERE \"id\" > $1 AND \"table_name\" = $2 ORDER BY 1")
                                       .arg(log),
                                   {QString::number(position), tableName_});
        const qint64 lo = r.text(0, 3).toLongLong(), hi = r.text(0, 4).toLongLong();
        if (hi < position || (hi > position && lo > position + 1)) return batch;
        if (!takeChanges(r, batch)) return store::ChangeBatch{};
        batch.position = hi;
        batch.complete = true;
        return batch;
    }

    // In a store's transaction, before its write: who the record history names for it.
    // A one-row source that names who stores, for the record history's trigger, as a
    // transaction-local setting of the store's own statement: parameters `first` and the next.
    static QString whoSource(int first)
    {
        return QStringLiteral("(SELECT set_config($%1, $%2, true)) AS pajak_who").arg(first).arg(first + 1);
    }
    static QStringList whoArgs() { return {history::whoSetting(), session::who()}; }

    // Before a store: this session announces its stores itself, after their commit (set
    // again on each new connection; a store on a connection that lacks it is announced by
    // the trigger as well, which costs time, not correctness).
    void announceOwnStores()
    {
        if (announcing_ == conn_.generation() && conn_.connected()) return;
        conn_.exec(QStringLiteral("SELECT set_config($1, 'self', false)"), {pg::schema::announceSetting()});
        announcing_ = conn_.generation();
    }
    // After a store's commit. Every announcement wakes every listening desk, so that a desk
    // storing in quick succession tells at most every kAnnounceEvery: a store within that of
    // the last announcement waits for the next store, the view's watch (announcePending) or
    // the store's end. The lists read what changed from the log, however many stores one
    // announcement stands for. The store is done whatever happens here: a desk that misses
    // the announcement takes the change in with the next one.
    static constexpr qint64 kAnnounceEvery = 100; // milliseconds
    void announce() noexcept
    {
        if (clock_.isValid() && clock_.elapsed() < kAnnounceEvery) {
            pending_ = true;
            return;
        }
        sendAnnouncement();
    }
    void sendAnnouncement() noexcept
    {
        pending_ = false;
        clock_.start();
        try {
            conn_.execPrepared("announce", QStringLiteral("SELECT pg_notify($1, $2)"),
                               {pg::schema::changeChannel(), pg::schema::announcement(tableName_)});
        } catch (...) {
        }
    }

    // Every statement of a view is an index read or a one-row store: it may wait for a lock
    // as long as the busy timeout, and a little more is all it needs. A server that does not
    // answer within that (and the connection's grace) is taken as lost.
    int statementTimeout() const { return busyTimeout_ + 1000; }

    // The same as query() for a statement planned for its values each time it runs.
    pg::Result planned(const QString& sql, const QStringList& args)
    {
        try {
            try {
                return conn_.exec(sql, args);
            } catch (const pg::ServerError& e) {
                if (!e.worthAskingAgain() || conn_.inTransaction()) throw;
                return conn_.exec(sql, args);
            }
        } catch (const pg::ServerError& e) {
            if (conn_.inTransaction()) throw;
            throw failure(e);
        }
    }
    // The log is read once the row numbers are known (and at each refresh after): the first
    // reading prepares along with it, in its round trip, the reads by row number that follow,
    // so that the first drag of the scroll bar or count within a bucket parses nothing.
    QList<pg::Result> withRowReadsAhead(const QList<pg::Statement>& reads)
    {
        if (rowReadsAhead_ == conn_.generation() && conn_.connected()) return pipelined(reads);
        const Key any(keyCols_.size(), QString());
        QList<pg::Statement> batch = reads;
        batch << QList<pg::Statement>{reading(any, Bound::Inclusive, 0, 1, Direction::Forward),
                                      reading(any, Bound::Inclusive, 1, 1, Direction::Forward),
                                      reading(any, Bound::Exclusive, 1, 1, Direction::Backward),
                                      reading({}, Bound::Start, 1, 1, Direction::Forward),
                                      reading({}, Bound::Start, 1, 1, Direction::Backward),
                                      counting(any, any),
                                      counting({}, any)};
        for (qsizetype i = reads.size(); i < batch.size(); ++i) batch[i].prepareOnly = true;
        const QList<pg::Result> r = pipelined(batch);
        rowReadsAhead_ = conn_.generation();
        return r;
    }

    // The same as query() for statements sent together.
    QList<pg::Result> pipelined(const QList<pg::Statement>& statements)
    {
        try {
            try {
                return conn_.execPipelined(statements);
            } catch (const pg::ServerError& e) {
                if (!e.worthAskingAgain() || conn_.inTransaction()) throw;
                return conn_.execPipelined(statements);
            }
        } catch (const pg::ServerError& e) {
            if (conn_.inTransaction()) throw;
            throw failure(e);
        }
    }
    pg::Result query(const QByteArray& name, const QString& sql, const QStringList& args)
    {
        try {
            try {
                return conn_.execPrepared(name, sql, args);
            } catch (const pg::ServerError& e) {
                // A read outside a transaction is safe to send once more on a new connection.
                if (!e.worthAskingAgain() || conn_.inTransaction()) throw;
                return conn_.execPrepared(name, sql, args);
            }
        } catch (const pg::ServerError& e) {
            if (conn_.inTransaction()) throw; // the store's own handler names it
            throw failure(e);
        }
    }

    void readColumns()
    {
        try {
            const pg::Statement read = catalogRead(tableName_);
            const std::optional<pg::Result> ahead = conn_.answeredAhead(read.sql, read.params);
            const pg::Result cols = ahead ? *ahead : conn_.exec(read.sql, read.params);
            if (cols.rows() == 0)
                throw EDBEngineError(
                    pajak::text("Table %1 not found on the database server %2 (alias '%3')").arg(tableName_, pg::describe(uri_), alias_));
            hasLog_ = cols.text(0, 4) == QLatin1String("t");
            logHasTransactions_ = cols.text(0, 5) == QLatin1String("t");
            columns_.clear();
            QList<std::pair<int, int>> keys; // position in the key, column index
            for (int i = 0; i < cols.rows(); ++i) {
                const QString type = typeName(cols.text(i, 1));
                const int pos = cols.text(i, 3).toInt();
                columns_.append(store::Column{cols.text(i, 0), type, type == QLatin1String("String") ? cols.text(i, 2).toInt() : 0, pos});
                if (pos > 0) keys.append({pos, i});
            }
            if (keys.isEmpty())
                throw EDBEngineError(
                    pajak::text("Table %1 on %2 has no primary key; such tables are not supported").arg(tableName_, pg::describe(uri_)));
            std::sort(keys.begin(), keys.end());
            keyCols_.clear();
            keyOrder_.clear();
            keyIsInteger_.clear();
            for (const auto& k : keys) {
                const store::Column& c = columns_[k.second];
                const bool integer = c.type == QLatin1String("Integer");
                keyCols_ << pg::quote(c.name);
                keyOrder_ << (integer ? pg::quote(c.name) : pg::quote(c.name) + QStringLiteral(" COLLATE \"C\""));
                keyIsInteger_ << integer;
            }
        } catch (const pg::ServerError& e) {
            if (e.sqlState() == QLatin1String("42501"))
                throw EDBEngineError(
                    pajak::text("Permission denied: the server refuses to show table %1 to this user (alias '%2')").arg(tableName_, alias_));
            throw EDBEngineError(pajak::text("Cannot open table %1 on %2: %3").arg(tableName_, pg::describe(uri_), e.message()));
        }
    }

    // The key as a row value in the store's order: (k1 COLLATE "C", k2) or the one column.
    QString keyTuple() const
    {
        return keyOrder_.size() == 1 ? keyOrder_[0] : QLatin1Char('(') + keyOrder_.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    QString params(int first) const
    {
        QStringList p;
        for (int i = 0; i < keyCols_.size(); ++i) p << QStringLiteral("$%1").arg(first + i);
        return p.size() == 1 ? p[0] : QLatin1Char('(') + p.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    static QStringList texts(const Key& key)
    {
        QStringList out;
        for (const QVariant& v : key) out << v.toString();
        return out;
    }
    QVariant value(int keyColumn, const QString& text) const
    {
        if (keyIsInteger_.value(keyColumn)) return QVariant::fromValue<qint64>(text.toLongLong());
        return text;
    }
    Key keyOf(const pg::Result& r, int row) const
    {
        Key key;
        for (int c = 0; c < keyCols_.size(); ++c) key.append(value(c, r.text(row, c)));
        return key;
    }
    store::Row rowOf(const pg::Result& r, int row) const
    {
        store::Row out;
        out.key = keyOf(r, row);
        const int width = int(keyCols_.size());
        out.texts.resize(fieldNames_.size());
        for (int i = 0; i < fieldNames_.size(); ++i) out.texts[i] = r.text(row, width + i);
        return out;
    }

    ERecordChanged removed() const
    {
        return ERecordChanged(pajak::text("Record was deleted by another user since it was read (table %1)").arg(tableName_));
    }

    // A read (or the listening) of the table that the server refused or did not answer.
    EDBEngineError failure(const pg::ServerError& e) const
    {
        if (e.connectionLost()) return EDBEngineError(e.message());
        if (e.sqlState() == QLatin1String("42501"))
            return EDBEngineError(pajak::text("Permission denied: the server refuses this user table %1").arg(tableName_));
        if (e.sqlState() == QLatin1String("57014"))
            return EDBEngineError(pajak::text("The database server took too long to answer for table %1").arg(tableName_));
        return EDBEngineError(pajak::text("Cannot read table %1: %2").arg(tableName_, e.message()));
    }

    EDBEngineError storeError(const pg::ServerError& e, const QStringList& texts) const
    {
        const QString state = e.sqlState();
        if (e.connectionLost())
            return EDBEngineError(e.commitUnknown() ? e.message()
                                                    : pg::appendToSentence(e.message(), pajak::text("; the record was not stored")));
        if (state == QLatin1String("23505")) {
            QStringList parts;
            for (const QString& k : keyCols_) {
                const QString name = k.mid(1, k.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
                const qsizetype i = fieldNames_.indexOf(name);
                parts << (i >= 0 ? QStringLiteral("%1 '%2'").arg(name, texts.value(int(i))) : name);
            }
            if (e.constraint().isEmpty() || !e.constraint().endsWith(QLatin1String("_pkey")))
                return EDBEngineError(pajak::text("Key violation: a record with the same key already exists in table %1").arg(tableName_));
            return EDBEngineError(
                pajak::text("Key violation: a record with %1 already exists in table %2").arg(parts.join(pajak::text(" and ")), tableName_));
        }
        if (state == QLatin1String("55P03") || state == QLatin1String("40P01") || state == QLatin1String("40001"))
            return EDBEngineError(pajak::text("Table %1 is locked by another user").arg(tableName_));
        if (state == QLatin1String("42501"))
            return EDBEngineError(pajak::text("Permission denied: the server does not let this user store into table %1").arg(tableName_));
        if (state == QLatin1String("25006"))
            return EDBEngineError(pajak::text("Table %1 is read-only: the server accepts no changes").arg(tableName_));
        if (state == QLatin1String("53100"))
            return EDBEngineError(pajak::text("Disk full on the database server: cannot store the record in table %1").arg(tableName_));
        if (state == QLatin1String("22001"))
            return EDBEngineError(pajak::text("A text is too long for its field in table %1: %2").arg(tableName_, e.message()));
        if (state == QLatin1String("57014"))
            return EDBEngineError(
                pajak::text("The database server took too long to store the record in table %1; it was not stored").arg(tableName_));
        return EDBEngineError(pajak::text("Cannot store the record in table %1: %2").arg(tableName_, e.message()));
    }

    QString alias_, uri_, fileName_, viewName_, tableName_, table_, identity_;
    mutable pg::Connection conn_;
    int busyTimeout_ = 5000;
    QList<store::Column> columns_;
    QStringList keyCols_;  // quoted key columns
    QStringList keyOrder_; // the same with the collation of the order
    QList<bool> keyIsInteger_;
    QStringList fieldNames_, fieldsSql_;
    QString selected_;
    bool hasLog_ = false;
    std::optional<bool> folds_;       // whether the name index folds case beyond ASCII, once asked
    bool logHasTransactions_ = false; // a log of the current kind (see changesAfter)
    int announcing_ = -1;             // the connection on which this session announces its own stores
    int rowReadsAhead_ = -1;          // the connection on which the reads by row number were prepared ahead
    QElapsedTimer clock_;             // since the last announcement
    bool pending_ = false;            // a store not yet announced
};

} // namespace

void dialAhead(const QString& uri, int busyTimeout, const QStringList& fileNames)
{
    // The timeouts as PgStore::setBusyTimeout() gives them to its connection. Each asks the
    // catalog for its view's table and listens as soon as it is made, on its own thread, so
    // that the view opening waits for its first rows alone.
    const int busy = std::max(0, busyTimeout);
    for (const QString& fileName : fileNames) {
        const QString table = fileName.section(QLatin1Char('.'), 0, 0);
        pg::Connection::dialAhead(uri, busy, busy + 1000, 1, table, {catalogRead(table), listenStatement()});
    }
    // And two with a connection's own timeouts, which the settings' reads at start-up take
    // (the letterhead's, the sign-in's).
    const pg::Connection plain(uri, QString());
    pg::Connection::dialAhead(uri, plain.lockTimeout(), plain.statementTimeout(), 2);
}

std::unique_ptr<store::Store> openTable(const QString& alias, const QString& uri, const QString& fileName, const QString& viewName,
                                        int busyTimeout)
{
    auto s = std::make_unique<PgStore>(alias, uri, fileName, viewName);
    s->setBusyTimeout(busyTimeout);
    s->open();
    return s;
}

} // namespace pajak::postgres
