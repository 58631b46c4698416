// XLSX (Office Open XML) workbooks: the sheet's XML streamed from the zip, the shared strings
// and the styles (to tell a date from a number) read first and held. The sheet, which may hold
// millions of rows, is read by a scanner of the few constructs sheets are written in; the
// general XML reader takes over whatever else a file holds.

#include "data/Exception.h"
#include "data/Text.h"
#include "exchange/sheets/Readers.h"
#include "exchange/sheets/Zip.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>

namespace pajak::sheets::detail {

namespace {

using Token = QXmlStreamReader::TokenType;

// The most characters a cell's text is read to (a spreadsheet program keeps at most half as
// many): a hostile file's endless text costs no more memory than this.
constexpr qsizetype kMaxCellText = 1 << 16;
// The most characters the shared texts, held while the sheet is read, may have in all.
constexpr qsizetype kMaxSharedText = qsizetype(1) << 27;

// An entry's XML read whole (the small parts).
class Part {
public:
    Part(const Zip& zip, const QString& name) : name_(name), bytes_(zip.read(name)), path_(zip.path()), xml(bytes_) {}
    void check() const
    {
        if (xml.hasError()) throw EDBEngineError(text("%1 is damaged: %2 (in %3)").arg(path_, xml.errorString(), name_));
    }

private:
    QString name_;
    QByteArray bytes_;
    QString path_;

public:
    QXmlStreamReader xml; // after the bytes it reads
};

// A part's relationships (id to target, and targets by type), its targets made full names.
struct Relations {
    QHash<QString, QString> byId;
    QHash<QString, QString> byType; // the last part of the type ("sharedStrings")
};

QString folderOf(const QString& part) { return part.left(part.lastIndexOf(QLatin1Char('/')) + 1); }

QString resolved(const QString& base, const QString& target)
{
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = (folderOf(base) + target).split(QLatin1Char('/'));
    QStringList out;
    for (const QString& p : parts) {
        if (p == QLatin1String("..")) {
            if (!out.isEmpty()) out.removeLast();
        } else if (p != QLatin1String(".") && !p.isEmpty()) {
            out << p;
        }
    }
    return out.join(QLatin1Char('/'));
}

Relations relationsOf(const Zip& zip, const QString& part)
{
    Relations r;
    const QString name
        = folderOf(part) + QStringLiteral("_rels/") + part.mid(part.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(".rels");
    if (!zip.has(name)) return r;
    Part rels(zip, name);
    while (!rels.xml.atEnd()) {
        if (rels.xml.readNext() != Token::StartElement || rels.xml.name() != QLatin1String("Relationship")) continue;
        const QString target = resolved(part, attribute(rels.xml, QLatin1StringView("Target")));
        r.byId.insert(attribute(rels.xml, QLatin1StringView("Id")), target);
        const QString type = attribute(rels.xml, QLatin1StringView("Type"));
        r.byType.insert(type.mid(type.lastIndexOf(QLatin1Char('/')) + 1), target);
    }
    rels.check();
    return r;
}

// Whether a number format shows a date or a time: the built-in ones by number, the file's own
// by the codes left once quoted text, escapes and bracketed colours and locales are dropped
// ("[h]:mm" is elapsed time, and a time all the same).
bool isDateFormat(int id, const QString& code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58)) return true;
    if (code.isEmpty()) return false;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            if (end < 0) return false;
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            if (inside == QLatin1String("h") || inside == QLatin1String("hh") || inside == QLatin1String("m")
                || inside == QLatin1String("mm") || inside == QLatin1String("s") || inside == QLatin1String("ss"))
                return true;
            i = end;
        } else if (QStringLiteral("dmyhsDMYHS").contains(c)) {
            return true;
        } else if (c == QLatin1Char(';')) {
            break; // the positive numbers' section decides
        }
    }
    return false;
}

