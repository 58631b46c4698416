// ODS (OpenDocument) spreadsheets: content.xml streamed from the zip. Repeated rows and cells
// ("number-rows-repeated") are expanded only where they hold something: the empty thousands
// a sheet ends with cost nothing.

#include "data/Exception.h"
#include "data/Text.h"
#include "exchange/sheets/Readers.h"
#include "exchange/sheets/Zip.h"

#include <QStringList>

namespace pajak::sheets::detail {

namespace {

using Token = QXmlStreamReader::TokenType;

const QLatin1StringView kTable("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QLatin1StringView kOffice("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QLatin1StringView kText("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QLatin1StringView kCalcExt("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// Limits how far repeat counts can stretch one row in memory.
constexpr qint64 kMaxColumns = 16384;

// Compares the namespace's URI, so the prefix a file chooses for it does not matter.
bool is(const QXmlStreamReader& xml, QLatin1StringView ns, QLatin1StringView name)
{
    return xml.namespaceUri() == ns && xml.name() == name;
}

// An attribute that is absent, unreadable, zero or negative counts as 1, so the row or cell it
// stands on is never lost.
qint64 repeated(const QXmlStreamReader& xml, QLatin1StringView attr)
{
    const auto v = xml.attributes().value(kTable, attr);
    if (v.isEmpty()) return 1;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok && n > 0 ? n : 1;
}

// Streams one sheet forwards, a row element at a time. readRow() parses an element into last_ and
// its count into rowRepeat_, using readCell() for each cell; next() then hands out copies of last_
// until the count is used up, numbering them as it goes.
class OdsReader : public Reader {
public:
    OdsReader(std::unique_ptr<Zip> zip, QString name, int index)
        : zip_(std::move(zip)), content_(*zip_, QStringLiteral("content.xml")), name_(std::move(name))
    {
        // To the start of the sheet asked for.
        int seen = -1;
        // Counts table elements from 0; `++seen` stands last in the condition so that only those
        // are counted.
        for (;;) {
            const Token t = content_.next();
            if (t == Token::EndDocument) throw EDBEngineError(text("%1 is damaged: sheet '%2' is missing").arg(zip_->path(), name_));
            if (t == Token::StartElement && is(xml(), kTable, QLatin1StringView("table")) && ++seen == index) break;
        }
    }
    QString origin() const override { return text("%1, sheet '%2'").arg(zip_->path(), name_); }
    qint64 done() const override { return content_.done(); }
    qint64 total() const override { return content_.total(); }

    bool next(Row& row) override
    {
        for (;;) {
            if (repeat_ > 0) {
                --repeat_;
                row = last_;
                row.line = ++line_;
                return true;
            }
            // Once the end is found the stream is left alone; reading on would run into whatever
            // follows the sheet.
            if (ended_) return false;
            if (!readRow()) {
                ended_ = true;
                return false;
            }
            if (last_.isEmpty()) {
                line_ += rowRepeat_;
                continue;
            }
            // Nothing is returned here; the next turn of the loop hands out the first copy.
            repeat_ = rowRepeat_;
        }
    }

private:
    QXmlStreamReader& xml() { return content_.xml; }

    // Reads the next row of the sheet into last_, and how often it stands there; false at
    // the sheet's end. Rows inside header-row and row-group elements count alike.
    bool readRow()
    {
        int depth = 0;
        for (;;) {
            const Token t = content_.next();
            if (t == Token::EndDocument) return false;
            if (t == Token::EndElement) {
                if (depth == 0 && is(xml(), kTable, QLatin1StringView("table"))) return false;
                --depth;
                continue;
            }
            if (t != Token::StartElement) continue;
            if (is(xml(), kTable, QLatin1StringView("table-row"))) break;
            // Anything else (columns, groups, shapes) is stepped into; its rows are found.
            ++depth;
        }
        // Read before the next token, while the reader still stands on the row's start element and
        // has its attributes.
        rowRepeat_ = repeated(xml(), QLatin1StringView("number-rows-repeated"));
        last_.cells.clear();
        last_.problem.clear();
        // The column reached in the sheet, which runs ahead of last_.cells over empty cells.
        qint64 column = 0;
        for (;;) {
            const Token t = content_.next();
            if (t == Token::EndElement && is(xml(), kTable, QLatin1StringView("table-row"))) return true;
            if (t != Token::StartElement) continue;
            // A cell hidden under a merged one takes up its columns, but whatever it holds is
            // dropped.
            const bool covered = is(xml(), kTable, QLatin1StringView("covered-table-cell"));
            if (!covered && !is(xml(), kTable, QLatin1StringView("table-cell"))) continue;
            const qint64 times = repeated(xml(), QLatin1StringView("number-columns-repeated"));
            Cell cell = readCell();
            // Gaps are filled only when a later cell holds something: a value in column 0 and the
            // next in column 3 pads the list to 3 entries first. Empty cells at the row's end are
            // never added.
            if (cell.kind != Cell::Empty && !covered) {
                // Tested only for cells with content, so a long empty run at the row's end does
                // not pass for damage.
                if (column + times > kMaxColumns)
                    throw EDBEngineError(text("%1 is damaged: a row with more than %2 cells").arg(zip_->path()).arg(kMaxColumns));
                while (last_.cells.size() < column) last_.cells.append(Cell{});
                for (qint64 k = 0; k < times; ++k) last_.cells.append(cell);
            }
            column += times;
        }
    }

    // The reader stands on a cell; leaves it on its end. A formula's cell holds its result.
    Cell readCell()
    {
        // Taken now, because reading the content moves the reader off the start element that
        // carries them.
        const QXmlStreamAttributes a = xml().attributes();
        const QString type = a.value(kOffice, QLatin1StringView("value-type")).toString();
        const QString calcType = a.value(kCalcExt, QLatin1StringView("value-type")).toString();
        Cell cell;
        QString shown;
        int paragraphs = 0;
        // Elements open inside the cell; the end met at 0 is the cell's own.
        int depth = 0;
        for (;;) {
            const Token t = content_.next();
            if (t == Token::StartElement) {
                ++depth;
                if (is(xml(), kText, QLatin1StringView("p"))) {
                    // Paragraphs are joined by line breaks, with none before the first: "A" and
                    // "B" give two lines.
                    if (paragraphs++ > 0) shown += QLatin1Char('\n');
                } else if (is(xml(), kText, QLatin1StringView("s"))) {
                    // This element stands for a run of spaces, one if no count is given; the
                    // bounds turn an unreadable count into 1 and cap a huge one.
                    const auto c = xml().attributes().value(kText, QLatin1StringView("c"));
                    shown += QString(c.isEmpty() ? 1 : qBound(1, c.toInt(), 1024), QLatin1Char(' '));
                } else if (is(xml(), kText, QLatin1StringView("tab"))) {
                    shown += QLatin1Char('\t');
                } else if (is(xml(), kText, QLatin1StringView("line-break"))) {
                    shown += QLatin1Char('\n');
                } else if (is(xml(), kOffice, QLatin1StringView("annotation"))) {
                    skip(); // a comment on the cell is not its value
                    // skip() has consumed the annotation's end, which this loop would otherwise
                    // have counted down.
                    --depth;
                }
            } else if (t == Token::EndElement) {
                if (depth-- == 0) break;
            } else if (t == Token::Characters) {
                // Gathers text at any depth, so words inside a formatted span are kept.
                shown += xml().text();
            }
        }
        // Comes before the office type, which would otherwise let the error through as an ordinary
        // text or number.
        if (calcType == QLatin1String("error")) return Cell{Cell::Error, shown};
        if (type.isEmpty()) return Cell{shown.isEmpty() ? Cell::Empty : Cell::Text, shown};
        if (type == QLatin1String("string")) {
            // The attribute, where present, wins over the text on display.
            const auto v = a.value(kOffice, QLatin1StringView("string-value"));
            return Cell{Cell::Text, v.isNull() ? shown : v.toString()};
        }
        // The stored value is used, not the display: a cell showing 15% has the value 0.15.
        // Columns::record() passes it to wholeDigits().
        if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency"))
            return Cell{Cell::Number, a.value(kOffice, QLatin1StringView("value")).toString().trimmed()};
        // Dates and times share one kind, which Columns::record() refuses for every field with a
        // column.
        if (type == QLatin1String("date")) return Cell{Cell::Date, a.value(kOffice, QLatin1StringView("date-value")).toString()};
        if (type == QLatin1String("time")) return Cell{Cell::Date, a.value(kOffice, QLatin1StringView("time-value")).toString()};
        if (type == QLatin1String("boolean"))
            return Cell{Cell::Boolean, a.value(kOffice, QLatin1StringView("boolean-value")) == QLatin1String("true")
                                           ? QStringLiteral("TRUE")
                                           : QStringLiteral("FALSE")};
        // A type not known here keeps the text on display.
        return Cell{Cell::Text, shown};
    }

    // Steps over the element the reader stands on, to its end.
    void skip()
    {
        // Starts at 0 for the element already open. For an annotation with one paragraph, the
        // paragraph raises depth to 1, its end brings it back to 0, and the next end returns.
        for (int depth = 0;;) {
            const Token t = content_.next();
            if (t == Token::StartElement) ++depth;
            if (t == Token::EndElement && depth-- == 0) return;
        }
    }

    // Must stay declared before content_, which is built from *zip_ and has to be destroyed first.
    std::unique_ptr<Zip> zip_;
    ZipXml content_;
    QString name_;
    // The row as last read, kept as the pattern for its repeats; next() sets the line number on
    // the copy.
    Row last_;
    qint64 rowRepeat_ = 0;
    qint64 repeat_ = 0;
    qint64 line_ = 0;
    bool ended_ = false;
};

} // namespace

// Reads content.xml twice: once for the sheets' names, then again from its start in OdsReader,
// which takes over the zip.
std::unique_ptr<Reader> openOds(const QString& path, const QString& wanted)
{
    auto zip = std::make_unique<Zip>(path, text("ODS spreadsheet"));
    if (!zip->has(QStringLiteral("content.xml")))
        throw EDBEngineError(text("%1 is not an ODS spreadsheet: it has no content part").arg(path));
    // The sheets' names, from a first pass that stops at the first sheet when none is asked
    // for; asked for by name, the names come from the whole list (settings.xml may be stale).
    QStringList names;
    {
        // The block ends this stream before OdsReader opens its own on the same part.
        ZipXml content(*zip, QStringLiteral("content.xml"));
        for (Token t = content.next(); t != Token::EndDocument; t = content.next()) {
            if (t != Token::StartElement || !is(content.xml, kTable, QLatin1StringView("table"))) continue;
            names << content.xml.attributes().value(kTable, QLatin1StringView("name")).toString();
            if (wanted.isEmpty()) break;
            // Past this sheet's rows without reading them as rows.
            for (int depth = 0;;) {
                const Token u = content.next();
                if (u == Token::StartElement) ++depth;
                if (u == Token::EndElement && depth-- == 0) break;
            }
        }
    }
    // The position counts from 0 and serves both the name list and OdsReader's search for the
    // sheet.
    const int i = pickSheet(names, wanted, path);
    const QString name = names[i];
    return std::make_unique<OdsReader>(std::move(zip), name, i);
}

} // namespace pajak::sheets::detail
