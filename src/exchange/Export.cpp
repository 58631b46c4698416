#include "exchange/Export.h"

#include "data/Alias.h"
#include "data/Amount.h"
#include "data/Exception.h"
#include "data/files/Causes.h"
#include "data/files/Signals.h"
#include "data/files/Snapshot.h"
#include "data/files/LibraryQuiet.h"
#include "data/files/FileBeside.h"
#include "data/OldTableHeader.h"
#include "data/sqlite/Sqlite.h"
#include "data/Table.h"
#include "data/Text.h"
#include "data/postgres/Pg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUtf8StringView>

#include <libpq-fe.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pajak::exporting {

namespace {

constexpr qint64 kProgressEvery = 8192;
// A sheet's rows, the field names' row included.
constexpr qint64 kSheetRows = LXW_ROW_MAX;

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// `bytes` as the views read a stored text: a sequence that is not UTF-8 (written by another
// program) becomes U+FFFD, as the lists and the report show it, so that the file is UTF-8.
QByteArray asTheViewsRead(QByteArray bytes)
{
    if (QUtf8StringView(bytes).isValidUtf8()) return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

// XML, and so a sheet, cannot hold U+FFFE and U+FFFF: a workbook with one is refused whole
// by a spreadsheet. They are written as U+FFFD, as text that cannot be shown is.
void withoutXmlNoncharacters(QByteArray& text)
{
    if (!text.contains("\xEF\xBF")) return;
    text.replace("\xEF\xBF\xBE", "\xEF\xBF\xBD").replace("\xEF\xBF\xBF", "\xEF\xBF\xBD");
}

// A table's records in key order, each as the UTF-8 texts of the exported fields.
class Reader {
public:
    virtual ~Reader() = default;
    // The next record's texts; false after the last.
    virtual bool next(QList<QByteArray>& texts) = 0;
    // How many records there are; -1 until known.
    virtual qint64 total() const = 0;
};

// The table file opened read-only: looking at it writes nothing into the table.
class EmbeddedReader : public Reader {
public:
    EmbeddedReader(const QString& alias, const schema::TableDef& def, const QList<schema::FieldDef>& fields)
    {
        const QString directory = aliases::resolve(alias);
        path_ = files::tableFile(alias, directory, def.fileName);
        shown_ = files::shortPath(path_);
        // A consistent copy taken by reading only: nothing is written into the location,
        // not even the lock files a reader of the table itself would leave there.
        snapshot_ = std::make_unique<files::Snapshot>(path_);
        copy_ = snapshot_->path();
        const QByteArray uri = "file:" + QUrl::toPercentEncoding(QDir::cleanPath(copy_), "/") + "?mode=ro";
        int rc = sqlite3_open_v2(uri.constData(), &db_.p, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) fail(rc);
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, TTable::busyTimeout());

        // The fields must be there and be text, as a view opening the table requires.
        sql::Statement info;
        rc = info.prepare(db_, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
        if (rc != SQLITE_OK) fail(rc);
        sql::bindText(info, 1, def.tableName());
        QStringList names, types;
        while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
            names << sql::text(info, 0);
            types << sql::text(info, 1);
        }
        if (rc != SQLITE_DONE) fail(rc);
        if (names.isEmpty())
            throw EDBEngineError(pajak::text("File %1 is not a table file: it holds no table named '%2'").arg(shown_, def.tableName()));
        QStringList columns;
        for (const schema::FieldDef& f : fields) {
            const qsizetype i = names.indexOf(f.name);
            if (i < 0) throw EDatabaseError(pajak::text("%1: Field '%2' not found").arg(def.tableName(), f.name));
            if (sql::typeName(types[i]) != QLatin1String("String"))
                throw EDatabaseError(pajak::text("%1: Type mismatch for field '%2', expecting: String actual: %3")
                                         .arg(def.tableName(), f.name, sql::typeName(types[i])));
            columns << sql::quote(f.name);
        }
        const QString table = sql::quote(def.tableName());
        const QString order = names.contains(def.primaryKey) ? sql::quote(def.primaryKey) : QStringLiteral("rowid");
        // One statement: the count and the rows come from one read transaction.
        rc = rows_.prepare(db_, QStringLiteral("SELECT (SELECT count(*) FROM %1), %2 FROM %1 ORDER BY %3")
                                    .arg(table, columns.join(QStringLiteral(", ")), order));
        if (rc != SQLITE_OK) fail(rc);
        width_ = int(fields.size());
    }
    EmbeddedReader(const EmbeddedReader&) = delete;
    EmbeddedReader& operator=(const EmbeddedReader&) = delete;

    bool next(QList<QByteArray>& texts) override
    {
        const int rc = sqlite3_step(rows_);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) fail(rc);
        if (total_ < 0) total_ = sqlite3_column_int64(rows_, 0);
        texts.resize(width_);
        for (int i = 0; i < width_; ++i) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(rows_, i + 1));
            texts[i] = p ? asTheViewsRead(QByteArray(p, sqlite3_column_bytes(rows_, i + 1))) : QByteArray();
        }
        return true;
    }
    qint64 total() const override { return total_; }

    [[noreturn]] void fail(int rc) const
    {
        const QString msg = db_.p ? sql::errmsg(db_) : pajak::text("out of memory");
        switch (rc & 0xff) {
        case SQLITE_NOTADB: throw EDBEngineError(oldformat::notADatabaseMessage(copy_, shown_));
        case SQLITE_CORRUPT: throw EDBEngineError(pajak::text("Table file %1 is damaged: %2").arg(shown_, msg));
        default: throw EDBEngineError(pajak::text("Cannot read table file %1: %2").arg(shown_, msg));
        }
    }