// For each cell style (the s attribute), whether it shows a date.
std::vector<bool> dateStyles(const Zip& zip, const QString& name)
{
    std::vector<bool> styles;
    if (name.isEmpty() || !zip.has(name)) return styles;
    Part part(zip, name);
    QHash<int, QString> codes;
    bool inCellXfs = false;
    while (!part.xml.atEnd()) {
        const Token t = part.xml.readNext();
        if (t == Token::StartElement) {
            const auto n = part.xml.name();
            if (n == QLatin1String("numFmt")) {
                codes.insert(attribute(part.xml, QLatin1StringView("numFmtId")).toInt(),
                             attribute(part.xml, QLatin1StringView("formatCode")));
            } else if (n == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (n == QLatin1String("xf") && inCellXfs) {
                const int id = attribute(part.xml, QLatin1StringView("numFmtId")).toInt();
                styles.push_back(isDateFormat(id, codes.value(id)));
            }
        } else if (t == Token::EndElement && part.xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    part.check();
    return styles;
}

// The text of a string item (<si> or <is>): its <t> runs, without the phonetic guides (<rPh>).
// The reader stands on the item's start; it is left on its end.
template <typename Next>
QString itemText(QXmlStreamReader& xml, Next&& next)
{
    QString out;
    int depth = 1;
    bool inText = false;
    int phonetic = 0;
    while (depth > 0) {
        const Token t = next();
        if (t == Token::StartElement) {
            ++depth;
            if (xml.name() == QLatin1String("rPh")) ++phonetic;
            if (xml.name() == QLatin1String("t")) inText = true;
        } else if (t == Token::EndElement) {
            --depth;
            if (xml.name() == QLatin1String("rPh")) --phonetic;
            if (xml.name() == QLatin1String("t")) inText = false;
        } else if (t == Token::Characters && inText && phonetic == 0 && out.size() <= kMaxCellText) {
            if (out.isEmpty())
                out = xml.text().toString();
            else
                out += xml.text();
        } else if (t == Token::EndDocument || t == Token::Invalid) {
            break;
        }
    }
    return out;
}

// A cell's t attribute, as far as the reader tells kinds apart: any other is a number.
enum class CellType { Number, Inline, Shared, Str, Boolean, Error, Date };

template <typename View>
CellType typeOf(View t)
{
    if (t == QLatin1String("inlineStr")) return CellType::Inline;
    if (t == QLatin1String("s")) return CellType::Shared;
    if (t == QLatin1String("str")) return CellType::Str;
    if (t == QLatin1String("b")) return CellType::Boolean;
    if (t == QLatin1String("e")) return CellType::Error;
    if (t == QLatin1String("d")) return CellType::Date;
    return CellType::Number;
}

// A <c> as read, before it means anything: its kind and style, the text of its <v> elements,
// whether it has a formula, the text of its (last) <is>.
struct CellRead {
    CellType type = CellType::Number;
    int style = 0;
    QString value;
    bool hasValue = false, formula = false;
    QString inlineText;
    bool hasInline = false;
    bool tooLong = false; // its text, or the shared text it names, longer than kMaxCellText
};

// What both readings of a sheet share: the file (for messages), its shared strings and which
// styles show dates, and what a cell read comes to.
struct Book {
    QString path;
    QStringList strings;
    std::vector<bool> dates;

    [[noreturn]] void badRow(const QString& r) const { throw EDBEngineError(text("%1 is damaged: a row numbered '%2'").arg(path, r)); }
    [[noreturn]] void badCell(const QString& ref) const { throw EDBEngineError(text("%1 is damaged: a cell named '%2'").arg(path, ref)); }

    // Sets c.tooLong, and gives an empty cell then.
    Cell cellOf(CellRead& c) const
    {
        Cell cell;
        c.tooLong = c.value.size() > kMaxCellText || c.inlineText.size() > kMaxCellText;
        if (c.tooLong) return cell;
        if (c.type == CellType::Inline) {
            cell.kind = c.hasInline ? Cell::Text : Cell::Empty;
            cell.text = std::move(c.inlineText);
        } else if (!c.hasValue) {
            // A formula whose result was never stored (written by a program that does not
            // calculate) has nothing to give.
            if (c.formula) cell = Cell{Cell::Error, text("a formula without a stored result")};
        } else if (c.type == CellType::Shared) {
            bool ok = false;
            const int i = c.value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= strings.size())
                throw EDBEngineError(text("%1 is damaged: a cell names shared text %2, which is not there").arg(path, c.value));
            c.tooLong = strings[i].size() > kMaxCellText;
            if (!c.tooLong) cell = Cell{Cell::Text, strings[i]};
        } else if (c.type == CellType::Str) {
            cell = Cell{Cell::Text, std::move(c.value)};
        } else if (c.type == CellType::Boolean) {
            cell = Cell{Cell::Boolean, c.value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE")};
        } else if (c.type == CellType::Error) {
            cell = Cell{Cell::Error, std::move(c.value)};
        } else if (c.type == CellType::Date) {
            cell = Cell{Cell::Date, std::move(c.value)};
        } else {
            const int s = c.style;
            const bool date = s >= 0 && std::size_t(s) < dates.size() && dates[std::size_t(s)];
            cell = Cell{date ? Cell::Date : Cell::Number, c.value.trimmed()};
            if (date) {
                // A date as people read it in a message: whole days since the sheets' day 0.
                bool whole = false;
                const qint64 days = cell.text.toLongLong(&whole);
                if (whole && days > 0 && days < 2958466) cell.text = QDate(1899, 12, 30).addDays(days).toString(Qt::ISODate);
            }
        }
        return cell;
    }
};

// A cell in its column of `row`, the columns before it filled with empty cells; one too long
// makes the row's problem instead.
void place(Row& row, int column, Cell&& cell, const CellRead& read)
{
    if (read.tooLong && row.problem.isEmpty())
        row.problem = text("cell %1 holds more than %2 characters").arg(cellName(column, row.line)).arg(kMaxCellText);
    if (cell.kind == Cell::Empty) return;
    while (row.cells.size() < column) row.cells.append(Cell{});
    if (row.cells.size() == column)
        row.cells.append(std::move(cell));
    else
        row.cells[column] = std::move(cell);
}

// The general reading of a sheet: QXmlStreamReader, which takes every construct of XML (a
// document type, CDATA, comments, prefixed elements, other encodings) and says what is wrong
// with a document that is not well formed.
class GeneralSheet {
public:
    GeneralSheet(const Zip& zip, const QString& part, const Book& book) : sheet_(zip, part), book_(book) {}
    qint64 done() const { return sheet_.done(); }
    qint64 total() const { return sheet_.total(); }

    // The next <row>, however empty; false after the last.
    bool readRow(Row& row)
    {
        for (;;) {
            const Token t = sheet_.next();
            if (t == Token::EndDocument) return false;
            if (t == Token::StartElement && xml().name() == QLatin1String("row")) break;
        }
        const QString r = attribute(xml(), QLatin1StringView("r"));
        line_ = r.isEmpty() ? line_ + 1 : r.toLongLong();
        if (line_ <= 0) book_.badRow(r);
        row.line = line_;
        row.cells.clear();
        row.problem.clear();
        int column = -1;
        for (;;) {
            const Token t = sheet_.next();
            if (t == Token::EndElement && xml().name() == QLatin1String("row")) return true;
            if (t != Token::StartElement || xml().name() != QLatin1String("c")) continue;
            // The cell's attributes looked at once: each look at them copies them all.
            QStringView ref, type, style;
            const QXmlStreamAttributes attributes = xml().attributes();
            for (const QXmlStreamAttribute& a : attributes) {
                if (a.name() == QLatin1String("r"))
                    ref = a.value();
                else if (a.name() == QLatin1String("t"))
                    type = a.value();
                else if (a.name() == QLatin1String("s"))
                    style = a.value();
            }
            column = ref.isEmpty() ? column + 1 : columnOf(ref);
            // Spreadsheets stop at column XFD; a larger one is no sheet's.
            if (column < 0 || column >= 16384) book_.badCell(ref.toString());
            CellRead read;
            read.type = typeOf(type);
            read.style = style.isEmpty() ? 0 : int(style.toInt());
            readCell(read);
            Cell cell = book_.cellOf(read);
            place(row, column, std::move(cell), read);
        }
    }

private:
    QXmlStreamReader& xml() { return sheet_.xml; }

    // The reader stands on a <c>; leaves it on its end.
    void readCell(CellRead& read)
    {
        bool inValue = false;
        for (;;) {
            const Token t = sheet_.next();
            if (t == Token::EndElement && xml().name() == QLatin1String("c")) break;
            if (t == Token::StartElement) {
                const auto n = xml().name();
                if (n == QLatin1String("v")) {
                    inValue = true;
                    read.hasValue = true;
                } else if (n == QLatin1String("f")) {
                    read.formula = true;
                } else if (n == QLatin1String("is")) {
                    read.inlineText = itemText(xml(), [&] { return sheet_.next(); });
                    read.hasInline = true;
                }
            } else if (t == Token::EndElement && xml().name() == QLatin1String("v")) {
                inValue = false;
            } else if (t == Token::Characters && inValue && read.value.size() <= kMaxCellText) {
                if (read.value.isEmpty())
                    read.value = xml().text().toString();
                else
                    read.value += xml().text();
            }
        }
    }

    ZipXml sheet_;
    const Book& book_;
    qint64 line_ = 0;
};

// Whether bytes are ASCII digits, at least one and at most `most` of them.
bool digits(std::string_view s, std::size_t most)
{
    if (s.empty() || s.size() > most) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

qint64 number(std::string_view s)
{
    qint64 n = 0;
    for (const char c : s) n = n * 10 + (c - '0');
    return n;
}

bool ascii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool nameStart(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'; }
bool nameChar(unsigned char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool space(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Whether a character XML 1.0 allows.
bool xmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Where the bytes from `b` stop being characters XML allows, in strict UTF-8 (`e` when all are):
// `bad` says they stop at a wrong byte, else at a sequence cut off by `e`, to be continued
// (wrong too when `whole`, the entry's end).
const char* validUpTo(const char* from, const char* to, bool whole, bool& bad)
{
    const auto* p = reinterpret_cast<const unsigned char*>(from);
    const auto* e = reinterpret_cast<const unsigned char*>(to);
    while (p < e) {
        // Eight printable ASCII bytes at a time: none with its high bit, none below a space.
        while (e - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (((w | (w - 0x2020202020202020ULL)) & 0x8080808080808080ULL) != 0) break;
            p += 8;
        }
        if (p == e) break;
        const unsigned c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                bad = true;
                return reinterpret_cast<const char*>(p);
            }
            ++p;
            continue;
        }
        int n = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            code = c & 0x07;
        } else {
            bad = true;
            return reinterpret_cast<const char*>(p);
        }
        if (e - p < n + 1) {
            bad = whole;
            return reinterpret_cast<const char*>(p);
        }
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80) {
                bad = true;
                return reinterpret_cast<const char*>(p);
            }
            code = (code << 6) | (p[k] & 0x3F);
        }
        if ((n == 2 && code < 0x800) || (n == 3 && code < 0x10000) || !xmlChar(code)) {
            bad = true;
            return reinterpret_cast<const char*>(p);
        }
        p += n + 1;
    }
    return to;
}

void appendCode(QString& s, char32_t c)
{
    if (c < 0x10000) {
        s.append(QChar(char16_t(c)));
    } else {
        s.append(QChar(QChar::highSurrogate(c)));
        s.append(QChar(QChar::lowSurrogate(c)));
    }
}

constexpr std::size_t kScanBuffer = std::size_t(1) << 20;
constexpr std::size_t kScanDepth = 256;
constexpr std::size_t kScanRun = std::size_t(8) << 20; // below the general reader's limit of a token

// The quick reading of a sheet: a strict scanner of the little of XML that sheets are written
// in (UTF-8, elements without prefixes, attributes without references, text with the five
// entities and character references) that reads the rows as the general reading does. Any
// other construct, or anything not well formed, it leaves to the general reading, which then
// reads the sheet again from its start (the rows given so far skipped): that one takes what
// XML allows and says what is wrong in its own words, of a damaged sheet's cells too. Its buffer is of a fixed size; a tag
// longer than that too is left to the general reading.
class ScannedSheet {
public:
    enum class Got { Row, End, Other };

    ScannedSheet(const Zip& zip, const QString& part, const Book& book, std::size_t buffer)
        : zip_(zip), part_(part), book_(book), buffer_(buffer)
    {
        const QByteArray utf8 = part.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip.handle(), utf8.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) total_ = qint64(st.size);
        file_ = zip_fopen(zip.handle(), utf8.constData(), 0);
        if (!file_) throw EDBEngineError(text("%1 is damaged: %2 (in %3)").arg(zip.path(), text("the part is missing"), part));
        attrs_.reserve(16);
        open_.reserve(16);
    }
    ~ScannedSheet()
    {
        if (file_) zip_fclose(file_);
    }
    ScannedSheet(const ScannedSheet&) = delete;
    ScannedSheet& operator=(const ScannedSheet&) = delete;

    qint64 done() const { return done_; }
    qint64 total() const { return total_; }

    // The next <row>, however empty, as the general reading reads it.
    Got readRow(Row& row)
    {
        for (;;) {
            const Tok t = next(nullptr);
            if (t == Tok::Other) return Got::Other;
            if (t == Tok::Eof) return Got::End;
            if (t == Tok::Start && name_ == "row") break;
        }
        const Attr* r = attr("r", true);
        const std::string_view rv = r ? r->value : std::string_view();
        if (rv.empty()) {
            ++line_;
        } else if (digits(rv, 18)) {
            line_ = number(rv);
        } else {
            line_ = utf8(rv).toLongLong();
        }
        if (line_ <= 0) book_.badRow(utf8(rv));
        row.line = line_;
        row.cells.clear();
        row.problem.clear();
        int column = -1;
        for (;;) {
            const Tok t = next(nullptr);
            if (t == Tok::End) return Got::Row;
            if (t != Tok::Start || name_ != "c") return Got::Other;
            // The last of each, as the general reading takes them.
            const Attr* ref = attr("r", false);
            const Attr* type = attr("t", false);
            const Attr* style = attr("s", false);
            const std::string_view refv = ref ? ref->value : std::string_view();
            if (refv.empty())
                ++column;
            else if (ascii(refv))
                column = columnOfAscii(refv);
            else
                column = columnOf(utf8(refv));
            if (column < 0 || column >= 16384) book_.badCell(utf8(refv));
            CellRead read;
            if (type) read.type = typeOf(QLatin1StringView(type->value.data(), qsizetype(type->value.size())));
            if (style && !style->value.empty())
                read.style = digits(style->value, 9) ? int(number(style->value)) : utf8(style->value).toInt();
            if (!readCell(read)) return Got::Other;
            Cell cell = book_.cellOf(read);
            place(row, column, std::move(cell), read);
        }
    }

    // The next <si>'s text, as sharedStrings() reads it: Row for one.
    Got readItem(QString& out)
    {
        for (;;) {
            const Tok t = next(nullptr);
            if (t == Tok::Other) return Got::Other;
            if (t == Tok::Eof) return Got::End;
            if (t == Tok::Start && name_ == "si") break;
        }
        return itemText(out) ? Got::Row : Got::Other;
    }

private:
    enum class Tok { Start, End, Eof, Other };
    enum class Parse { Ok, More, Other };
    struct Attr {
        std::string_view name;  // as written, a prefix with it
        std::string_view local; // without the prefix
        std::string_view value;
        bool declaration; // xmlns or xmlns:p, which is no attribute to the general reading
    };

    // The first (or the last) attribute of the element just started with the local name `local`.
    const Attr* attr(std::string_view local, bool first) const
    {
        const Attr* found = nullptr;
        for (const Attr& a : attrs_) {
            if (a.declaration || a.local != local) continue;
            found = &a;
            if (first) break;
        }
        return found;
    }

    static int columnOfAscii(std::string_view ref)
    {
        int column = 0;
        int letters = 0;
        for (char c : ref) {
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c < 'A' || c > 'Z') break;
            column = column * 26 + (c - 'A' + 1);
            if (++letters > 3) return -1;
        }
        return letters == 0 ? -1 : column - 1;
    }

    // The rest of a <c> just started: its <v>, <f> and <is>; false for anything else.
    bool readCell(CellRead& read)
    {
        for (;;) {
            const Tok t = next(nullptr);
            if (t == Tok::End) return true;
            if (t != Tok::Start) return false;
            if (name_ == "v") {
                read.hasValue = true;
                if (next(&read.value) != Tok::End) return false;
            } else if (name_ == "f") {
                read.formula = true;
                if (next(nullptr) != Tok::End) return false;
            } else if (name_ == "is") {
                if (!itemText(read.inlineText)) return false;
                read.hasInline = true;
            } else {
                return false;
            }
        }
    }

    // An <is> just started, read to its end: its <t> runs without the phonetic guides, as the
    // general reading's itemText() counts them.
    bool itemText(QString& out)
    {
        out.clear();
        int depth = 1;
        bool inText = false;
        int phonetic = 0;
        while (depth > 0) {
            const Tok t = next(inText && phonetic == 0 ? &out : nullptr);
            if (t == Tok::Start) {
                ++depth;
                if (name_ == "rPh") ++phonetic;
                if (name_ == "t") inText = true;
            } else if (t == Tok::End) {
                --depth;
                if (name_ == "rPh") --phonetic;
                if (name_ == "t") inText = false;
            } else {
                return false;
            }
        }
        return true;
    }

    // The next start or end of an element (an empty element gives both), the text before it
    // appended to `sink` when there is one; Other for what this reading leaves to the general one.
    Tok next(QString* sink)
    {
        if (!started_) {
            started_ = true;
            if (!declaration()) return Tok::Other;
        }
        if (endPending_) {
            endPending_ = false;
            ended_ = std::move(open_.back());
            open_.pop_back();
            name_ = ended_;
            return Tok::End;
        }
        for (;;) {
            if (pos_ >= lim_) {
                if (more()) continue;
                return !bad_ && eof_ && lim_ == have_ && open_.empty() && rootSeen_ ? Tok::Eof : Tok::Other;
            }
            Parse r;
            if (buffer_[pos_] == '<') {
                Tok t = Tok::Other;
                r = tag(t);
                if (r == Parse::Ok) {
                    run_ = 0;
                    return t;
                }
            } else {
                const std::size_t before = pos_;
                r = open_.empty() ? spaces() : chars(sink);
                // Text as long as the general reader refuses (it holds a text whole): its words.
                run_ += pos_ - before;
                if (run_ > kScanRun) return Tok::Other;
            }
            if (r == Parse::Other) return Tok::Other;
            if (r == Parse::More && !more()) return Tok::Other;
        }
    }

    // More of the entry after what is still to be read, checked as characters; false when none came.
    bool more()
    {
        if (bad_ || eof_) return false;
        if (pos_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + pos_, have_ - pos_);
            have_ -= pos_;
            lim_ -= pos_;
            pos_ = 0;
        }
        if (have_ == buffer_.size()) {
            bad_ = true; // a tag longer than the buffer
            return false;
        }
        const zip_int64_t n = zip_fread(file_, buffer_.data() + have_, buffer_.size() - have_);
        if (n < 0)
            throw EDBEngineError(
                text("%1 is damaged: %2 (in %3)").arg(zip_.path(), QString::fromUtf8(zip_error_strerror(zip_file_get_error(file_))), part_));
        if (n == 0)
            eof_ = true;
        else
            done_ += n, have_ += std::size_t(n);
        bool bad = false;
        lim_ = std::size_t(validUpTo(buffer_.data() + lim_, buffer_.data() + have_, eof_, bad) - buffer_.data());
        bad_ = bad;
        return n > 0 && !bad_;
    }

    // The XML declaration, if the entry starts with one: version 1.0, in UTF-8.
    bool declaration()
    {
        while (lim_ - pos_ < 6 && more()) {}
        const std::string_view head(buffer_.data() + pos_, lim_ - pos_);
        if (head.substr(0, 2) != "<?") return true; // none: UTF-8 then, unless a byte order mark says otherwise
        if (head.size() < 6 || head.substr(0, 5) != "<?xml" || !space(static_cast<unsigned char>(head[5]))) return false;
        std::size_t end;
        while ((end = std::string_view(buffer_.data() + pos_, lim_ - pos_).find("?>")) == std::string_view::npos)
            if (!more()) return false;
        std::string_view rest(buffer_.data() + pos_ + 5, end - 5);
        static const char* const kNames[] = {"version", "encoding", "standalone"};
        int at = 0; // the first of kNames that may still come, in their order
        while (!rest.empty()) {
            std::size_t i = 0;
            while (i < rest.size() && space(static_cast<unsigned char>(rest[i]))) ++i;
            if (i == rest.size()) break;
            if (i == 0) return false;
            rest.remove_prefix(i);
            const std::size_t eq = rest.find('=');
            if (eq == std::string_view::npos) return false;
            const std::string_view name = rest.substr(0, eq);
            rest.remove_prefix(eq + 1);
            if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return false;
            const std::size_t close = rest.find(rest[0], 1);
            if (close == std::string_view::npos) return false;
            const std::string_view value = rest.substr(1, close - 1);
            rest.remove_prefix(close + 1);
            int k = 0;
            while (k < 3 && name != kNames[k]) ++k;
            if (k == 3 || k < at || (at == 0 && k != 0)) return false;
            if (k == 0 && value != "1.0") return false;
            if (k == 1 && QLatin1StringView(value.data(), qsizetype(value.size())).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return false;
            if (k == 2 && value != "yes" && value != "no") return false;
            at = k + 1;
        }
        if (at == 0) return false; // a declaration names its version
        pos_ += end + 2;
        return true;
    }

    // Outside the document element: white space only.
    Parse spaces()
    {
        while (pos_ < lim_ && buffer_[pos_] != '<') {
            if (!space(static_cast<unsigned char>(buffer_[pos_]))) return Parse::Other;
            ++pos_;
        }
        return Parse::Ok;
    }

    // Text up to the next tag (or the buffer's end), appended to `sink` when there is one.
    Parse chars(QString* sink)
    {
        const char* const base = buffer_.data();
        const char* p = base + pos_;
        const char* const e = base + lim_;
        const char* run = p;
        unsigned high = 0;
        const auto flush = [&](const char* to) {
            if (sink && to > run && sink->size() <= kMaxCellText) {
                // The usual text of one piece made to its size (an append would leave room).
                if (sink->isEmpty())
                    *sink = high < 0x80 ? QString::fromLatin1(run, to - run) : QString::fromUtf8(run, to - run);
                else if (high < 0x80)
                    sink->append(QLatin1StringView(run, to - run));
                else
                    sink->append(QString::fromUtf8(run, to - run));
            }
            high = 0;
            pos_ = std::size_t(to - base);
        };
        while (p < e) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '<') break;
            if (c == '&') {
                flush(p);
                char32_t code = 0;
                const Parse r = reference(p, e, code);
                if (r != Parse::Ok) return r;
                if (sink && sink->size() <= kMaxCellText) appendCode(*sink, code);
                p = base + pos_;
                run = p;
                continue;
            }
            if (c == '\r') {
                // Line ends as XML reads them: CR LF and a lone CR are LF.
                flush(p);
                if (p + 1 >= e && !eof_) return Parse::More;
                if (sink && sink->size() <= kMaxCellText) sink->append(QLatin1Char('\n'));
                p += p + 1 < e && p[1] == '\n' ? 2 : 1;
                run = p;
                pos_ = std::size_t(p - base);
                continue;
            }
            if (c == ']') {
                if (e - p < 3 && !eof_) {
                    flush(p);
                    return Parse::More;
                }
                if (e - p >= 3 && p[1] == ']' && p[2] == '>') return Parse::Other;
            }
            high |= c;
            ++p;
        }
        flush(p);
        return Parse::Ok;
    }

    // The entity or character reference at `p`; on Ok, pos_ is after it.
    Parse reference(const char* p, const char* e, char32_t& code)
    {
        const std::size_t room = std::size_t(std::min<std::ptrdiff_t>(e - p, 16));
        const std::string_view at(p, room);
        const std::size_t semi = at.find(';');
        if (semi == std::string_view::npos) return room < 16 && !eof_ ? Parse::More : Parse::Other;
        const std::string_view name = at.substr(1, semi - 1);
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view d = name.substr(hex ? 2 : 1);
            if (d.empty() || d.size() > (hex ? 6u : 7u)) return Parse::Other;
            code = 0;
            for (const char c : d) {
                int v;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else
                    return Parse::Other;
                code = code * (hex ? 16 : 10) + char32_t(v);
            }
            if (!xmlChar(code)) return Parse::Other;
        } else {
            return Parse::Other;
        }
        pos_ = std::size_t(p - buffer_.data()) + semi + 1;
        return Parse::Ok;
    }

    // A name at `p`: ASCII letters, digits and ._- (not first), one colon at most. Its end,
    // or null when there is none this reading takes; `more` when the buffer ends in it.
    static const char* nameAt(const char* p, const char* e, std::size_t& colon, bool& more)
    {
        const char* const b = p;
        colon = std::string_view::npos;
        if (p >= e) return more = true, nullptr;
        if (!nameStart(static_cast<unsigned char>(*p))) return nullptr;
        for (++p;; ++p) {
            if (p >= e) return more = true, nullptr;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (nameChar(c)) continue;
            if (c == ':' && colon == std::string_view::npos) {
                colon = std::size_t(p - b);
                if (p + 1 >= e) return more = true, nullptr;
                if (!nameStart(static_cast<unsigned char>(p[1]))) return nullptr;
                continue;
            }
            return p;
        }
    }

    // The tag at pos_.
    Parse tag(Tok& tok)
    {
        const char* const base = buffer_.data();
        const char* const e = base + lim_;
        const char* p = base + pos_ + 1;
        if (p >= e) return Parse::More;
        const bool end = *p == '/';
        if (end)
            ++p;
        else if (*p == '!' || *p == '?')
            return Parse::Other; // comments, CDATA, instructions
        std::size_t colon;
        bool more = false;
        const char* n = p;
        p = nameAt(p, e, colon, more);
        if (!p) return more ? Parse::More : Parse::Other;
        if (colon != std::string_view::npos) return Parse::Other;
        const std::string_view name(n, std::size_t(p - n));
        if (end) {
            while (p < e && space(static_cast<unsigned char>(*p))) ++p;
            if (p >= e) return Parse::More;
            if (*p != '>') return Parse::Other;
            if (open_.empty() || open_.back() != name) return Parse::Other;
            ended_ = std::move(open_.back());
            open_.pop_back();
            name_ = ended_;
            pos_ = std::size_t(p + 1 - base);
            tok = Tok::End;
            return Parse::Ok;
        }
        attrs_.clear();
        bool empty = false;
        for (;;) {
            const char* const before = p;
            while (p < e && space(static_cast<unsigned char>(*p))) ++p;
            if (p >= e) return Parse::More;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p + 1 >= e) return Parse::More;
                if (p[1] != '>') return Parse::Other;
                p += 2;
                empty = true;
                break;
            }
            if (p == before) return Parse::Other; // attributes apart by white space
            const char* a = p;
            std::size_t acolon;
            p = nameAt(p, e, acolon, more);
            if (!p) return more ? Parse::More : Parse::Other;
            const std::string_view aname(a, std::size_t(p - a));
            while (p < e && space(static_cast<unsigned char>(*p))) ++p;
            if (p >= e) return Parse::More;
            if (*p != '=') return Parse::Other;
            ++p;
            while (p < e && space(static_cast<unsigned char>(*p))) ++p;
            if (p >= e) return Parse::More;
            const char quote = *p;
            if (quote != '"' && quote != '\'') return Parse::Other;
            ++p;
            const char* v = p;
            const void* close = std::memchr(p, quote, std::size_t(e - p));
            if (!close) return Parse::More;
            p = static_cast<const char*>(close);
            const std::string_view value(v, std::size_t(p - v));
            ++p;
            // References and white space other than spaces are normalised in a value: the general reading's.
            if (value.find_first_of("<&\t\n\r") != std::string_view::npos) return Parse::Other;
            Attr at{aname, acolon == std::string_view::npos ? aname : aname.substr(acolon + 1), value, false};
            at.declaration = aname == "xmlns" || (acolon != std::string_view::npos && aname.substr(0, acolon) == "xmlns");
            attrs_.push_back(at);
        }
        if (!elementOk()) return Parse::Other;
        if (open_.size() >= kScanDepth || (open_.empty() && rootSeen_)) return Parse::Other;
        if (open_.empty()) rootSeen_ = true;
        open_.emplace_back(name);
        name_ = name;
        endPending_ = empty;
        pos_ = std::size_t(p - base);
        tok = Tok::Start;
        return Parse::Ok;
    }

    // The attributes of an element just read: none twice, namespaces declared on the document
    // element alone and every prefix declared there (or xml).
    bool elementOk()
    {
        const bool root = open_.empty();
        for (std::size_t i = 0; i < attrs_.size(); ++i) {
            const Attr& a = attrs_[i];
            for (std::size_t j = 0; j < i; ++j) {
                if (attrs_[j].name == a.name) return false;
                if (!a.declaration && !attrs_[j].declaration && attrs_[j].local == a.local) return false;
            }
            if (!a.declaration) continue;
            if (!root) return false;
            if (a.name != "xmlns") {
                if (a.value.empty() || a.local == "xml" || a.local == "xmlns") return false;
                prefixes_.emplace_back(a.local);
            }
        }
        for (const Attr& a : attrs_) {
            if (a.declaration || a.name.size() == a.local.size()) continue;
            const std::string_view prefix = a.name.substr(0, a.name.size() - a.local.size() - 1);
            if (prefix == "xml") continue;
            if (std::find(prefixes_.begin(), prefixes_.end(), prefix) == prefixes_.end()) return false;
        }
        return true;
    }

    const Zip& zip_;
    QString part_;
    const Book& book_;
    zip_file* file_ = nullptr;
    qint64 done_ = 0, total_ = -1;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, lim_ = 0, have_ = 0; // read up to pos_, checked up to lim_, held up to have_
    bool started_ = false, eof_ = false, bad_ = false, rootSeen_ = false, endPending_ = false;
    std::string_view name_; // of the element just started or ended
    std::string ended_;
    std::vector<Attr> attrs_;
    std::vector<std::string> open_;
    std::vector<std::string> prefixes_;
    std::size_t run_ = 0; // bytes of text since the last tag
    qint64 line_ = 0;
};

