// Paging and drawing of a report page onto any paged device.

#include "bands/QuickRep.h"
#include "data/Exception.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QVector>
#include <algorithm>
#include <memory>

namespace pajak {

namespace {

// Everything a box needs for drawing at one resolution, worked out once per rendering so
// that a detail line costs no more than its texts.
struct LabelPlan {
    QString fixedText;    // a fixed text, or the design text
    int field = -1;       // index into the record's texts, or -1 for the fixed text
    int font = 0;         // index into Plan::fonts
    double x = 0, y = 0;  // device units from the band's top-left corner
    double width = -1;    // device units; -1 when sized to its text
    double ascent = 0, lineHeight = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool wordWrap = true;
    bool fill = false;
    QColor color;
};

struct BandPlan {
    double heightMm = 0;
    double width = 0, height = 0;  // device units
    bool fill = false;
    QColor color;
    bool frame[4] = {false, false, false, false};  // top, bottom, left, right
    QPen framePen;
    QVector<LabelPlan> labels;
};

class Plan {
public:
    Plan(QPaintDevice* device, double dpiX, double dpiY)
        : device_(device), dpiX_(dpiX), dpiY_(dpiY) {}

    // `table` resolves the field boxes; null draws their design texts.
    BandPlan band(const TQRBand& band, const TTable* table)
    {
        BandPlan b;
        b.heightMm = band.Height();
        b.width = mmToPixels(band.bandWidth(), dpiX_);
        b.height = mmToPixels(band.Height(), dpiY_);
        b.color = band.Color();
        b.fill = b.color != QColor(Qt::white);
        b.frame[0] = band.FrameTop();
        b.frame[1] = band.FrameBottom();
        b.frame[2] = band.FrameLeft();
        b.frame[3] = band.FrameRight();
        b.framePen = QPen(band.FrameColor(), band.FrameWidth() * dpiY_ / 96.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        for (const TQRCustomLabel* label : band.labels()) {
            LabelPlan l;
            l.font = fontIndex(fontForResolution(label->font(), dpiY_));
            const QFontMetricsF& fm = metrics_[l.font];
            l.x = mmToPixels(label->Left(), dpiX_);
            l.y = mmToPixels(label->Top(), dpiY_);
            l.width = label->AutoSize() ? -1.0 : mmToPixels(label->Width(), dpiX_);
            l.ascent = fm.ascent();
            l.lineHeight = fm.height();
            l.alignment = label->Alignment();
            l.wordWrap = label->WordWrap();
            l.color = label->Color();
            // A white box on a white band looks like no box at all.
            l.fill = !label->Transparent() && l.color != b.color;
            l.fixedText = label->designText();
            if (table) {
                if (auto* dbText = qobject_cast<const TQRDBText*>(label))
                    l.field = table->FieldByName(dbText->DataField())->Index();
            }
            b.labels << l;
        }
        return b;
    }

    // Draws `b` at `origin`; `record` holds the texts of the view's fields.
    void draw(QPainter& p, const BandPlan& b, const QPointF& origin, const QStringList* record)
    {
        if (b.fill)
            p.fillRect(QRectF(origin, QSizeF(b.width, b.height)), b.color);
        for (const LabelPlan& l : b.labels) {
            const QString& text = l.field >= 0 && record ? record->at(l.field) : l.fixedText;
            drawLabel(p, l, origin, text);
        }
        if (b.frame[0] || b.frame[1] || b.frame[2] || b.frame[3]) {
            // The frame lies inside the band.
            p.setPen(b.framePen);
            const double in = b.framePen.widthF() / 2;
            const double l = origin.x() + in, r = origin.x() + b.width - in;
            const double t = origin.y() + in, bt = origin.y() + b.height - in;
            if (b.frame[0]) p.drawLine(QPointF(l, t), QPointF(r, t));
            if (b.frame[1]) p.drawLine(QPointF(l, bt), QPointF(r, bt));
            if (b.frame[2]) p.drawLine(QPointF(l, t), QPointF(l, bt));
            if (b.frame[3]) p.drawLine(QPointF(r, t), QPointF(r, bt));
            p.setPen(Qt::black);
            currentFont_ = -1;
        }
    }

    // The painter's font is set only when it changes; a new page forgets it.
    void forgetPainterState() { currentFont_ = -1; }

private:
    int fontIndex(const QFont& font)
    {
        for (int i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == font)
                return i;
        fonts_ << font;
        metrics_.push_back(QFontMetricsF(font, device_));
        return int(fonts_.size()) - 1;
    }

    void drawLabel(QPainter& p, const LabelPlan& l, const QPointF& origin, const QString& text)
    {
        if (currentFont_ != l.font) {
            p.setFont(fonts_[l.font]);
            p.setPen(Qt::black);
            currentFont_ = l.font;
        }
        const double advance = metrics_[l.font].horizontalAdvance(text);
        const double x = origin.x() + l.x, y = origin.y() + l.y;
        const double width = l.width < 0 ? advance : l.width;
        if (l.fill) {
            p.fillRect(QRectF(x, y, width, l.lineHeight), l.color);
        }
        if (advance <= width) {
            double dx = 0;
            if (l.alignment & Qt::AlignRight)
                dx = width - advance;
            else if (l.alignment & Qt::AlignHCenter)
                dx = (width - advance) / 2;
            p.drawText(QPointF(x + dx, y + l.ascent), text);
            return;
        }
        // A text wider than its fixed box wraps inside the box and is cut at its height.
        const int flags = int(l.alignment) | Qt::AlignTop | (l.wordWrap ? Qt::TextWordWrap : 0);
        p.drawText(QRectF(x, y, width, l.lineHeight), flags, text);
    }

    QPaintDevice* device_;
    double dpiX_, dpiY_;
    QList<QFont> fonts_;
    std::vector<QFontMetricsF> metrics_;
    int currentFont_ = -1;
};

QVector<BandPlan> plansFor(Plan& plan, const QList<TQRBand*>& bands, const TTable* table)
{
    QVector<BandPlan> plans;
    for (const TQRBand* b : bands)
        plans << plan.band(*b, table);
    return plans;
}

double heightOf(const QVector<BandPlan>& plans)
{
    double h = 0;
    for (const BandPlan& b : plans)
        h += b.heightMm;
    return h;
}

constexpr int kChunk = 512;
constexpr double kEpsilonMm = 1e-6;

} // namespace

void drawDesignBand(QPainter& painter, const TQRBand& band, const QPointF& origin, double dpiX, double dpiY)
{
    Plan plan(painter.device(), dpiX, dpiY);
    const BandPlan b = plan.band(band, nullptr);
    plan.draw(painter, b, origin, nullptr);
}

RenderResult TQuickRep::print(QPagedPaintDevice* device, const RenderProgress& progress)
{
    TTable* table = dataSource_ ? dataSource_->DataSet() : nullptr;
    if (table && !table->Active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(table->objectName()));

    device->setPageLayout(pageLayout());
    const double dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
    // The device paints from its own printable area; the bands stand at the report's margins.
    // (The device rounds its margins to its own units; the offset absorbs that too.)
    const QRect paintRect = device->pageLayout().paintRectPixels(int(dpiX));
    const QPointF offset(mmToPixels(left_, dpiX) - paintRect.left(), mmToPixels(top_, dpiY) - paintRect.top());

    // Every field is resolved before the first page, so a wrong definition writes nothing.
    Plan plan(device, dpiX, dpiY);
    const QVector<BandPlan> pageHeader = plansFor(plan, bands(TQRBand::rbPageHeader), table);
    const QVector<BandPlan> title = plansFor(plan, bands(TQRBand::rbTitle), table);
    const QVector<BandPlan> columnHeader = plansFor(plan, bands(TQRBand::rbColumnHeader), table);
    const QVector<BandPlan> detail = plansFor(plan, bands(TQRBand::rbDetail), table);
    const QVector<BandPlan> summary = plansFor(plan, bands(TQRBand::rbSummary), table);
    const QVector<BandPlan> pageFooter = plansFor(plan, bands(TQRBand::rbPageFooter), table);

    RenderResult result;
    const int total = table ? table->RecordCount() : 0;
    if (total == 0 && !printIfEmpty_)
        return result;

    QPainter painter;
    if (!painter.begin(device))
        throw Exception(QStringLiteral("Cannot print: the output device cannot be opened"));

    const double footerHeight = heightOf(pageFooter);
    const double limit = printableHeight() - footerHeight;
    double y = 0;          // mm from the top of the printable area
    double headersEnd = 0; // where the detail lines of the current page begin

    auto drawGroup = [&](const QVector<BandPlan>& group, const QStringList* record) {
        for (const BandPlan& b : group) {
            plan.draw(painter, b, offset + QPointF(0, mmToPixels(y, dpiY)), record);
            y += b.heightMm;
        }
    };
    auto drawFooter = [&] {
        y = printableHeight() - footerHeight;
        drawGroup(pageFooter, nullptr);
    };
    auto startPage = [&](bool first) {
        if (!first) {
            drawFooter();
            device->newPage();
            plan.forgetPainterState();
        }
        ++result.pages;
        y = 0;
        drawGroup(pageHeader, nullptr);
        if (first)
            drawGroup(title, nullptr);
        drawGroup(columnHeader, nullptr);
        headersEnd = y;
    };
    // A band that does not fit goes to the next page; one that fits on no page is drawn
    // where it stands rather than paging forever.
    auto makeRoom = [&](double height) {
        if (y + height > limit + kEpsilonMm && y > headersEnd + kEpsilonMm)
            startPage(false);
    };

    startPage(true);
    if (progress && !progress(0, total))
        result.cancelled = true;

    const double detailHeight = heightOf(detail);
    for (int first = 0; first < total && !result.cancelled; first += kChunk) {
        const QVector<QStringList> rows = table->Rows(first, std::min(kChunk, total - first));
        if (rows.isEmpty())
            break;
        for (const QStringList& row : rows) {
            makeRoom(detailHeight);
            drawGroup(detail, &row);
            ++result.records;
        }
        if (progress && !progress(result.records, total))
            result.cancelled = true;
    }

    if (!result.cancelled) {
        makeRoom(heightOf(summary));
        drawGroup(summary, nullptr);
    }
    drawFooter();
    painter.end();
    return result;
}

RenderResult TQuickRep::renderToPdf(const QString& file, const RenderProgress& progress)
{
    // Checked before painting: a painter on a PDF that cannot be opened only warns. Nothing
    // is created here, so a report that fails before its first page leaves no file.
    const QFileInfo info(file);
    const QFileInfo dir(info.absolutePath());
    if (info.isDir() || (info.exists() && !info.isWritable()) || !dir.isDir() || (!info.exists() && !dir.isWritable()))
        throw Exception(QStringLiteral("Cannot write %1").arg(file));
    QPdfWriter writer(file);
    writer.setTitle(title_);
    writer.setCreator(QStringLiteral("Pajak"));
    return print(&writer, progress);
}

} // namespace pajak
