#include "exchange/SheetImport.h"

#include "data/Bulk.h"
#include "data/Exception.h"
#include "data/PasswordHash.h"
#include "data/Rules.h"
#include "data/Schema.h"
#include "data/Text.h"
#include "data/Widths.h"
#include "exchange/sheets/Cells.h"
#include "exchange/sheets/Sheet.h"

#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pajak::sheetimport {

namespace {

constexpr qint64 kProgressEvery = 8192;
constexpr std::size_t kBatch = 4096; // rows handed over at once
constexpr std::size_t kQueued = 4;   // batches waiting at most: memory stays flat

// One data row as the judging thread made it: the record's texts, or why it is refused.
struct Item {
    qint64 line = 0;
    QStringList texts;
    QString refused;
};

// Rows handed from one thread to the next, with how far through the file they reach.
template <typename T>
struct Batch {
    std::vector<T> items;
    qint64 done = -1, total = -1;
};

// The sheet is read on a thread of its own, its cells judged on another, while the rows
// judged so far are stored: parsing a workbook's XML costs about as much as storing the
// records, so side by side they take the time of the slowest. A few batches wait at most.
template <typename T>
class Pipe {
public:
    // Hands over a batch; false when the taking side has stopped.
    bool push(Batch<T>&& b)
    {
        std::unique_lock lock(m_);
        room_.wait(lock, [&] { return stopped_ || queue_.size() < kQueued; });
        if (stopped_) return false;
        queue_.push_back(std::move(b));
        ready_.notify_one();
        return true;
    }
    void finish(std::exception_ptr error)
    {
        std::lock_guard lock(m_);
        finished_ = true;
        error_ = error;
        ready_.notify_one();
    }
    // The next batch; false after the last, or once stopped. Rethrows what the giving side threw.
    bool pop(Batch<T>& b)
    {
        std::unique_lock lock(m_);
        ready_.wait(lock, [&] { return finished_ || stopped_ || !queue_.empty(); });
        if (stopped_) return false;
        if (queue_.empty()) {
            if (error_) std::rethrow_exception(error_);
            return false;
        }
        b = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
        return true;
    }
    void stop()
    {
        std::lock_guard lock(m_);
        stopped_ = true;
        room_.notify_all();
        ready_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable ready_, room_;
    std::deque<Batch<T>> queue_;
    bool finished_ = false, stopped_ = false;
    std::exception_ptr error_;
};

// The reading and the judging threads, stopped and joined however the storing ends.
class Stages {
public:
    Stages(sheets::Reader& reader, const sheets::Columns& columns)
    {
        reading_ = std::thread([this, &reader] {
            try {
                Batch<sheets::Row> batch;
                sheets::Row row;
                while (reader.next(row)) {
                    batch.items.push_back(std::move(row));
                    row = sheets::Row{};
                    if (batch.items.size() < kBatch) continue;
                    batch.done = reader.done();
                    batch.total = reader.total();
                    if (!rows_.push(std::move(batch))) return rows_.finish({});
                    batch = {};
                }
                batch.done = reader.done();
                batch.total = reader.total();
                if (!batch.items.empty()) rows_.push(std::move(batch));
                rows_.finish({});
            } catch (...) {
                rows_.finish(std::current_exception());
            }
        });
        judging_ = std::thread([this, &columns] {
            try {
                Batch<sheets::Row> in;
                QStringList problems;
                while (rows_.pop(in)) {
                    Batch<Item> out;
                    out.done = in.done;
                    out.total = in.total;
                    out.items.reserve(in.items.size());
                    for (const sheets::Row& row : in.items) {
                        Item item;
                        item.line = row.line;
                        problems.clear();
                        if (!columns.record(row, item.texts, problems)) {
                            item.refused = sheets::Columns::rowMessage(row.line, problems);
                            item.texts.clear();
                        }
                        out.items.push_back(std::move(item));
                    }
                    if (!items_.push(std::move(out))) {
                        rows_.stop();
                        return items_.finish({});
                    }
                }
                items_.finish({});
            } catch (...) {
                items_.finish(std::current_exception());
            }
        });
    }
    ~Stages()
    {
        items_.stop();
        rows_.stop();
        judging_.join();
        reading_.join();
    }
    Stages(const Stages&) = delete;
    Stages& operator=(const Stages&) = delete;