// The shared texts by index: each <si>'s text, read by the scanner, or by the general reader
// when the part holds what the scanner leaves to it.
QStringList sharedStrings(const Zip& zip, const QString& name, std::size_t scanBuffer)
{
    QStringList strings;
    if (name.isEmpty() || !zip.has(name)) return strings;
    const auto tooMany = [&] {
        throw EDBEngineError(
            text("%1 is damaged: its shared texts hold more than %2 characters (in %3)").arg(zip.path()).arg(kMaxSharedText).arg(name));
    };
    if (scanBuffer > 0) {
        const Book none;
        ScannedSheet scan(zip, name, none, scanBuffer);
        qsizetype characters = 0;
        for (;;) {
            QString item;
            ScannedSheet::Got got = ScannedSheet::Got::Other;
            try {
                got = scan.readItem(item);
            } catch (const EDBEngineError&) {
            }
            if (got == ScannedSheet::Got::End) return strings;
            if (got == ScannedSheet::Got::Other) break;
            characters += item.size();
            if (characters > kMaxSharedText) break;
            strings << std::move(item);
        }
    }
    strings.clear();
    ZipXml part(zip, name);
    qsizetype characters = 0;
    for (Token t = part.next(); t != Token::EndDocument; t = part.next()) {
        if (t != Token::StartElement || part.xml.name() != QLatin1String("si")) continue;
        strings << itemText(part.xml, [&] { return part.next(); });
        characters += strings.last().size();
        if (characters > kMaxSharedText) tooMany();
    }
    return strings;
}

