#include "data/postgres/PgBulk.h"

#include "data/Exception.h"
#include "data/Session.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/PgHistory.h"
#include "data/postgres/ServerSchema.h"

#include <libpq-fe.h>

#include <optional>

namespace pajak::postgres {

namespace {

// --- reading -----------------------------------------------------------------------------

// A table read through a cursor of the reader's one read-only snapshot: the count and the
// rows are of one moment, the rows arrive in batches (memory stays flat however large the
// table), and nothing is written on the server.
class CursorRows : public bulk::TableRows {
public:
    CursorRows(pg::Connection& c, const QString& where, const schema::TableDef& def, const QList<schema::FieldDef>& fields, QString cursor)
        : c_(c), cursor_(std::move(cursor)), width_(int(fields.size()))
    {
        // The fields must be there and be text, as a view opening the table requires.
        const pg::Result cols = c_.exec(QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                                       "WHERE table_schema = current_schema() AND table_name = $1"),
                                        {def.tableName()});
        if (cols.rows() == 0)
            throw EDBEngineError(pajak::text("Table %1 not found on %2 (create it with: pajak-data init)").arg(def.tableName(), where));
        QStringList names, types;
        for (int r = 0; r < cols.rows(); ++r) {
            names << cols.text(r, 0);
            types << cols.text(r, 1);
        }
        QStringList columns;
        for (const schema::FieldDef& f : fields) {
            const qsizetype i = names.indexOf(f.name);
            if (i < 0) throw EDatabaseError(pajak::text("%1: Field '%2' not found").arg(def.tableName(), f.name));
            if (types[i] != QLatin1String("character varying") && types[i] != QLatin1String("character"))
                throw EDatabaseError(
                    pajak::text("%1: Type mismatch for field '%2', expecting: String actual: %3").arg(def.tableName(), f.name, types[i]));
            columns << pg::quote(f.name);
        }
        const QString table = pg::quote(def.tableName());
        total_ = c_.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)).text(0, 0).toLongLong();
        // Key order by code point, as the embedded store orders (the server's own tables
        // are made with that collation, so the key's index serves it).
        c_.exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR SELECT %2 FROM %3 ORDER BY %4")
                    .arg(pg::quote(cursor_), columns.join(QStringLiteral(", ")), table,
                         names.contains(def.primaryKey) ? pg::quote(def.primaryKey) : columns.join(QStringLiteral(", "))));
        declared_ = true;
    }
    ~CursorRows() override
    {
        // The next table's rows come from the same snapshot.
        if (!declared_ || !c_.inTransaction()) return;
        try {
            c_.exec(QStringLiteral("CLOSE %1").arg(pg::quote(cursor_)));
        } catch (...) {
        }
    }

    bool next(QList<QByteArray>& texts) override
    {
        if (row_ >= batch_.rows()) {
            if (done_) return false;
            batch_ = c_.exec(QStringLiteral("FETCH %1 FROM %2").arg(kFetch).arg(pg::quote(cursor_)));
            row_ = 0;
            if (batch_.rows() < kFetch) done_ = true;
            if (batch_.rows() == 0) return false;
        }
        texts.resize(width_);
        for (int i = 0; i < width_; ++i) texts[i] = QByteArray(PQgetvalue(batch_.get(), row_, i), PQgetlength(batch_.get(), row_, i));
        ++row_;
        return true;
    }
    qint64 total() const override { return total_; }

private:
    static constexpr int kFetch = 5000;
    pg::Connection& c_;
    QString cursor_;
    pg::Result batch_;
    int row_ = 0;
    int width_;
    bool done_ = false;
    bool declared_ = false;
    qint64 total_ = -1;
};