private:
    // Members, so that a constructor that throws still closes what it opened.
    struct Connection {
        sqlite3* p = nullptr;
        ~Connection() { sqlite3_close_v2(p); }
        operator sqlite3*() const { return p; }
    };
    QString path_, shown_, copy_;
    std::unique_ptr<files::Snapshot> snapshot_;  // removed after the connection closes
    Connection db_;
    sql::Statement rows_;  // finalized before the connection closes
    int width_ = 0;
    qint64 total_ = -1;
};

// The server's table read through a cursor in one read-only snapshot: the count and the rows
// are of one moment, the rows arrive in batches (memory stays flat however large the
// table), and nothing is written on the server.
class ServerReader : public Reader {
public:
    ServerReader(const Alias& location, const schema::TableDef& def, const QList<schema::FieldDef>& fields)
        : c_(location.location, pajak::text("the export of %1").arg(def.tableName())), width_(int(fields.size()))
    {
        const QString where = pg::describe(location.location);
        c_.setTimeouts(TTable::busyTimeout(), pg::kLongReadTimeout);
        c_.begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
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
                throw EDatabaseError(pajak::text("%1: Type mismatch for field '%2', expecting: String actual: %3")
                                         .arg(def.tableName(), f.name, types[i]));
            columns << pg::quote(f.name);
        }
        const QString table = pg::quote(def.tableName());
        total_ = c_.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)).text(0, 0).toLongLong();
        // Key order by code point, as the embedded store orders (the server's own tables
        // are made with that collation, so the key's index serves it).
        c_.exec(QStringLiteral("DECLARE \"export_rows\" NO SCROLL CURSOR FOR SELECT %1 FROM %2 ORDER BY %3")
                    .arg(columns.join(QStringLiteral(", ")), table,
                         names.contains(def.primaryKey) ? pg::quote(def.primaryKey) : columns.join(QStringLiteral(", "))));
    }
    ~ServerReader() override { c_.rollback(); }

    bool next(QList<QByteArray>& texts) override
    {
        if (row_ >= batch_.rows()) {
            if (done_) return false;
            batch_ = c_.exec(QStringLiteral("FETCH %1 FROM \"export_rows\"").arg(kFetch));
            row_ = 0;
            if (batch_.rows() < kFetch) done_ = true;
            if (batch_.rows() == 0) return false;
        }
        texts.resize(width_);
        for (int i = 0; i < width_; ++i)
            texts[i] = QByteArray(PQgetvalue(batch_.get(), row_, i), PQgetlength(batch_.get(), row_, i));
        ++row_;
        return true;
    }
    qint64 total() const override { return total_; }

private:
    static constexpr int kFetch = 5000;
    pg::Connection c_;
    pg::Result batch_;
    int row_ = 0;
    int width_;
    bool done_ = false;
    qint64 total_ = -1;
};