class XlsxReader : public Reader {
public:
    XlsxReader(std::unique_ptr<Zip> zip, const QString& sheetPart, QString sheetName, QStringList strings, std::vector<bool> dates,
               std::size_t scanBuffer)
        : zip_(std::move(zip)), part_(sheetPart), name_(std::move(sheetName))
    {
        book_.path = zip_->path();
        book_.strings = std::move(strings);
        book_.dates = std::move(dates);
        if (scanBuffer == 0)
            general_ = std::make_unique<GeneralSheet>(*zip_, part_, book_);
        else
            scanned_ = std::make_unique<ScannedSheet>(*zip_, part_, book_, scanBuffer);
    }
    QString origin() const override { return text("%1, sheet '%2'").arg(zip_->path(), name_); }
    qint64 done() const override { return general_ ? general_->done() : scanned_->done(); }
    qint64 total() const override { return general_ ? general_->total() : scanned_->total(); }
    bool handedOver() const { return handedOver_; }

    bool next(Row& row) override
    {
        while (!general_) {
            ScannedSheet::Got got = ScannedSheet::Got::Other;
            try {
                got = scanned_->readRow(row);
            } catch (const EDBEngineError&) {
                // A damaged sheet is refused in the general reader's words: it may come on
                // another fault first (it decodes ahead).
            }
            if (got == ScannedSheet::Got::End) return false;
            if (got == ScannedSheet::Got::Other) {
                handOver();
                break;
            }
            if (!row.isEmpty()) {
                ++given_;
                return true;
            }
        }
        for (;;) {
            if (!general_->readRow(row)) return false;
            if (!row.isEmpty()) return true;
        }
    }

private:
    // The general reading from the sheet's start, past the rows the scanner gave.
    void handOver()
    {
        scanned_.reset();
        handedOver_ = true;
        general_ = std::make_unique<GeneralSheet>(*zip_, part_, book_);
        Row skipped;
        for (qint64 i = 0; i < given_;) {
            if (!general_->readRow(skipped))
                throw EDBEngineError(
                    text("%1 is damaged: %2 (in %3)").arg(zip_->path(), QStringLiteral("fewer rows on a second reading"), part_));
            if (!skipped.isEmpty()) ++i;
        }
    }

