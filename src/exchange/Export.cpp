#include "exchange/Export.h"

#include "data/Amount.h"
#include "data/Bulk.h"
#include "data/Exception.h"
#include "data/History.h"
#include "data/Text.h"
#include "data/files/FileBeside.h"
#include "data/files/LibraryQuiet.h"
#include "data/files/Signals.h"

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pajak::exporting {

namespace {

constexpr qint64 kProgressEvery = 8192;
// A sheet's rows, the field names' row included.
constexpr qint64 kSheetRows = LXW_ROW_MAX;

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// XML, and so a sheet, cannot hold U+FFFE and U+FFFF: a workbook with one is refused whole
// by a spreadsheet. They are written as U+FFFD, as text that cannot be shown is.
void withoutXmlNoncharacters(QByteArray& text)
{
    if (!text.contains("\xEF\xBF")) return;
    text.replace("\xEF\xBF\xBE", "\xEF\xBF\xBD").replace("\xEF\xBF\xBF", "\xEF\xBF\xBD");
}

using Reader = bulk::TableRows;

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
        ~Closer()
        {
            if (f) std::fclose(f);
        }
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
    if (text.isEmpty()) return std::nullopt;
    qsizetype start = 0;
    while (start + 1 < text.size() && text[start] == '0') ++start;
    if (text.size() - start > 15) return std::nullopt;
    qint64 v = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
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
        ~Closer()
        {
            if (book) closeQuietly(book);
        }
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
    for (const schema::FieldDef& f : fields) amounts << amount::isAmountField(f.name);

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
                                     .arg(file, def.fileName)
                                     .arg(reader.total())
                                     .arg(kSheetRows - 1));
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

namespace {

// The format `file`'s name asks for; refused before anything is read.
Format formatRequired(const QString& file)
{
    const auto format = formatOf(file);
    if (!format) throw EDBEngineError(pajak::text("Cannot write %1: the name must end in .csv or .xlsx").arg(file));
    return *format;
}

// Writes `reader`'s rows into `file` beside its place, put in place once whole.
qint64 writeFile(Format format, Reader& reader, const schema::TableDef& def, const QList<schema::FieldDef>& fields, const QString& file,
                 const Progress& progress)
{
    checkTarget(file);
    files::FileBeside out(file);
    const qint64 n
        = format == Format::Csv ? writeCsv(reader, fields, out, file, progress) : writeXlsx(reader, def, fields, out, file, progress);
    out.commit();
    return n;
}

} // namespace

qint64 exportTable(const QString& alias, const schema::TableDef& def, const QString& file, const Progress& progress)
{
    const Format format = formatRequired(file);
    const QList<schema::FieldDef> fields = exportedFields(def);
    const std::unique_ptr<bulk::Reader> location = bulk::openReader(alias, pajak::text("the export of %1").arg(def.tableName()));
    const std::unique_ptr<Reader> rows = location->rows(def, fields);
    const qint64 n = writeFile(format, *rows, def, fields, file, progress);
    if (progress) progress(n, n);
    return n;
}

// --- the record history ------------------------------------------------------------------

namespace {

// The history's lines as rows, one per field changed (a summary or an entry without fields:
// one line), newest first, as `pajak-data history` prints them.
class HistoryReader : public Reader {
public:
    explicit HistoryReader(const QString& alias)
    {
        history::each(alias, {}, [&](const history::Entry& e) {
            const QList<history::FieldChange> fields = e.fields();
            const QString when = e.when().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const auto line = [&](const QString& field, const QString& before, const QString& after) {
                rows_ << QList<QByteArray>{when.toUtf8(),
                                           history::whoText(e).toUtf8(),
                                           e.table.toUtf8(),
                                           e.key.toUtf8(),
                                           history::kindText(e.kind).toUtf8(),
                                           field.toUtf8(),
                                           before.toUtf8(),
                                           after.toUtf8()};
            };
            if (fields.isEmpty()) line({}, {}, {});
            for (const history::FieldChange& f : fields)
                line(f.field, f.withheld ? QString() : f.before, f.withheld ? pajak::text("changed") : f.after);
        });
    }
    bool next(QList<QByteArray>& texts) override
    {
        if (at_ >= rows_.size()) return false;
        texts = rows_[at_++];
        return true;
    }
    qint64 total() const override { return rows_.size(); }

private:
    QList<QList<QByteArray>> rows_;
    qsizetype at_ = 0;
};

} // namespace

qint64 exportHistory(const QString& alias, const QString& file)
{
    const Format format = formatRequired(file);
    schema::TableDef def{QStringLiteral("pajak_history"), {}, {}};
    // Titled in the language its texts are in.
    for (const QString& name : {pajak::text("When"), pajak::text("Who"), pajak::text("Table"), pajak::text("Key"), pajak::text("Kind"),
                                pajak::text("Field"), pajak::text("Before"), pajak::text("After")})
        def.fields << schema::FieldDef{name, 0};
    HistoryReader reader(alias);
    return writeFile(format, reader, def, def.fields, file, {});
}

} // namespace pajak::exporting