class SnapshotReader : public bulk::Reader {
public:
    SnapshotReader(const Alias& location, const QString& what) : c_(location.location, what), where_(pg::describe(location.location))
    {
        c_.setTimeouts(TTable::busyTimeout(), pg::kLongReadTimeout);
        // One snapshot for every table: a read of two tables is of one moment of the register.
        c_.begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    ~SnapshotReader() override { c_.rollback(); }
    std::unique_ptr<bulk::TableRows> rows(const schema::TableDef& def, const QList<schema::FieldDef>& fields) override
    {
        return std::make_unique<CursorRows>(c_, where_, def, fields, QStringLiteral("bulk_rows_%1").arg(++cursors_));
    }

private:
    pg::Connection c_;
    QString where_;
    int cursors_ = 0;
};

// --- writing -----------------------------------------------------------------------------

// Rows go to the server with COPY as they are given, so that the server stores while the
// records after them are still being read and checked. Each batch of this many records (or
// bytes) is one COPY under a savepoint, its lines kept until the server has taken them: a
// batch the server refuses is looked into for the first record it refuses.
constexpr int kBatch = 100000;
constexpr qsizetype kBatchBytes = qsizetype(8) << 20;
// The lines go to the connection in pieces of this size, which it sends at once (see
// pg::Connection::copyLine: a large piece leaves the server waiting for the next).
constexpr qsizetype kSend = 16 * 1024;

// `text` as one field of a COPY text line (as pg::Connection::copyField escapes it), appended
// to `out` without a buffer of its own: this runs for every field of a load.
void appendField(QByteArray& out, const QString& text)
{
    const qsizetype at = out.size(), n = text.size();
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    out.resize(at + 2 * n);
    char* p = out.data() + at;
    qsizetype i = 0;
    for (; i < n && s[i] < 0x80; ++i) {
        switch (s[i]) {
        case '\\': *p++ = '\\', *p++ = '\\'; break;
        case '\t': *p++ = '\\', *p++ = 't'; break;
        case '\n': *p++ = '\\', *p++ = 'n'; break;
        case '\r': *p++ = '\\', *p++ = 'r'; break;
        default: *p++ = char(s[i]);
        }
    }
    if (i == n) {
        out.resize(p - out.constData());
        return;
    }
    // Beyond ASCII: the whole text as UTF-8, escaped the same way.
    out.resize(at);
    out += pg::Connection::copyField(text);
}

class CopyWriter : public bulk::Writer {
public:
    CopyWriter(const Alias& location, const QList<bulk::Target>& targets, const QString& what, const bulk::Told& made)
        : c_(location.location, what), where_(pg::describe(location.location)), targets_(targets), made_(made)
    {
        // A lock another desk holds is waited for a while; the statements themselves may take long.
        c_.setTimeouts(TTable::busyTimeout(), 0);
        c_.begin();
        // A server without the tables gets them as init makes them, in this transaction: a
        // write that fails leaves the server as it was.
        if (made_) {
            bool missing = false;
            for (const schema::TableDef& def : schema::all()) missing = missing || !pg::schema::tableExists(c_, def.tableName());
            if (missing) pg::schema::createMissing(c_, &madeLines_);
        }
        for (int i = 0; i < targets_.size(); ++i) {
            const schema::TableDef& def = *targets_[i].table;
            // No desk stores into the table meanwhile (reading goes on): a key checked as
            // free stays free until the commit.
            try {
                c_.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(pg::quote(def.tableName())));
            } catch (const pg::ServerError& e) {
                if (e.connectionLost()) throw;
                if (e.sqlState() == QLatin1String("42P01"))
                    throw EDBEngineError(text("Table %1 not found on %2").arg(def.tableName(), where_));
                if (e.sqlState() == QLatin1String("55P03")) throw bulk::Refused(bulk::Refused::Locked, i, 0, -1, {}, where_, e.message());
                throw;
            }
        }
        for (int i = 0; i < targets_.size(); ++i)
            if (staged(i))
                c_.exec(QStringLiteral("CREATE TEMP TABLE %1 (LIKE %2, n bigint) ON COMMIT DROP")
                            .arg(staging(i), pg::quote(targets_[i].table->tableName())));
        // A bulk load: the change log gets one "table loaded" entry for each COPY instead of
        // one for every record, and open lists read their order again.
        c_.exec(QStringLiteral("SELECT set_config($1, 'on', true)"), {pg::schema::loadSetting()});
        // Who loads, before the first COPY: each statement's own history entry names them too.
        history::serverEnter(c_, session::who());
        // The record history takes the load as one entry per statement from the tables' owner
        // alone; another role's records are entered one by one, and need no summary.
        summarised_ = history::serverHas(c_) && history::serverMayLoad(c_);
    }
    ~CopyWriter() override
    {
        // Given up with a COPY under way (the caller refused a record): the connection is
        // closed, which ends the COPY and the transaction with it, rather than waiting for the
        // server to take the rest of the batch only to roll it back.
        if (open_) c_.disconnect();
        c_.rollback();
    }

