#include "location/NpwpChange.h"

#include "data/Alias.h"
#include "data/Exception.h"
#include "data/files/Causes.h"
#include "data/History.h"
#include "data/sqlite/SqliteHistory.h"
#include "data/postgres/PgHistory.h"
#include "data/Session.h"
#include "data/Rules.h"
#include "data/Schema.h"
#include "data/sqlite/Sqlite.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <memory>

namespace pajak::npwpchange {

namespace {

// The fields of one CSV line: separated by commas or semicolons, each possibly in double
// quotes with its quotes doubled. Nullopt when a quote is left open.
std::optional<QStringList> fields(const QString& line)
{
    QStringList out;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            out << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    if (quoted) return std::nullopt;
    out << field.trimmed();
    return out;
}

bool hasDigit(const QString& text)
{
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
    return false;
}

// Where the changes are stored: the taxpayers' table of one location, inside the one
// transaction the list is applied in.
class Register {
public:
    virtual ~Register() = default;
    virtual int npwpWidth() = 0;
    virtual bool holds(const QString& npwp) = 0;
    virtual void change(const QString& from, const QString& to) = 0;
    virtual void commit() = 0;
};

class FileRegister : public Register {
public:
    explicit FileRegister(const QString& alias)
    {
        const schema::TableDef& def = schema::taxpayers();
        path_ = files::tableFile(alias, aliases::resolve(alias), def.fileName);
        // An existing file only: the location's tables are never made here.
        if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail(text("Cannot open table file %1").arg(path_));
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, TTable::busyTimeout());
        exec("PRAGMA synchronous=FULL");
        exec("BEGIN IMMEDIATE");
        open_ = true;
        // One entry in the record history for the whole change (see History.h).
        if (history::sqliteHas(db_)) {
            history_ = std::make_unique<history::Writer>(db_);
            if (history_->enter(session::who(), true) != SQLITE_OK) fail(text("Cannot store into table file %1").arg(path_));
        }
        const QString table = sql::quote(def.tableName()), npwp = sql::quote(QStringLiteral("NPWP"));
        if (holds_.prepare(db_, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1").arg(table, npwp)) != SQLITE_OK
            || update_.prepare(db_, QStringLiteral("UPDATE %1 SET %2 = ?2 WHERE %2 = ?1").arg(table, npwp)) != SQLITE_OK)
            fail(text("Cannot read table file %1").arg(path_));
    }
    ~FileRegister() override
    {
        history_.reset();
        holds_.finalize();
        update_.finalize();
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    int npwpWidth() override
    {
        sql::Statement stmt;
        if (stmt.prepare(db_, QStringLiteral("SELECT type FROM pragma_table_info(?1) WHERE name = 'NPWP'")) != SQLITE_OK)
            fail(text("Cannot read table file %1").arg(path_));
        sql::bindText(stmt, 1, schema::taxpayers().tableName());
        return sqlite3_step(stmt) == SQLITE_ROW ? sql::declaredWidth(sql::text(stmt, 0)) : 0;
    }
    bool holds(const QString& npwp) override
    {
        sql::ResetGuard guard(holds_);
        sql::bindText(holds_, 1, npwp);
        const int rc = sqlite3_step(holds_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(text("Cannot read table file %1").arg(path_));
        return rc == SQLITE_ROW;
    }
    void change(const QString& from, const QString& to) override
    {
        sql::ResetGuard guard(update_);
        sql::bindText(update_, 1, from);
        sql::bindText(update_, 2, to);
        if (sqlite3_step(update_) != SQLITE_DONE) fail(text("Cannot store into table file %1").arg(path_));
        ++changed_;
    }
    void commit() override
    {
        if (history_
            && (history_->summary(schema::taxpayers().tableName(), pajak::text("npwp16: NPWP changed"), changed_) != SQLITE_OK
                || history_->seal() != SQLITE_OK))
            fail(text("Cannot store into table file %1").arg(path_));
        history_.reset();
        exec("COMMIT");
        open_ = false;
    }

private:
    void exec(const char* statement)
    {
        if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) != SQLITE_OK) fail(text("Cannot store into table file %1").arg(path_));
    }
    [[noreturn]] void fail(const QString& what) const
    {
        const int rc = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_NOMEM;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw EDBEngineError(what + text(": the table is locked by another program"));
        if (rc == SQLITE_FULL) throw EDBEngineError(what + text(": disk full"));
        throw EDBEngineError(QStringLiteral("%1: %2").arg(what, db_ ? sql::errmsg(db_) : QStringLiteral("out of memory")));
    }

