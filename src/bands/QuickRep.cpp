/*
 * Keeps a report's definition as widgets measured in millimetres and turns it into a page on
 * screen. A text box that changes works out its own pixel place from the report's resolution,
 * while a band that changes asks the page to lay out again, since the bands below it may move.
 * That layout stacks the bands and then has their text boxes place themselves. Painting happens at
 * the page alone, which reads the resulting band geometry.
 */
#include "bands/QuickRep.h"

#include <QChildEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace pajak {

// A font set in pixels reports no point size, so its pixels are read as 96 per inch: 12 pixels
// count as 9 points. At 96 dpi a 10 point font becomes 13 pixels, at 600 dpi 83. The floor of 1 is
// needed because Qt refuses a pixel size of 0.
QFont fontForResolution(const QFont& font, double dpi)
{
    QFont sized(font);
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    sized.setPixelSize(std::max(1, int(std::lround(points * dpi / 72.0))));
    return sized;
}

// --- text boxes -------------------------------------------------------------------------

TQRCustomLabel::TQRCustomLabel(QWidget* parent)
    : QWidget(parent)
{
    // The page draws the whole design view; the widgets only carry the definition.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TQRCustomLabel::setLeft(double mm) { left_ = mm; updateDesignGeometry(); }
void TQRCustomLabel::setTop(double mm) { top_ = mm; updateDesignGeometry(); }
void TQRCustomLabel::setWidth(double mm) { width_ = mm; updateDesignGeometry(); }
void TQRCustomLabel::setAutoSize(bool on) { autoSize_ = on; updateDesignGeometry(); }

TQRBand* TQRCustomLabel::band() const
{
    return qobject_cast<TQRBand*>(parentWidget());
}

// The result is in millimetres. With auto size on, deviceFont must already be sized for the same
// dpi, or the division gives a wrong width: 96 pixels of text at 96 dpi make 25.4 mm.
double TQRCustomLabel::boxWidth(const QString& text, const QFont& deviceFont, double dpi) const
{
    if (!autoSize_)
        return width_;
    return QFontMetricsF(deviceFont).horizontalAdvance(text) * 25.4 / dpi;
}

void TQRCustomLabel::updateDesignGeometry()
{
    TQRBand* b = band();
    const double dpi = b && b->report() ? b->report()->designDpi() : 96.0;
    const QPoint place(int(std::lround(mmToPixels(left_, dpi))), int(std::lround(mmToPixels(top_, dpi))));
    // Until the first show only the position is kept, and measuring the text waits for showEvent.
    // Once sized_ is set, later changes measure at once, even while hidden.
    if (!sized_ && !isVisible()) {
        move(place);
        return;
    }
    const QFont f = fontForResolution(font(), dpi);
    const double w = mmToPixels(boxWidth(designText(), f, dpi), dpi);
    const double h = QFontMetricsF(f).height();
    // Rounding up keeps the end of the text inside the box: a width of 40.2 pixels gives 41. An
    // empty caption still gets one pixel.
    setGeometry(QRect(place, QSize(std::max(1, int(std::ceil(w))), std::max(1, int(std::ceil(h))))));
    sized_ = true;
    if (b && b->report())
        b->report()->update();
}

void TQRCustomLabel::showEvent(QShowEvent* event)
{
    if (!sized_)
        updateDesignGeometry();
    QWidget::showEvent(event);
}

void TQRCustomLabel::changeEvent(QEvent* event)
{
    // A new font changes the measured text, and a new parent can bring another report with another
    // resolution.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        updateDesignGeometry();
    QWidget::changeEvent(event);
}

TQRLabel::TQRLabel(QWidget* parent)
    : TQRCustomLabel(parent)
{
}

void TQRLabel::setCaption(const QString& text)
{
    caption_ = text;
    updateDesignGeometry();
}

TQRDBText::TQRDBText(QWidget* parent)
    : TQRCustomLabel(parent)
{
}

void TQRDBText::setDataField(const QString& name)
{
    dataField_ = name;
    updateDesignGeometry();
}

TQRTotal::TQRTotal(QWidget* parent)
    : TQRCustomLabel(parent)
{
}

void TQRTotal::setCaption(const QString& text)
{
    caption_ = text;
    updateDesignGeometry();
}

void TQRTotal::setDataField(const QString& name)
{
    dataField_ = name;
    updateDesignGeometry();
}

QString TQRTotal::designText() const
{
    // The replacement works on a copy, so caption_ keeps its %1 for the real total.
    return QString(caption_).replace(QLatin1String("%1"), QStringLiteral("\u2026"));
}

// --- bands ------------------------------------------------------------------------------

TQRBand::TQRBand(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TQRBand::setBandType(BandType type)
{
    type_ = type;
    changed();
}

void TQRBand::setHeight(double mm)
{
    height_ = mm;
    changed();
}

TQuickRep* TQRBand::report() const
{
    return qobject_cast<TQuickRep*>(parentWidget());
}

double TQRBand::bandWidth() const
{
    const TQuickRep* r = report();
    return r ? r->printableWidth() : 0.0;
}

QList<TQRCustomLabel*> TQRBand::labels() const
{
    // Only direct children count; a text box nested in another widget is not part of the band.
    return findChildren<TQRCustomLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

QString TQRBand::typeName(BandType type)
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

void TQRBand::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // ChildAdded would be too early: the child may still be under construction then, and the cast
    // to its own class would not find it.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved)
        changed();
}

void TQRBand::changed()
{
    if (TQuickRep* r = report())
        r->relayout();
    update();
}

// --- the page ---------------------------------------------------------------------------

TQuickRep::TQuickRep(QWidget* parent)
    : QWidget(parent)
{
    relayout();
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
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

Paper TQuickRep::paper() const
{
    if (paper_)
        return *paper_;
    // The tolerance absorbs rounding in stored sizes: 210.02 by 297 mm is still A4. A size that
    // matches nothing comes back with an empty name.
    for (const Paper& p : papers())
        if (std::abs(p.width - pageWidth_) < 0.05 && std::abs(p.height - pageHeight_) < 0.05)
            return p;
    return Paper{QString(), pageWidth_, pageHeight_};
}

QPageLayout TQuickRep::pageLayout() const
{
    const double width = paperWidth(), height = paperHeight();
    const bool landscape = width > height;
    // QPageSize is given the upright sheet and the orientation turns it, so a page 330 wide and
    // 215 high becomes 215 by 330 with Landscape.
    const QSizeF portrait = landscape ? QSizeF(height, width) : QSizeF(width, height);
    // Exactly the paper's size: F4 is no standard size, and the nearest one (8.5 x 13 in)
    // would move every line on the page.
    const QPageSize size(portrait, QPageSize::Millimeter, paper().name, QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(left_, top_, right_, bottom_), QPageLayout::Millimeter);
}

QList<TQRBand*> TQuickRep::bands() const
{
    QList<TQRBand*> list = findChildren<TQRBand*>(QString(), Qt::FindDirectChildrenOnly);
    // The order of the BandType values is the printing order. The sort must be stable so that
    // bands of one type keep their order as children.
    std::stable_sort(list.begin(), list.end(),
                     [](const TQRBand* a, const TQRBand* b) { return a->bandType() < b->bandType(); });
    return list;
}

QList<TQRBand*> TQuickRep::bands(TQRBand::BandType type) const
{
    QList<TQRBand*> list;
    for (TQRBand* b : bands())
        if (b->bandType() == type)
            list << b;
    return list;
}

void TQuickRep::relayout()
{
    const double dpi = designDpi();
    resize(int(std::lround(mmToPixels(pageWidth_, dpi))), int(std::lround(mmToPixels(pageHeight_, dpi))));
    // The design view stacks the bands from the top margin down, in printing order.
    double y = top_;
    const int x = int(std::lround(mmToPixels(left_, dpi)));
    const int w = int(std::lround(mmToPixels(printableWidth(), dpi)));
    for (TQRBand* b : bands()) {
        // Both edges are rounded from the running sum in millimetres, so rounding errors do not
        // add up and neighbours leave no gap. Three bands of 5.1 mm from 0 at 96 dpi end at 19, 39
        // and 58 pixels; adding rounded heights would end at 57.
        const int top = int(std::lround(mmToPixels(y, dpi)));
        const int bottom = int(std::lround(mmToPixels(y + b->Height(), dpi)));
        // A band of no height still gets one pixel here, but y advances by its true height.
        b->setGeometry(x, top, w, std::max(1, bottom - top));
        y += b->Height();
        for (TQRCustomLabel* label : b->labels())
            label->updateDesignGeometry();
    }
    update();
}

void TQuickRep::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved)
        relayout();
}

void TQuickRep::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double dpi = designDpi();
    p.fillRect(rect(), Qt::white);

    // The margins as dotted guides, as a designer shows them.
    p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
    const double l = mmToPixels(left_, dpi), r = mmToPixels(pageWidth_ - right_, dpi);
    const double t = mmToPixels(top_, dpi), b = mmToPixels(pageHeight_ - bottom_, dpi);
    p.drawLine(QPointF(l, 0), QPointF(l, height()));
    p.drawLine(QPointF(r, 0), QPointF(r, height()));
    p.drawLine(QPointF(0, t), QPointF(width(), t));
    p.drawLine(QPointF(0, b), QPointF(width(), b));

    QFont tag(QStringLiteral("Arial"));
    // The tag grows with the resolution but stays at 8 pixels or more: 18 at 192 dpi, and 8 rather
    // than 5 at 48 dpi.
    tag.setPixelSize(std::max(8, int(std::lround(9 * dpi / 96))));
    for (const TQRBand* band : bands()) {
        const QRect g = band->geometry();
        drawDesignBand(p, *band, QPointF(g.topLeft()), dpi, dpi);
        // Each band names its kind in its lower left corner and ends with a guide line.
        p.setFont(tag);
        // Font and pen are set again for each band, as drawDesignBand and the guide line use the
        // same painter.
        p.setPen(QColor(128, 128, 128));
        p.drawText(QRectF(g).adjusted(3, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom, TQRBand::typeName(band->bandType()));
        if (!band->hasFrame()) {
            p.setPen(QPen(QColor(190, 190, 190), 1, Qt::DashLine));
            // The bottom of a QRect is its last row of pixels, so the line lies inside this band
            // and not on the next one.
            p.drawLine(g.bottomLeft(), g.bottomRight());
        }
    }
}

} // namespace pajak
