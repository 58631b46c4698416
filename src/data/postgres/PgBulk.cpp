#include "data/postgres/PgBulk.h"

#include "data/Exception.h"
#include "data/Session.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"
#include "data/postgres/PgHistory.h"
#include "data/postgres/ServerSchema.h"

#include <libpq-fe.h>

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

// Rows go to the server with COPY, this many at a time, each under a savepoint; a batch the
// server refuses is stored again row by row to find the first record that is refused.
constexpr int kBatch = 20000;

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
    ~CopyWriter() override { c_.rollback(); }

    void requireEmpty() override
    {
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
        if (batch_.isEmpty()) first_ = n;
        batch_ << row;
        if (staged(t)) batch_.last() << QString::number(n);
        if (added_.size() <= t) added_.resize(t + 1);
        ++added_[t];
        if (batch_.size() == kBatch) flush();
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

    void flush()
    {
        if (batch_.isEmpty()) return;
        const schema::TableDef& def = *targets_[table_].table;
        QString table = pg::quote(def.tableName());
        QStringList names, params;
        for (int i = 0; i < def.fields.size(); ++i) {
            names << pg::quote(def.fields[i].name);
            params << QStringLiteral("$%1").arg(i + 1);
        }
        if (staged(table_)) {
            // Into the staging table, its keys looked at all together by keyRefusals().
            table = staging(table_);
            names << QStringLiteral("n");
            try {
                c_.copyBegin(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, names.join(QStringLiteral(", "))));
                for (const QStringList& row : std::as_const(batch_)) c_.copyRow(row, def.fields.size() + 1);
                c_.copyEnd();
            } catch (const pg::ServerError& e) {
                refused(e, first_, -1);
            }
            batch_.clear();
            return;
        }
        try {
            c_.exec(QStringLiteral("SAVEPOINT \"bulk_batch\""));
            c_.copyBegin(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, names.join(QStringLiteral(", "))));
            for (const QStringList& row : std::as_const(batch_)) c_.copyRow(row, def.fields.size());
            c_.copyEnd();
            c_.exec(QStringLiteral("RELEASE SAVEPOINT \"bulk_batch\""));
        } catch (const pg::ServerError& e) {
            if (e.connectionLost() || e.sqlState() != QLatin1String("23505")) refused(e, first_, first_ + batch_.size() - 1);
            // Which record of the batch was it? The first one refused, row by row.
            c_.exec(QStringLiteral("ROLLBACK TO SAVEPOINT \"bulk_batch\""));
            const QString one = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table, names.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
            const QByteArray oneName = "bulk_one_" + def.tableName().toUtf8();
            int key = 0;
            while (key < def.fields.size() && def.fields[key].name != def.primaryKey) ++key;
            for (int r = 0; r < batch_.size(); ++r) {
                try {
                    c_.execPrepared(oneName, one, batch_[r]);
                } catch (const pg::ServerError& e1) {
                    if (e1.connectionLost() || e1.sqlState() != QLatin1String("23505")) refused(e1, first_ + r, -1);
                    const QString keyText = batch_[r].value(key);
                    // Was it there before, or is it the second record with that key? Looked
                    // at once this writer's own records are gone.
                    c_.rollback();
                    const bool before
                        = c_.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1").arg(table, pg::quote(def.primaryKey)), {keyText}).rows()
                          > 0;
                    throw bulk::Refused(before ? bulk::Refused::KeyThere : bulk::Refused::KeyTwice, table_, first_ + r, -1, keyText, where_,
                                        e1.message());
                }
            }
            throw; // the batch was refused, yet each of its records is stored alone
        }
        batch_.clear();
    }

    pg::Connection c_;
    QString where_;
    QList<bulk::Target> targets_;
    bulk::Told made_;
    QStringList madeLines_;
    QList<QStringList> batch_;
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