    // The next batch of judged rows; false after the last. Rethrows what reading threw.
    bool next(Batch<Item>& b) { return items_.pop(b); }

private:
    Pipe<sheets::Row> rows_;
    Pipe<Item> items_;
    std::thread reading_, judging_;
};

// The first kShown bad rows by line (a server names the keys it refuses only at the end, so
// they do not come in line order), and how many in all.
class BadRows {
public:
    void add(qint64 line, QString message)
    {
        ++total_;
        if (int(shown_.size()) == Result::kShown) {
            if (shown_.rbegin()->first <= line) return;
            shown_.erase(std::prev(shown_.end()));
        }
        shown_.emplace(line, std::move(message));
    }
    void count(qint64 more) { total_ += more; }
    qint64 total() const { return total_; }
    QStringList lines() const
    {
        QStringList out;
        for (const auto& [line, message] : shown_) out << message;
        return out;
    }

private:
    std::multimap<qint64, QString> shown_;
    qint64 total_ = 0;
};

// The register's tables at the location's widths, the typed password's among them (what is
// stored is its hash). Kept per alias, in place, for the reader's and the result's references.
const schema::TableDef& located(const schema::TableDef& def, const QString& alias)
{
    static std::map<std::pair<QString, QString>, schema::TableDef> defs;
    const Widths widths = widthsOf(alias);
    schema::TableDef wide = rules::withWidths(def, widths);
    for (schema::FieldDef& f : wide.fields)
        if (f.name == QLatin1String("Password")) f.width = widths.password;
    return defs[{alias, def.fileName}] = std::move(wide);
}
const schema::TableDef& usersOf(const QString& alias) { return located(schema::users(), alias); }
const schema::TableDef& taxpayersOf(const QString& alias) { return located(schema::taxpayers(), alias); }

int fieldIndex(const schema::TableDef& def, const QString& name)
{
    for (int i = 0; i < def.fields.size(); ++i)
        if (def.fields[i].name == name) return i;
    return -1;
}

// The stored users' password hashes by user name, for an update: a password typed as it is
// stored is no change, and a sheet without passwords keeps them.
QHash<QString, QString> storedPasswords(const QString& alias, const schema::TableDef& def)
{
    QHash<QString, QString> out;
    const auto reader = bulk::openReader(alias, text("the import's reading of %1").arg(def.tableName()));
    QList<schema::FieldDef> fields;
    for (const schema::FieldDef& f : def.fields)
        if (f.name == def.primaryKey || f.name == QLatin1String("Password")) fields << f;
    const bool keyFirst = fields.first().name == def.primaryKey;
    const auto rows = reader->rows(def, fields);
    QList<QByteArray> texts;
    while (rows->next(texts)) out.insert(QString::fromUtf8(texts[keyFirst ? 0 : 1]), QString::fromUtf8(texts[keyFirst ? 1 : 0]));
    return out;
}

// `shown`: the table as messages name it in the location.
QString keyMessage(const bulk::Refused& r, const schema::TableDef& def, const QString& shown)
{
    if (r.kind == bulk::Refused::KeyTwice) return text("line %1: %2 '%3' is in the sheet twice").arg(r.first).arg(def.primaryKey, r.key);
    return text("line %1: %2 '%3' is stored already in table %4; give --update to change the stored record")
        .arg(r.first)
        .arg(def.primaryKey, r.key, shown);
}

} // namespace

Result importSheet(const QString& alias, const QString& path, const Options& options, const Progress& progress)
{
    const auto reader = sheets::open(path, options.sheet);
    Result result;
    result.origin = reader->origin();
    result.note = reader->note();

    sheets::Row row;
    if (!reader->next(row)) throw EDBEngineError(text("%1 holds nothing, not even a header row").arg(result.origin));
    const sheets::Columns columns(row, usersOf(alias), taxpayersOf(alias), reader->namedCells());
    const schema::TableDef& def = columns.table();
    result.table = &def;
    result.shown = bulk::tableShown(alias, def);

    const int password = def.fileName == schema::users().fileName ? fieldIndex(def, QStringLiteral("Password")) : -1;
    const bool typedPasswords = password >= 0 && columns.has(password);
    const QHash<QString, QString> stored = password >= 0 && options.update ? storedPasswords(alias, def) : QHash<QString, QString>();

    bulk::Target target{&def, result.origin};
    target.update = options.update;
    target.everyKey = true;
    const std::unique_ptr<bulk::Writer> writer = bulk::openWriter(alias, {target}, text("the import"));

    BadRows bad;
    {
        Stages stages(*reader, columns);
        Batch<Item> batch;
        qint64 done = -1, total = -1;
        while (stages.next(batch)) {
            done = batch.done;
            total = batch.total;
            for (Item& item : batch.items) {
                if (++result.rows % kProgressEvery == 0 && progress) progress(result.rows, done, total);
                if (!item.refused.isEmpty()) {
                    bad.add(item.line, std::move(item.refused));
                    continue;
                }
                QStringList& texts = item.texts;
                if (password >= 0) {
                    // Hashed here, as it comes in: the typed text goes no further.
                    const auto was = stored.constFind(texts[columns.keyField()]);
                    QString& typed = texts[password];
                    if (was != stored.cend() && (!typedPasswords || typed.isEmpty() || password::verify(*was, typed)))
                        typed = *was;
                    else if (!typed.isEmpty())
                        typed = password::hash(typed);
                }
                try {
                    writer->add(0, texts, item.line);
                } catch (const bulk::Refused& r) {
                    if (r.kind != bulk::Refused::KeyThere && r.kind != bulk::Refused::KeyTwice) throw;
                    bad.add(item.line, keyMessage(r, def, result.shown));
                }
            }
        }
        if (progress) progress(result.rows, done, total);
    }
    qint64 more = 0;
    const QList<bulk::Refused> keys = writer->keyRefusals(Result::kShown, more);
    for (const bulk::Refused& r : keys) bad.add(r.first, keyMessage(r, def, result.shown));
    bad.count(more - keys.size());
    if (bad.total() > 0) {
        result.refused = bad.lines();
        result.refusedTotal = bad.total();
        return result;
    }
    const bulk::Outcome outcome = writer->outcome().value(0);
    result.added = outcome.added;
    result.changed = outcome.changed;
    result.unchanged = outcome.unchanged;
    if (!options.check) writer->commit({text("import from %1").arg(result.origin)});
    return result;
}

} // namespace pajak::sheetimport