// Names what keeps `target` from being written beside its place.
void checkTarget(const QString& target)
{
    const QFileInfo info(target);
    const QString dir = info.absolutePath();
    if (!QFileInfo(dir).isDir()) throw EDBEngineError(pajak::text("Cannot write %1: directory %2 does not exist").arg(target, dir));
    if (info.isDir()) throw EDBEngineError(pajak::text("Cannot write %1: it is a directory").arg(target));
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
void appendCsvField(QByteArray& line, const QByteArray& text)
{
    const bool quote = text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r');
    if (!quote) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

qint64 writeCsv(Reader& reader, const QList<schema::FieldDef>& fields, files::FileBeside& out, const QString& file, const Progress& progress)
{
    FILE* f = ::fdopen(out.fd(), "wb");
    if (!f) throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(file, systemError(errno)));
    out.releaseFd();
    struct Closer {
        FILE* f;
        ~Closer() { if (f) std::fclose(f); }
    } closer{f};

    QByteArray line;
    const auto put = [&] {
        line += "\r\n";
        if (std::fwrite(line.constData(), 1, size_t(line.size()), f) != size_t(line.size()))
            throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(file, systemError(errno)));
        line.clear();
    };
    for (int i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        appendCsvField(line, fields[i].name.toUtf8());
    }
    put();
    QList<QByteArray> texts;
    qint64 n = 0;
    while (reader.next(texts)) {
        for (int i = 0; i < texts.size(); ++i) {
            if (i) line += ',';
            appendCsvField(line, texts[i]);
        }
        put();
        ++n;
        if (progress && n % kProgressEvery == 0) progress(n, reader.total());
    }
    const int rc = std::fclose(f);
    closer.f = nullptr;
    if (rc != 0) throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(file, systemError(errno)));
    return n;
}

QString xlsxError(const QString& file, lxw_error e)
{
    return pajak::text("Cannot write %1: %2").arg(file, QString::fromLocal8Bit(lxw_strerror(e)));
}

// libxlsxwriter reports a failure on standard error too, in lines of its own that name its
// sources and the temporary file; the tool says what failed in its one line, so while the
// library closes (and writes) the workbook its own lines are kept out.
lxw_error closeQuietly(lxw_workbook* book)
{
    const files::LibraryQuiet quiet(STDERR_FILENO);
    return workbook_close(book);
}

// The value of an amount of digits alone that a sheet's number holds exactly (up to 15
// significant digits); nullopt for any other text, which then goes as text.
std::optional<double> exactNumber(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = 0;
    while (start + 1 < text.size() && text[start] == '0')
        ++start;
    if (text.size() - start > 15)
        return std::nullopt;
    qint64 v = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        v = i >= start ? v * 10 + (text[i] - '0') : v;
    }
    return double(v);
}