    void requireEmpty() override
    {
        flush();
        for (const bulk::Target& t : targets_)
            if (c_.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(pg::quote(t.table->tableName()))).text(0, 0)
                == QLatin1String("t"))
                throw EDBEngineError(pajak::text("The target already holds records in table %1 on %2; copy only into an empty location")
                                         .arg(t.table->tableName(), where_));
    }

    void add(int t, const QStringList& row, qint64 n) override
    {
        if (t != table_) {
            flush();
            table_ = t;
        }
        if (!open_) openBatch(n);
        const qsizetype width = targets_[t].table->fields.size();
        for (qsizetype i = 0; i < width; ++i) {
            if (i > 0) lines_ += '\t';
            appendField(lines_, row.value(i));
        }
        if (staged(t)) lines_ += '\t' + QByteArray::number(n);
        lines_ += '\n';
        ++count_;
        if (added_.size() <= t) added_.resize(t + 1);
        ++added_[t];
        if (lines_.size() - sent_ >= kSend) send();
        if (count_ == kBatch || lines_.size() >= kBatchBytes) flush();
    }

    QList<bulk::Refused> keyRefusals(int limit, qint64& total) override
    {
        flush();
        total = 0;
        QList<bulk::Refused> out;
        for (int i = 0; i < targets_.size(); ++i) {
            if (!staged(i)) continue;
            const schema::TableDef& def = *targets_[i].table;
            const QString key = pg::quote(def.primaryKey);
            // A key given twice, from its second record on; a key stored already, unless the
            // load updates.
            QString refused
                = QStringLiteral("SELECT 1 AS twice, %1 AS key, n FROM (SELECT %1, n, row_number() OVER (PARTITION BY %1 ORDER BY n) AS r "
                                 "FROM %2) AS s WHERE r > 1")
                      .arg(key, staging(i));
            if (!targets_[i].update)
                refused += QStringLiteral(" UNION ALL SELECT 0, s.%1, s.n FROM %2 AS s JOIN %3 AS t ON t.%1 = s.%1")
                               .arg(key, staging(i), pg::quote(def.tableName()));
            const pg::Result r = c_.exec(
                QStringLiteral("SELECT twice, key, n, count(*) OVER () FROM (%1) AS k ORDER BY n LIMIT %2").arg(refused).arg(limit));
            for (int row = 0; row < r.rows(); ++row) {
                const bool twice = r.text(row, 0) == QLatin1String("1");
                out << bulk::Refused(twice ? bulk::Refused::KeyTwice : bulk::Refused::KeyThere, i, r.text(row, 2).toLongLong(), -1,
                                     r.text(row, 1), where_, r.text(row, 1));
            }
            if (r.rows() > 0) total += r.text(0, 3).toLongLong();
        }
        return out;
    }

    QList<bulk::Outcome> outcome() override
    {
        flush();
        QList<bulk::Outcome> out;
        for (int i = 0; i < targets_.size(); ++i) {
            bulk::Outcome o;
            o.added = added_.value(i);
            if (targets_[i].update) {
                const schema::TableDef& def = *targets_[i].table;
                const pg::Result r
                    = c_.exec(QStringLiteral("SELECT count(*), count(*) FILTER (WHERE %1) FROM %2 AS s JOIN %3 AS t ON t.%4 = s.%4")
                                  .arg(sameRecord(def), staging(i), pg::quote(def.tableName()), pg::quote(def.primaryKey)));
                const qint64 stored = r.text(0, 0).toLongLong();
                o.unchanged = r.text(0, 1).toLongLong();
                o.changed = stored - o.unchanged;
                o.added -= stored;
            }
            out << o;
        }
        return out;
    }

    void commit(const QStringList& notes) override
    {
        flush();
        QList<qint64> added, changed;
        for (const bulk::Outcome& o : outcome()) {
            added << o.added;
            changed << o.changed;
        }
        for (int i = 0; i < targets_.size(); ++i) {
            if (!staged(i)) continue;
            const schema::TableDef& def = *targets_[i].table;
            const QString t = pg::quote(def.tableName()), key = pg::quote(def.primaryKey);
            QStringList names, set;
            for (const schema::FieldDef& f : def.fields) {
                names << pg::quote(f.name);
                if (f.name != def.primaryKey) set << QStringLiteral("%1 = s.%1").arg(pg::quote(f.name));
            }
            try {
                // A statement that would touch no row is not run: its trigger would leave an
                // entry all the same.
                if (targets_[i].update && changed.value(i) > 0) {
                    // The records changed in one statement from the staging table, outside
                    // the load's flag: the row triggers enter each (who, before, after).
                    c_.exec(QStringLiteral("SELECT set_config($1, 'off', true)"), {pg::schema::loadSetting()});
                    c_.exec(QStringLiteral("UPDATE %1 AS t SET %2 FROM %3 AS s WHERE t.%4 = s.%4 AND NOT (%5)")
                                .arg(t, set.join(QStringLiteral(", ")), staging(i), key, sameRecord(def)));
                    c_.exec(QStringLiteral("SELECT set_config($1, 'on', true)"), {pg::schema::loadSetting()});
                }
                if (added.value(i) > 0)
                    c_.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 AS s WHERE NOT EXISTS (SELECT 1 FROM %1 AS t WHERE t.%5 = s.%5) "
                                           "ORDER BY s.n")
                                .arg(t, names.join(QStringLiteral(", ")), QStringLiteral("s.") + names.join(QStringLiteral(", s.")),
                                     staging(i), key));
            } catch (const pg::ServerError& e) {
                table_ = i;
                refused(e, 1, -1);
            }
        }
        // Each COPY left an entry in the record history by itself; this one says what they were.
        if (summarised_) {
            for (int i = 0; i < targets_.size(); ++i)
                if (!targets_[i].update || added.value(i) > 0)
                    history::serverSummary(c_, targets_[i].table->tableName(), notes.value(i), added.value(i));
        }
        c_.commit();
        // Told once they are there.
        for (const QString& line : std::as_const(madeLines_)) made_(line);
    }