    QString path_;
    sqlite3* db_ = nullptr;
    bool open_ = false;
    sql::Statement holds_, update_; // after db_: finalized first
    std::unique_ptr<history::Writer> history_;
    qint64 changed_ = 0;
};

class ServerRegister : public Register {
public:
    explicit ServerRegister(const Alias& location) : uri_(location.location), c_(location.location, QStringLiteral("the NPWP change"))
    {
        c_.setTimeouts(TTable::busyTimeout(), 0);
        c_.begin();
        // No desk stores into the table meanwhile (reading goes on): a new NPWP checked as
        // free stays free until the change commits.
        try {
            c_.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(table()));
        } catch (const pg::ServerError& e) {
            if (e.connectionLost() || e.sqlState() != QLatin1String("55P03")) throw;
            throw EDBEngineError(text("Table %1 is locked by another user on %2; try again when their work is done")
                                     .arg(schema::taxpayers().fileName, pg::describe(uri_)));
        }
        // The server's trigger writes an entry for each record changed, naming this user.
        history::serverEnter(c_, session::who());
    }
    ~ServerRegister() override { c_.rollback(); }
    int npwpWidth() override
    {
        const pg::Result r = c_.exec(QStringLiteral("SELECT character_maximum_length FROM information_schema.columns "
                                                    "WHERE table_schema = current_schema() AND table_name = $1 AND column_name = 'NPWP'"),
                                     {schema::taxpayers().tableName()});
        return r.rows() > 0 ? r.text(0, 0).toInt() : 0;
    }
    bool holds(const QString& npwp) override
    {
        return c_.execPrepared("npwp_holds", QStringLiteral("SELECT 1 FROM %1 WHERE \"NPWP\" = $1").arg(table()), {npwp}).rows() > 0;
    }
    void change(const QString& from, const QString& to) override
    {
        try {
            c_.execPrepared("npwp_change", QStringLiteral("UPDATE %1 SET \"NPWP\" = $2 WHERE \"NPWP\" = $1").arg(table()), {from, to});
        } catch (const pg::ServerError& e) {
            if (e.sqlState() == QLatin1String("42501"))
                throw EDBEngineError(text("Permission denied: the role may not change records of table %1 on %2")
                                         .arg(schema::taxpayers().tableName(), pg::describe(uri_)));
            throw;
        }
    }
    void commit() override { c_.commit(); }

private:
    static QString table() { return pg::quote(schema::taxpayers().tableName()); }
    QString uri_;
    pg::Connection c_;
};

} // namespace

QList<Change> read(const QString& path, bool prefixZero)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw EDBEngineError(text("Cannot read %1: %2").arg(path, file.errorString()));
    QString all = QString::fromUtf8(file.readAll());
    if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
    const QStringList lines = all.split(QLatin1Char('\n'));
    QList<Change> changes;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].endsWith(QLatin1Char('\r')) ? lines[i].chopped(1) : lines[i];
        if (line.trimmed().isEmpty()) continue;
        const std::optional<QStringList> f = fields(line);
        const int n = i + 1;
        if (!f) throw EDBEngineError(text("%1, line %2: a quote is not closed; nothing was changed").arg(path).arg(n));
        if (prefixZero) {
            if (f->size() != 1) throw EDBEngineError(text("%1, line %2: expected one NPWP; nothing was changed").arg(path).arg(n));
            const std::optional<QString> digits = rules::normalised(rules::Rule::Npwp, f->first(), 16);
            if (!digits || digits->size() != 15)
                throw EDBEngineError(
                    text("%1, line %2: '%3' is not an NPWP of 15 digits; nothing was changed").arg(path).arg(n).arg(f->first()));
            changes << Change{f->first(), QLatin1Char('0') + *digits, n};
            continue;
        }
        if (f->size() != 2)
            throw EDBEngineError(text("%1, line %2: expected two fields, the old NPWP and the new one; nothing was changed").arg(path).arg(n));
        if (changes.isEmpty() && !hasDigit(line)) continue; // a header
        changes << Change{f->at(0), f->at(1), n};
    }
    return changes;
}

qint64 apply(const QString& alias, const QList<Change>& changes, const QString& origin)
{
    const Alias location = aliases::resolveAny(alias);
    std::unique_ptr<Register> reg;
    if (location.isServer())
        reg = std::make_unique<ServerRegister>(location);
    else
        reg = std::make_unique<FileRegister>(alias);

    const int width = reg->npwpWidth();
    QSet<QString> olds, news;
    QList<QPair<QString, QString>> updates;
    for (const Change& c : changes) {
        const auto refuse = [&](const QString& why) {
            throw EDBEngineError(text("%1, line %2: %3; nothing was changed").arg(origin).arg(c.line).arg(why));
        };
        // The old NPWP as stored: its digits, else as given (a record an older program stored
        // with its dots is found all the same).
        QString from = rules::normalised(rules::Rule::Npwp, c.oldNpwp, width).value_or(c.oldNpwp);
        if (from != c.oldNpwp && !reg->holds(from) && reg->holds(c.oldNpwp)) from = c.oldNpwp;
        const std::optional<QString> to = rules::normalised(rules::Rule::Npwp, c.newNpwp, width);
        if (!to) refuse(text("the new NPWP '%1': %2").arg(c.newNpwp, rules::refusal(rules::Rule::Npwp, QStringLiteral("NPWP"), width)));
        if (width > 0 && to->size() > width)
            refuse(text("the new NPWP '%1' has %2 digits; field NPWP of this location holds %3 (widen it with: pajak-data upgrade)")
                       .arg(*to)
                       .arg(to->size())
                       .arg(width));
        if (olds.contains(from)) refuse(text("the old NPWP '%1' is in the file twice").arg(from));
        if (news.contains(*to)) refuse(text("the new NPWP '%1' is in the file twice").arg(*to));
        if (!reg->holds(from)) refuse(text("no taxpayer has the old NPWP '%1'").arg(from));
        if (reg->holds(*to)) refuse(text("a taxpayer with the new NPWP '%1' is already stored").arg(*to));
        olds.insert(from);
        news.insert(*to);
        updates << qMakePair(from, *to);
    }
    // Only once every line passed: a new NPWP that is another line's old one was refused
    // above as already stored, so the order of the updates cannot matter.
    for (const auto& [from, to] : std::as_const(updates)) reg->change(from, to);
    reg->commit();
    return updates.size();
}

} // namespace pajak::npwpchange