qint64 writeXlsx(Reader& reader, const schema::TableDef& def, const QList<schema::FieldDef>& fields, files::FileBeside& out,
                 const QString& file, const Progress& progress)
{
    // libxlsxwriter writes the file by its name; ours stays the owner-only one made beside.
    ::close(out.fd());
    out.releaseFd();
    // Rows go to a temporary file as they are written (constant memory), kept on the
    // target's disk rather than in a /tmp that may be memory.
    QByteArray tmpdir = QFile::encodeName(QFileInfo(file).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(out.path().constData(), &options);
    if (!book) throw EDBEngineError(pajak::text("Cannot write %1: out of memory").arg(file));
    struct Closer {
        lxw_workbook* book;
        ~Closer() { if (book) closeQuietly(book); }
    } closer{book};

    const QByteArray sheetName = def.tableName().toUtf8();
    // The sheet's rows file is made and unlinked at once: a Ctrl-C in between would leave it.
    lxw_worksheet* sheet = [&] {
        const files::SignalsHeld held;
        return workbook_add_worksheet(book, sheetName.constData());
    }();
    lxw_format* text = workbook_add_format(book);
    // The built-in text format ("@"): cells typed into later stay text too.
    constexpr uint8_t kTextFormat = 49;
    format_set_num_format_index(text, kTextFormat);
    lxw_format* head = workbook_add_format(book);
    format_set_num_format_index(head, kTextFormat);
    format_set_bold(head);
    // Amounts of digits are numbers, so that the office's formulas add them up; shown with
    // the thousands separator of the reader's own settings.
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "#,##0");
    if (!sheet || !text || !head || !number) throw EDBEngineError(pajak::text("Cannot write %1: out of memory").arg(file));
    QList<bool> amounts;
    for (const schema::FieldDef& f : fields)
        amounts << amount::isAmountField(f.name);

    for (int i = 0; i < fields.size(); ++i) {
        // A character of the default font is about one width unit; the margin keeps the
        // widest value and the bold name clear of the next column.
        const double width = double(std::max<qsizetype>(fields[i].width, fields[i].name.size())) + 2.0;
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), width, amounts[i] ? number : text);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    for (int i = 0; i < fields.size(); ++i) {
        const lxw_error e = worksheet_write_string(sheet, 0, lxw_col_t(i), fields[i].name.toUtf8().constData(), head);
        if (e != LXW_NO_ERROR) throw EDBEngineError(xlsxError(file, e));
    }

    QList<QByteArray> texts;
    qint64 n = 0;
    while (reader.next(texts)) {
        if (reader.total() > kSheetRows - 1 || n + 1 >= kSheetRows)
            throw EDBEngineError(pajak::text("Cannot write %1: table %2 has %3 records, more than a sheet's %4 rows hold")
                                     .arg(file, def.fileName).arg(reader.total()).arg(kSheetRows - 1));
        ++n;
        for (int i = 0; i < texts.size(); ++i) {
            // Every other field as text: an NPWP keeps its leading zeros, a name stays as typed.
            if (const std::optional<double> value = amounts.value(i) ? exactNumber(texts[i]) : std::nullopt) {
                const lxw_error e = worksheet_write_number(sheet, lxw_row_t(n), lxw_col_t(i), *value, number);
                if (e != LXW_NO_ERROR) throw EDBEngineError(xlsxError(file, e));
                continue;
            }
            withoutXmlNoncharacters(texts[i]);
            const lxw_error e = worksheet_write_string(sheet, lxw_row_t(n), lxw_col_t(i), texts[i].constData(), text);
            if (e != LXW_NO_ERROR) throw EDBEngineError(xlsxError(file, e));
        }
        if (progress && n % kProgressEvery == 0) progress(n, reader.total());
    }
    // The rows went to a temporary file whose write errors the library does not report: a
    // full disk there would give a sheet with rows missing.
    if (FILE* rows = sheet->optimize_tmpfile; rows && (std::fflush(rows) != 0 || std::ferror(rows)))
        throw EDBEngineError(pajak::text("Cannot write %1: %2").arg(file, systemError(errno ? errno : EIO)));
    closer.book = nullptr;
    // Closing assembles the parts through more such files.
    const lxw_error e = [&] {
        const files::SignalsHeld held;
        return closeQuietly(book);
    }();
    if (e != LXW_NO_ERROR) throw EDBEngineError(xlsxError(file, e));
    return n;
}

} // namespace

std::optional<Format> formatOf(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) return Format::Csv;
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) return Format::Xlsx;
    return std::nullopt;
}

QList<schema::FieldDef> exportedFields(const schema::TableDef& def)
{
    QList<schema::FieldDef> fields;
    for (const schema::FieldDef& f : def.fields)
        if (!(def.fileName == schema::users().fileName && f.name == QLatin1String("Password"))) fields << f;
    return fields;
}

qint64 exportTable(const QString& alias, const schema::TableDef& def, const QString& file, const Progress& progress)
{
    const auto format = formatOf(file);
    if (!format) throw EDBEngineError(pajak::text("Cannot write %1: the name must end in .csv or .xlsx").arg(file));
    const QList<schema::FieldDef> fields = exportedFields(def);
    const Alias location = aliases::resolveAny(alias);
    std::unique_ptr<Reader> rows;
    if (location.isServer()) rows = std::make_unique<ServerReader>(location, def, fields);
    else rows = std::make_unique<EmbeddedReader>(alias, def, fields);
    Reader& reader = *rows;
    checkTarget(file);
    files::FileBeside out(file);
    const qint64 n = *format == Format::Csv ? writeCsv(reader, fields, out, file, progress)
                                            : writeXlsx(reader, def, fields, out, file, progress);
    out.commit();
    if (progress) progress(n, n);
    return n;
}

} // namespace pajak::exporting