private:
    // A target whose keys are looked at together: its rows go to a staging table first.
    bool staged(int i) const { return targets_[i].update || targets_[i].everyKey; }
    static QString staging(int i) { return QStringLiteral("pg_temp.pajak_incoming%1").arg(i); }
    static QString sameRecord(const schema::TableDef& def)
    {
        QStringList same;
        for (const schema::FieldDef& f : def.fields) same << QStringLiteral("t.%1 IS NOT DISTINCT FROM s.%1").arg(pg::quote(f.name));
        return same.join(QStringLiteral(" AND "));
    }

    [[noreturn]] void refused(const pg::ServerError& e, qint64 first, qint64 last)
    {
        using R = bulk::Refused;
        const QString state = e.connectionLost() ? QString() : e.sqlState();
        const R::Kind kind = state == QLatin1String("42501") ? R::Denied
                             // A desk in the middle of a store holds what the load waits for.
                             : state == QLatin1String("55P03") ? R::Locked
                             : state == QLatin1String("22001") ? R::TooWide
                                                               : R::Failed;
        throw R(kind, table_, first, last, {}, where_, e.message());
    }

    QString copyStatement() const
    {
        const schema::TableDef& def = *targets_[table_].table;
        QStringList names;
        for (const schema::FieldDef& f : def.fields) names << pg::quote(f.name);
        // A staged target's rows go to its staging table, their keys looked at all together
        // by keyRefusals().
        if (staged(table_)) names << QStringLiteral("n");
        return QStringLiteral("COPY %1 (%2) FROM STDIN")
            .arg(staged(table_) ? staging(table_) : pg::quote(def.tableName()), names.join(QStringLiteral(", ")));
    }

    void openBatch(qint64 n)
    {
        first_ = n;
        count_ = 0;
        sent_ = 0;
        lines_.resize(0); // keeps what it holds, for the next batch's lines
        try {
            if (!staged(table_)) c_.exec(QStringLiteral("SAVEPOINT \"bulk_batch\""));
            c_.copyBegin(copyStatement());
        } catch (const pg::ServerError& e) {
            refused(e, n, -1);
        }
        open_ = true;
    }

    // The lines not yet given to the connection.
    void send()
    {
        try {
            c_.copyLine(QByteArray::fromRawData(lines_.constData() + sent_, lines_.size() - sent_));
        } catch (const pg::ServerError& e) {
            open_ = false; // the connection is gone with its COPY
            refused(e, first_, first_ + count_ - 1);
        }
        sent_ = lines_.size();
    }

    // Ends the batch under way: the server answers for its records.
    void flush()
    {
        if (!open_) return;
        if (sent_ < lines_.size()) send();
        open_ = false;
        try {
            c_.copyEnd();
            if (!staged(table_)) c_.exec(QStringLiteral("RELEASE SAVEPOINT \"bulk_batch\""));
        } catch (const pg::ServerError& e) {
            if (staged(table_)) refused(e, first_, -1);
            // A refusal of one record (a key, a width, a check): which record?
            const QString state = e.sqlState();
            if (e.connectionLost() || !(state.startsWith(QLatin1String("22")) || state.startsWith(QLatin1String("23"))))
                refused(e, first_, first_ + count_ - 1);
            firstRefused(e);
        }
    }

    // Lines [from, to) of the batch as a COPY of their own; the server's refusal, if any.
    std::optional<pg::ServerError> copyPart(const QList<qsizetype>& starts, qint64 from, qint64 to)
    {
        try {
            c_.copyBegin(copyStatement());
            c_.copyLine(QByteArray::fromRawData(lines_.constData() + starts[from], starts[to] - starts[from]));
            c_.copyEnd();
        } catch (const pg::ServerError& e) {
            return e;
        }
        return std::nullopt;
    }

    // The batch was refused for one of its records: the first refused is found by halves,
    // the records before it stored again, each half under a savepoint of its own.
    [[noreturn]] void firstRefused(const pg::ServerError& batch)
    {
        c_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT \"bulk_batch\""));
        QList<qsizetype> starts{0};
        starts.reserve(count_ + 1);
        for (qsizetype i = 0; i < lines_.size(); ++i)
            if (lines_[i] == '\n') starts << i + 1;
        // Records [0, lo) are stored; the first refused is in [lo, hi).
        qint64 lo = 0, hi = count_;
        while (hi - lo > 1) {
            const qint64 mid = lo + (hi - lo) / 2;
            c_.exec(QStringLiteral("SAVEPOINT \"bulk_part\""));
            if (const std::optional<pg::ServerError> e = copyPart(starts, lo, mid)) {
                if (e->connectionLost()) refused(*e, first_ + lo, first_ + mid - 1);
                c_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT \"bulk_part\""));
                hi = mid;
            } else {
                c_.exec(QStringLiteral("RELEASE SAVEPOINT \"bulk_part\""));
                lo = mid;
            }
        }
        const std::optional<pg::ServerError> e = copyPart(starts, lo, lo + 1);
        if (!e) throw batch; // the batch was refused, yet each of its records is stored alone
        if (e->connectionLost() || e->sqlState() != QLatin1String("23505")) refused(*e, first_ + lo, -1);
        const schema::TableDef& def = *targets_[table_].table;
        int key = 0;
        while (key < def.fields.size() && def.fields[key].name != def.primaryKey) ++key;
        const QString keyText = fieldOf(lines_.mid(starts[lo], starts[lo + 1] - starts[lo] - 1), key);
        // Was it there before, or is it the second record with that key? Looked at once this
        // writer's own records are gone.
        c_.rollback();
        const bool before
            = c_.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1").arg(pg::quote(def.tableName()), pg::quote(def.primaryKey)), {keyText})
                  .rows()
              > 0;
        throw bulk::Refused(before ? bulk::Refused::KeyThere : bulk::Refused::KeyTwice, table_, first_ + lo, -1, keyText, where_,
                            e->message());
    }

    // Field `i` of a COPY text line, its escapes undone.
    static QString fieldOf(const QByteArray& line, int i)
    {
        const QByteArray field = line.split('\t').value(i);
        QByteArray out;
        for (qsizetype k = 0; k < field.size(); ++k) {
            if (field[k] != '\\' || k + 1 == field.size()) {
                out += field[k];
                continue;
            }
            const char c = field[++k];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        return QString::fromUtf8(out);
    }

    pg::Connection c_;
    QString where_;
    QList<bulk::Target> targets_;
    bulk::Told made_;
    QStringList madeLines_;
    QByteArray lines_;    // the batch's COPY lines
    qsizetype sent_ = 0;  // how much of them the connection has
    qint64 count_ = 0;    // records in the batch
    bool open_ = false;   // a COPY is under way
    QList<qint64> added_; // records per table, for the history
    int table_ = -1;      // whose rows the batch holds
    qint64 first_ = 1;    // the number of the batch's first record
    bool summarised_ = false;
};

