/*
 * Chooses a reader by the ending of the file's name alone; the content is first looked at by the
 * format's own opener. The XLS and XLSX openers call back into pickSheet() to turn the wanted name
 * into an index. cellName() and columnOf() convert between 0-based columns and letters, in
 * opposite directions. Nothing here keeps state between calls.
 */
#include "exchange/sheets/Sheet.h"

#include "data/Exception.h"
#include "data/Text.h"
#include "exchange/sheets/Readers.h"

#include <QFileInfo>
#include <QStringList>

namespace pajak::sheets {

bool Row::isEmpty() const
{
    // A row with a problem counts as filled even without cells, so loops that skip empty rows
    // still hand it over.
    if (!problem.isEmpty()) return false;
    for (const Cell& c : cells)
        if (c.kind != Cell::Empty && !(c.kind == Cell::Text && c.text.isEmpty())) return false;
    return true;
}

std::optional<Format> formatOf(const QString& fileName)
{
    // Only what follows the last dot counts: "tax.2024.XLSX" gives "xlsx".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) return Format::Xlsx;
    if (suffix == QLatin1String("ods")) return Format::Ods;
    if (suffix == QLatin1String("xls")) return Format::Xls;
    if (suffix == QLatin1String("csv")) return Format::Csv;
    return std::nullopt;
}

std::unique_ptr<Reader> open(const QString& path, const QString& sheet)
{
    const std::optional<Format> format = formatOf(path);
    if (!format) throw EDBEngineError(text("%1 is not a spreadsheet (.xlsx, .ods, .xls) nor a .csv file").arg(path));
    if (!QFileInfo(path).isFile()) throw EDBEngineError(text("%1 does not exist").arg(path));
    switch (*format) {
    case Format::Xlsx: return detail::openXlsx(path, sheet);
    case Format::Ods: return detail::openOds(path, sheet);
    case Format::Xls: return detail::openXls(path, sheet);
    case Format::Csv:
        if (!sheet.isEmpty()) throw EDBEngineError(text("%1 is a CSV file: it has no sheets to choose from").arg(path));
        return detail::openCsv(path);
    }
    return {};
}

QString cellName(int column, qint64 line)
{
    QString letters;
    // The letters are digits from 1 to 26 with no zero, hence the c - 1. Column 27 starts as c =
    // 28: 27 % 26 gives B, then c = 1 gives A, so "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(line);
}

int columnOf(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar ch : reference) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z') break;
        column = column * 26 + (c - u'A' + 1);
        // Three letters still reach ZZZ, column 18277, so a caller that needs the XFD limit checks
        // it itself.
        if (++letters > 3) return -1; // beyond any spreadsheet's last column (XFD)
    }
    return letters == 0 ? -1 : column - 1;
}

namespace detail {

int pickSheet(const QStringList& names, const QString& wanted, const QString& file)
{
    if (names.isEmpty()) throw EDBEngineError(text("%1 holds no sheet").arg(file));
    if (wanted.isEmpty()) return 0;
    if (const qsizetype i = names.indexOf(wanted); i >= 0) return int(i);
    int found = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(wanted, Qt::CaseInsensitive) != 0) continue;
        // A second match makes the name ambiguous: "data" against "Data" and "DATA" ends in the
        // same error as no match.
        if (found >= 0) {
            found = -1;
            break;
        }
        found = i;
    }
    if (found >= 0) return found;
    QStringList quoted;
    for (const QString& n : names) quoted << QLatin1Char('\'') + n + QLatin1Char('\'');
    throw EDBEngineError(text("%1 has no sheet '%2'; its sheets are %3").arg(file, wanted, quoted.join(QStringLiteral(", "))));
}

} // namespace detail

} // namespace pajak::sheets
