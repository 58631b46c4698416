// XLSX (Office Open XML) workbooks: the sheet's XML streamed from the zip, the shared strings
// and the styles (to tell a date from a number) read first and held.

#include "data/Exception.h"
#include "data/Text.h"
#include "exchange/sheets/Readers.h"
#include "exchange/sheets/Zip.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <vector>

namespace pajak::sheets::detail {

namespace {

using Token = QXmlStreamReader::TokenType;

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
        } else if (t == Token::Characters && inText && phonetic == 0) {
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

QStringList sharedStrings(const Zip& zip, const QString& name)
{
    QStringList strings;
    if (name.isEmpty() || !zip.has(name)) return strings;
    ZipXml part(zip, name);
    for (Token t = part.next(); t != Token::EndDocument; t = part.next()) {
        if (t == Token::StartElement && part.xml.name() == QLatin1String("si")) strings << itemText(part.xml, [&] { return part.next(); });
    }
    return strings;
}

class XlsxReader : public Reader {
public:
    XlsxReader(std::unique_ptr<Zip> zip, const QString& sheetPart, QString sheetName, QStringList strings, std::vector<bool> dates)
        : zip_(std::move(zip)), sheet_(*zip_, sheetPart), name_(std::move(sheetName)), strings_(std::move(strings)), dates_(std::move(dates))
    {
    }
    QString origin() const override { return text("%1, sheet '%2'").arg(zip_->path(), name_); }
    qint64 done() const override { return sheet_.done(); }
    qint64 total() const override { return sheet_.total(); }

    bool next(Row& row) override
    {
        for (;;) {
            if (!readRow(row)) return false;
            if (!row.isEmpty()) return true;
        }
    }

private:
    QXmlStreamReader& xml() { return sheet_.xml; }

    bool readRow(Row& row)
    {
        for (;;) {
            const Token t = sheet_.next();
            if (t == Token::EndDocument) return false;
            if (t == Token::StartElement && xml().name() == QLatin1String("row")) break;
        }
        const QString r = attribute(xml(), QLatin1StringView("r"));
        line_ = r.isEmpty() ? line_ + 1 : r.toLongLong();
        if (line_ <= 0) throw EDBEngineError(text("%1 is damaged: a row numbered '%2'").arg(zip_->path(), r));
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
            if (column < 0 || column >= 16384)
                throw EDBEngineError(text("%1 is damaged: a cell named '%2'").arg(zip_->path(), ref.toString()));
            Cell cell = readCell(type, style);
            if (cell.kind == Cell::Empty) continue;
            while (row.cells.size() < column) row.cells.append(Cell{});
            if (row.cells.size() == column)
                row.cells.append(std::move(cell));
            else
                row.cells[column] = std::move(cell);
        }
    }

    // The reader stands on a <c> with those attributes; leaves it on its end.
    Cell readCell(QStringView type, QStringView style)
    {
        QString value;
        bool hasValue = false, formula = false, inValue = false;
        QString inline_;
        bool hasInline = false;
        for (;;) {
            const Token t = sheet_.next();
            if (t == Token::EndElement && xml().name() == QLatin1String("c")) break;
            if (t == Token::StartElement) {
                const auto n = xml().name();
                if (n == QLatin1String("v")) {
                    inValue = true;
                    hasValue = true;
                } else if (n == QLatin1String("f")) {
                    formula = true;
                } else if (n == QLatin1String("is")) {
                    inline_ = itemText(xml(), [&] { return sheet_.next(); });
                    hasInline = true;
                }
            } else if (t == Token::EndElement && xml().name() == QLatin1String("v")) {
                inValue = false;
            } else if (t == Token::Characters && inValue) {
                if (value.isEmpty())
                    value = xml().text().toString();
                else
                    value += xml().text();
            }
        }
        Cell cell;
        if (type == QLatin1String("inlineStr")) {
            cell.kind = hasInline ? Cell::Text : Cell::Empty;
            cell.text = inline_;
        } else if (!hasValue) {
            // A formula whose result was never stored (written by a program that does not
            // calculate) has nothing to give.
            if (formula) cell = Cell{Cell::Error, text("a formula without a stored result")};
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= strings_.size())
                throw EDBEngineError(text("%1 is damaged: a cell names shared text %2, which is not there").arg(zip_->path(), value));
            cell = Cell{Cell::Text, strings_[i]};
        } else if (type == QLatin1String("str")) {
            cell = Cell{Cell::Text, value};
        } else if (type == QLatin1String("b")) {
            cell = Cell{Cell::Boolean, value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE")};
        } else if (type == QLatin1String("e")) {
            cell = Cell{Cell::Error, value};
        } else if (type == QLatin1String("d")) {
            cell = Cell{Cell::Date, value};
        } else {
            const int s = style.isEmpty() ? 0 : int(style.toInt());
            const bool date = s >= 0 && std::size_t(s) < dates_.size() && dates_[std::size_t(s)];
            cell = Cell{date ? Cell::Date : Cell::Number, value.trimmed()};
            // A date as people read it in a message: whole days since the sheets' day 0.
            bool whole = false;
            const qint64 days = cell.text.toLongLong(&whole);
            if (date && whole && days > 0 && days < 2958466) cell.text = QDate(1899, 12, 30).addDays(days).toString(Qt::ISODate);
        }
        return cell;
    }

    std::unique_ptr<Zip> zip_;
    ZipXml sheet_;
    QString name_;
    QStringList strings_;
    std::vector<bool> dates_;
    qint64 line_ = 0;
};

} // namespace

std::unique_ptr<Reader> openXlsx(const QString& path, const QString& wanted)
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
    QStringList strings = sharedStrings(*zip, relations.byType.value(QStringLiteral("sharedStrings")));
    std::vector<bool> dates = dateStyles(*zip, relations.byType.value(QStringLiteral("styles")));
    const QString part = parts[i];
    return std::make_unique<XlsxReader>(std::move(zip), part, names[i], std::move(strings), std::move(dates));
}

} // namespace pajak::sheets::detail