// --- the settings table ------------------------------------------------------------------

QString serverName(const Alias& a) { return pajak::text("table tSetting on %1").arg(pg::describe(a.location)); }

} // namespace

std::unique_ptr<bulk::Reader> openReader(const Alias& location, const QString& what)
{
    return std::make_unique<SnapshotReader>(location, what);
}

std::unique_ptr<bulk::Writer> openWriter(const Alias& location, const QList<bulk::Target>& targets, const QString& what,
                                         const bulk::Told& made)
{
    return std::make_unique<CopyWriter>(location, targets, what, made);
}

bulk::StoredSettings readSettings(const Alias& a)
{
    bulk::StoredSettings result;
    result.where = serverName(a);
    pg::Connection c(a.location, serverName(a));
    c.setTimeouts(TTable::busyTimeout(), 30000);
    // Reads only: a server without the settings table is left without one. One statement,
    // one round trip (start-up waits for it): the table of the session's own schema, as
    // pg::schema::tableExists looks for it; none there reads as none at all.
    const QString table = pg::schema::settingsTable();
    pg::Result r;
    try {
        r = c.exec(QStringLiteral("SELECT \"Key\", \"Value\" FROM %1 WHERE tableoid = %2")
                       .arg(pg::quote(table), pg::schema::tableByParameter(1)),
                   {table});
    } catch (const pg::ServerError& e) {
        if (e.sqlState() == QLatin1String("42P01")) return result; // no such table
        throw;
    }
    for (int i = 0; i < r.rows(); ++i) result.values.insert(r.text(i, 0), r.text(i, 1));
    return result;
}

void writeSettings(const Alias& a, const QMap<QString, QString>& changes, const QStringList& removed)
{
    pg::Connection c(a.location, serverName(a));
    c.setTimeouts(TTable::busyTimeout(), 30000);
    pg::Transaction t(c);
    // Made only when missing: a desk's role may store settings without the right to create
    // tables, which the statement would ask for even when the table is there.
    if (!pg::schema::tableExists(c, pg::schema::settingsTable())) c.exec(pg::schema::settingsCreateStatement());
    const QString table = pg::quote(pg::schema::settingsTable());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        c.exec(QStringLiteral("INSERT INTO %1 (\"Key\", \"Value\") VALUES ($1, $2) "
                              "ON CONFLICT (\"Key\") DO UPDATE SET \"Value\" = EXCLUDED.\"Value\"")
                   .arg(table),
               {it.key(), it.value()});
    for (const QString& key : removed) c.exec(QStringLiteral("DELETE FROM %1 WHERE \"Key\" = $1").arg(table), {key});
    t.commit();
}

} // namespace pajak::postgres
