/*
 * Gives the plain report values their derived figures: pixel font sizes, paper lookups, the page
 * layout and the breaking of long texts into lines. Line breaking rests on one helper that finds a
 * single break, and both the function that returns the lines and the one that only counts them
 * step through the text with it, so their results agree. The paper in force is settled in one
 * place, and the page layout is built from the same choice. Nothing here draws or reads records.
 */
#include "bands/Report.h"

#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace pajak {

QFont fontForResolution(const QFont& font, double dpi)
{
    QFont sized(font);
    // A font set in pixels reports no positive point size, so its pixels are turned back into
    // points at 96 per inch: 16 px gives 12 pt, which at 600 dpi becomes 100 px.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    sized.setPixelSize(std::max(1, int(std::lround(points * dpi / 72.0))));
    return sized;
}

const QList<Paper>& papers()
{
    static const QList<Paper> list{
        {QStringLiteral("Letter"), 215.9, 279.4},
        {QStringLiteral("A4"), 210.0, 297.0},
        {QStringLiteral("F4"), 215.0, 330.0},
    };
    return list;
}

std::optional<Paper> paperNamed(const QString& name)
{
    for (const Paper& p : papers())
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return p;
    return std::nullopt;
}

QString ReportBox::designText() const
{
    switch (kind) {
    case Label: return caption;
    case Field: return dataField;
    case Total: return QString(caption).replace(QLatin1String("%1"), QStringLiteral("\u2026"));
    }
    return {};
}

double ReportBox::lineStep() const
{
    // The report's faces space their lines at 1.15 times their size.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    // Points to millimetres: a 10 pt font gives 10 * 1.15 * 25.4 / 72, about 4.06 mm.
    return points * 1.15 * 25.4 / 72.0;
}

namespace {

// Where the line that begins at `pos` of `text` ends, and where the next one begins: at the
// last blank that leaves at most `chars` characters on the line, or after `chars` when a
// word is longer than that.
std::pair<qsizetype, qsizetype> lineAt(QStringView text, qsizetype pos, int chars)
{
    const qsizetype n = text.size();
    if (n - pos <= chars) return {n, n};
    // The search starts one past the last character that fits, since a blank there lets the line
    // be full: "PT MAJU JAYA" at 7 breaks at index 7 into "PT MAJU" and "JAYA".
    for (qsizetype i = pos + chars; i > pos; --i) {
        if (text[i] != u' ') continue;
        qsizetype end = i;
        while (end > pos && text[end - 1] == u' ') --end;
        if (end == pos) break; // only blanks before it
        qsizetype next = i + 1;
        while (next < n && text[next] == u' ') ++next;
        return {end, next};
    }
    // This moves on only when `chars` is positive; both callers return early otherwise, or their
    // loops would never end.
    return {pos + chars, pos + chars};
}

} // namespace

QStringList stretchedLines(const QString& text, int chars)
{
    if (chars <= 0 || text.size() <= chars) return {text};
    QStringList lines;
    for (qsizetype pos = 0; pos < text.size();) {
        const auto [end, next] = lineAt(text, pos, chars);
        lines << text.mid(pos, end - pos);
        // Blanks at the break belong to neither line, and trailing ones carry `next` to the end,
        // so no empty last line follows.
        pos = next;
    }
    return lines;
}

int stretchedLineCount(QStringView text, int chars)
{
    if (chars <= 0 || text.size() <= chars) return 1;
    int lines = 0;
    for (qsizetype pos = 0; pos < text.size(); ++lines) pos = lineAt(text, pos, chars).second;
    return lines;
}

QString ReportBand::typeName(Type type)
{
    switch (type) {
    case rbPageHeader: return QStringLiteral("Kepala Halaman");
    case rbTitle: return QStringLiteral("Judul");
    case rbColumnHeader: return QStringLiteral("Kepala Kolom");
    case rbDetail: return QStringLiteral("Rincian");
    case rbSummary: return QStringLiteral("Ringkasan");
    case rbPageFooter: return QStringLiteral("Kaki Halaman");
    }
    return {};
}

Paper ReportDefinition::paper() const
{
    if (paperSet) return *paperSet;
    // Sides are compared as stored, so a landscape 297 x 210 page matches no entry and gets an
    // empty name.
    for (const Paper& p : papers())
        if (std::abs(p.width - pageWidth) < 0.05 && std::abs(p.height - pageHeight) < 0.05) return p;
    return Paper{QString(), pageWidth, pageHeight};
}

QPageLayout ReportDefinition::pageLayout() const
{
    const double width = paperWidth(), height = paperHeight();
    const bool landscape = width > height;
    // The size is given upright and the orientation turns it: 297 x 210 becomes 210 x 297 with
    // Landscape.
    const QSizeF portrait = landscape ? QSizeF(height, width) : QSizeF(width, height);
    // Exactly the paper's size: F4 is no standard size, and the nearest one (8.5 x 13 in)
    // would move every line on the page.
    const QPageSize size(portrait, QPageSize::Millimeter, paper().name, QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(leftMargin, topMargin, rightMargin, bottomMargin), QPageLayout::Millimeter);
}

// The pointers lead into `bands` itself and hold only until that list is changed.
QVector<const ReportBand*> ReportDefinition::bandsOf(ReportBand::Type type) const
{
    QVector<const ReportBand*> list;
    for (const ReportBand& b : bands)
        if (b.type == type) list << &b;
    return list;
}

// When names repeat, the first box in band order wins.
ReportBox* ReportDefinition::box(const QString& name)
{
    for (ReportBand& b : bands)
        for (ReportBox& x : b.boxes)
            if (x.name == name) return &x;
    return nullptr;
}

const ReportBox* ReportDefinition::box(const QString& name) const { return const_cast<ReportDefinition*>(this)->box(name); }

} // namespace pajak