    std::unique_ptr<Zip> zip_;
    QString part_;
    QString name_;
    Book book_;
    std::unique_ptr<ScannedSheet> scanned_;
    std::unique_ptr<GeneralSheet> general_;
    qint64 given_ = 0;
    bool handedOver_ = false;
};

} // namespace

std::unique_ptr<Reader> openXlsx(const QString& path, const QString& wanted) { return openXlsx(path, wanted, kScanBuffer); }

bool handedOver(const Reader& reader)
{
    const auto* xlsx = dynamic_cast<const XlsxReader*>(&reader);
    return xlsx && xlsx->handedOver();
}

std::unique_ptr<Reader> openXlsx(const QString& path, const QString& wanted, std::size_t scanBuffer)
{
    auto zip = std::make_unique<Zip>(path, text("XLSX workbook"));
    // The workbook part, as the package's own relationships name it.
    QString workbook = relationsOf(*zip, QString()).byType.value(QStringLiteral("officeDocument"));
    if (workbook.isEmpty()) workbook = QStringLiteral("xl/workbook.xml");
    if (!zip->has(workbook)) throw EDBEngineError(text("%1 is not an XLSX workbook: it has no workbook part").arg(path));
    const Relations relations = relationsOf(*zip, workbook);

    QStringList names, parts;
    {
        Part book(*zip, workbook);
        while (!book.xml.atEnd()) {
            if (book.xml.readNext() != Token::StartElement || book.xml.name() != QLatin1String("sheet")) continue;
            names << attribute(book.xml, QLatin1StringView("name"));
            parts << relations.byId.value(attribute(book.xml, QLatin1StringView("id")));
        }
        book.check();
    }
    const int i = pickSheet(names, wanted, path);
    if (parts[i].isEmpty() || !zip->has(parts[i]))
        throw EDBEngineError(text("%1 is damaged: sheet '%2' has no content (it may be a chart sheet)").arg(path, names[i]));
    QStringList strings = sharedStrings(*zip, relations.byType.value(QStringLiteral("sharedStrings")), scanBuffer);
    std::vector<bool> dates = dateStyles(*zip, relations.byType.value(QStringLiteral("styles")));
    const QString part = parts[i];
    return std::make_unique<XlsxReader>(std::move(zip), part, names[i], std::move(strings), std::move(dates), scanBuffer);
}

} // namespace pajak::sheets::detail
