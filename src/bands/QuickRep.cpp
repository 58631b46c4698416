/*
 * Holds a banded report as a tree of widgets, a page with bands and bands with text boxes, and
 * turns that tree into a ReportDefinition and back. setDefinition builds the tree and definition
 * reads it; paging, printing and PDF output start from a fresh definition, so they follow the
 * widgets as they stand at the call. A change to a band makes the page stack its bands again
 * through relayout, while a box places itself and asks the page to repaint. Box and band sizes are
 * kept in millimetres and turned into pixels at the page's design resolution. The page's
 * paintEvent does the drawing for the whole tree.
 */
#include "bands/QuickRep.h"

#include "data/Exception.h"
#include "data/Text.h"

#include <QChildEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pajak {

// --- text boxes -------------------------------------------------------------------------

TQRCustomLabel::TQRCustomLabel(QWidget* parent) : QWidget(parent)
{
    // The page draws the whole design view; the widgets only carry the definition.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TQRCustomLabel::setLeft(double mm)
{
    left_ = mm;
    updateDesignGeometry();
}
void TQRCustomLabel::setTop(double mm)
{
    top_ = mm;
    updateDesignGeometry();
}
void TQRCustomLabel::setWidth(double mm)
{
    width_ = mm;
    updateDesignGeometry();
}
void TQRCustomLabel::setAutoSize(bool on)
{
    autoSize_ = on;
    updateDesignGeometry();
}

TQRBand* TQRCustomLabel::band() const { return qobject_cast<TQRBand*>(parentWidget()); }

// With AutoSize off the text and font play no part. Otherwise the advance is in pixels of a font
// already scaled to `dpi`, so both must belong to the same resolution: 192 pixels at 96 dpi give
// 50.8 mm.
double TQRCustomLabel::boxWidth(const QString& text, const QFont& deviceFont, double dpi) const
{
    if (!autoSize_) return width_;
    return QFontMetricsF(deviceFont).horizontalAdvance(text) * 25.4 / dpi;
}

void TQRCustomLabel::updateDesignGeometry()
{
    TQRBand* b = band();
    // A box outside a band, or in a band outside a report, is measured at 96 dpi, the resolution
    // of zoom 100.
    const double dpi = b && b->report() ? b->report()->designDpi() : 96.0;
    const QPoint place(int(std::lround(mmToPixels(left_, dpi))), int(std::lround(mmToPixels(top_, dpi))));
    // Leaves before the font is touched. The setters can thus run on a hidden box without
    // measuring text; sized_ stays false and showEvent does the full job later. Once sized, a box
    // is measured at each call, hidden or not.
    if (!sized_ && !isVisible()) {
        move(place);
        return;
    }
    const QFont f = fontForResolution(font(), dpi);
    const double w = mmToPixels(boxWidth(designText(), f, dpi), dpi);
    const double h = QFontMetricsF(f).height();
    // Rounded up so that the text is not cut by a fraction of a pixel, and at least 1 by 1 so that
    // an empty text still gives a valid rectangle.
    setGeometry(QRect(place, QSize(std::max(1, int(std::ceil(w))), std::max(1, int(std::ceil(h))))));
    sized_ = true;
    // The page paints the box, so it is the page that must be repainted, not this widget alone.
    if (b && b->report()) b->report()->update();
}

void TQRCustomLabel::showEvent(QShowEvent* event)
{
    // Qt marks the widget visible before it sends this event, so the early return in
    // updateDesignGeometry no longer applies and the box gets its size here.
    if (!sized_) updateDesignGeometry();
    QWidget::showEvent(event);
}

void TQRCustomLabel::changeEvent(QEvent* event)
{
    // A font change on the page or band reaches the box as FontChange too, unless the box sets
    // that font property itself. A new parent may bring another design resolution.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange) updateDesignGeometry();
    QWidget::changeEvent(event);
}

TQRLabel::TQRLabel(QWidget* parent) : TQRCustomLabel(parent) {}

void TQRLabel::setCaption(const QString& text)
{
    caption_ = text;
    updateDesignGeometry();
}

TQRDBText::TQRDBText(QWidget* parent) : TQRCustomLabel(parent) {}

void TQRDBText::setDataField(const QString& name)
{
    dataField_ = name;
    updateDesignGeometry();
}

TQRTotal::TQRTotal(QWidget* parent) : TQRCustomLabel(parent) {}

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

// Works on a copy, because replace changes the string in place and caption_ must keep its %1 for
// the definition: "Jumlah: %1" shows as "Jumlah: …".
QString TQRTotal::designText() const { return QString(caption_).replace(QLatin1String("%1"), QStringLiteral("\u2026")); }

// --- bands ------------------------------------------------------------------------------

TQRBand::TQRBand(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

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

// Null unless the direct parent is a TQuickRep; the callers in this class test for that.
TQuickRep* TQRBand::report() const { return qobject_cast<TQuickRep*>(parentWidget()); }

double TQRBand::bandWidth() const
{
    const TQuickRep* r = report();
    return r ? r->printableWidth() : 0.0;
}

QList<TQRCustomLabel*> TQRBand::labels() const { return findChildren<TQRCustomLabel*>(QString(), Qt::FindDirectChildrenOnly); }

// The cast holds because each BandType enumerator takes its value from the ReportBand one of the
// same name. A new kind must be added to both.
QString TQRBand::typeName(BandType type) { return ReportBand::typeName(ReportBand::Type(type)); }

void TQRBand::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // ChildAdded would come too early: the child is then still being constructed, and labels()
    // would not yet find it as a TQRCustomLabel.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved) changed();
}

void TQRBand::changed()
{
    // One band's height or kind can move the others, so the whole page is laid out again.
    if (TQuickRep* r = report()) r->relayout();
    update();
}

// --- the page ---------------------------------------------------------------------------

namespace {

// The counterpart of widgetOf. A property must be carried in both, or it is lost when a definition
// passes through the widgets.
ReportBox boxOf(const TQRCustomLabel& label)
{
    ReportBox box;
    box.name = label.objectName();
    if (auto* text = qobject_cast<const TQRLabel*>(&label)) {
        box.kind = ReportBox::Label;
        box.caption = text->Caption();
    } else if (auto* field = qobject_cast<const TQRDBText*>(&label)) {
        box.kind = ReportBox::Field;
        box.dataField = field->DataField();
        box.amount = field->Amount();
    } else if (auto* total = qobject_cast<const TQRTotal*>(&label)) {
        box.kind = ReportBox::Total;
        box.caption = total->Caption();
        box.dataField = total->DataField();
        box.leftOutCaption = total->LeftOutCaption();
    }
    // As the widget shows it: its own font settings over those of the page.
    box.font = label.font();
    box.left = label.Left();
    box.top = label.Top();
    box.width = label.Width();
    box.autoSize = label.AutoSize();
    box.wordWrap = label.WordWrap();
    box.alignment = label.Alignment();
    box.color = label.Color();
    box.transparent = label.Transparent();
    box.centreGroup = label.CentreGroup();
    box.paperCentred = label.PaperCentred();
    box.stretchChars = label.StretchChars();
    box.rightLimit = label.RightLimit();
    return box;
}

// Makes the box as a child of `band`, which then owns it. While the box is hidden, the setters
// below only place it and measure no text.
TQRCustomLabel* widgetOf(const ReportBox& box, TQRBand* band)
{
    // Each kind needs its own case, since label is used after the switch without a null test.
    TQRCustomLabel* label = nullptr;
    switch (box.kind) {
    case ReportBox::Label: {
        auto* text = new TQRLabel(band);
        text->setCaption(box.caption);
        label = text;
        break;
    }
    case ReportBox::Field: {
        auto* field = new TQRDBText(band);
        field->setDataField(box.dataField);
        field->setAmount(box.amount);
        label = field;
        break;
    }
    case ReportBox::Total: {
        auto* total = new TQRTotal(band);
        total->setCaption(box.caption);
        total->setDataField(box.dataField);
        total->setLeftOutCaption(box.leftOutCaption);
        label = total;
        break;
    }
    }
    label->setObjectName(box.name);
    label->setFont(box.font);
    label->setLeft(box.left);
    label->setTop(box.top);
    label->setWidth(box.width);
    label->setAutoSize(box.autoSize);
    label->setWordWrap(box.wordWrap);
    // The setter keeps only the horizontal flags, so a vertical one in the definition does not
    // come back from boxOf.
    label->setAlignment(box.alignment);
    label->setColor(box.color);
    label->setTransparent(box.transparent);
    label->setCentreGroup(box.centreGroup);
    label->setPaperCentred(box.paperCentred);
    label->setStretchChars(box.stretchChars);
    label->setRightLimit(box.rightLimit);
    return label;
}

} // namespace

ReportBand bandOf(const TQRBand& widget)
{
    ReportBand band;
    band.type = ReportBand::Type(widget.bandType());
    band.name = widget.objectName();
    band.height = widget.Height();
    band.color = widget.Color();
    band.frameTop = widget.FrameTop();
    band.frameBottom = widget.FrameBottom();
    band.frameLeft = widget.FrameLeft();
    band.frameRight = widget.FrameRight();
    band.frameColor = widget.FrameColor();
    band.frameWidth = widget.FrameWidth();
    // labels() gives the children in the order they were made, so the boxes keep their order
    // through setDefinition and definition.
    for (const TQRCustomLabel* label : widget.labels()) band.boxes << boxOf(*label);
    return band;
}

TQuickRep::TQuickRep(QWidget* parent) : QWidget(parent) { relayout(); }

// Enough for paper() and pageLayout(), which can thus answer without walking the bands and boxes.
ReportDefinition TQuickRep::definitionOfPage() const
{
    ReportDefinition page;
    page.pageWidth = pageWidth_;
    page.pageHeight = pageHeight_;
    page.topMargin = top_;
    page.bottomMargin = bottom_;
    page.leftMargin = left_;
    page.rightMargin = right_;
    page.printIfEmpty = printIfEmpty_;
    page.title = title_;
    page.font = font();
    page.paperSet = paper_;
    return page;
}

ReportDefinition TQuickRep::definition() const
{
    ReportDefinition report = definitionOfPage();
    // In the order of the definition: the renderer takes each kind in that order.
    for (const TQRBand* band : findChildren<TQRBand*>(QString(), Qt::FindDirectChildrenOnly)) report.bands << bandOf(*band);
    return report;
}

// Replaces everything a definition holds. The zoom and the data source are not part of one and
// stay as they were.
void TQuickRep::setDefinition(const ReportDefinition& report)
{
    // The list is a copy, so bands leaving the page do not disturb the loop. Each removal also
    // triggers relayout, through childEvent, with the bands still left.
    qDeleteAll(findChildren<TQRBand*>(QString(), Qt::FindDirectChildrenOnly));
    pageWidth_ = report.pageWidth;
    pageHeight_ = report.pageHeight;
    top_ = report.topMargin;
    bottom_ = report.bottomMargin;
    left_ = report.leftMargin;
    right_ = report.rightMargin;
    printIfEmpty_ = report.printIfEmpty;
    title_ = report.title;
    paper_ = report.paperSet;
    // Boxes made below take from this font whatever their own font leaves unset.
    setFont(report.font);
    for (const ReportBand& b : report.bands) {
        auto* band = new TQRBand(this);
        band->setObjectName(b.name);
        band->setBandType(TQRBand::BandType(b.type));
        band->setHeight(b.height);
        band->setColor(b.color);
        band->setFrameTop(b.frameTop);
        band->setFrameBottom(b.frameBottom);
        band->setFrameLeft(b.frameLeft);
        band->setFrameRight(b.frameRight);
        band->setFrameColor(b.frameColor);
        band->setFrameWidth(b.frameWidth);
        for (const ReportBox& box : b.boxes) widgetOf(box, band);
        // Made while the design view is on screen (a letterhead set again): shown as the
        // first ones were with their window.
        if (isVisible()) band->show();
    }
    // The page fields above were assigned directly, without their setters, so a report with no
    // bands would otherwise keep its old size on screen.
    relayout();
}

Paper TQuickRep::paper() const { return definitionOfPage().paper(); }

QPageLayout TQuickRep::pageLayout() const { return definitionOfPage().pageLayout(); }

Paging TQuickRep::paging(int records) const { return definition().paging(records); }

RenderResult TQuickRep::print(QPagedPaintDevice* device, const RenderProgress& progress)
{
    // dataSource_ is a QPointer: a source destroyed meanwhile reads as null here instead of
    // dangling.
    TTable* table = dataSource_ ? dataSource_->DataSet() : nullptr;
    // Tested before the renderer starts, so a closed table raises the error with nothing yet drawn
    // on the device.
    if (table && !table->Active())
        throw EDatabaseError(pajak::text("%1: Cannot perform this operation on a closed dataset").arg(table->objectName()));
    TableRowSource source(table);
    return print(device, source, progress);
}

RenderResult TQuickRep::print(QPagedPaintDevice* device, RowSource& source, const RenderProgress& progress, const QPageRanges& range)
{
    // The definition is taken once, so widget changes made from `progress` do not reach a print
    // under way. The qualified name is needed because the member print hides the free function.
    return pajak::print(definition(), device, source, progress, range);
}

RenderResult TQuickRep::renderToPdf(const QString& file, const RenderProgress& progress)
{
    // Checked before painting: a painter on a PDF that cannot be opened only warns. Nothing
    // is created here, so a report that fails before its first page leaves no file.
    const QFileInfo info(file);
    const QFileInfo dir(info.absolutePath());
    // An existing file must be writable itself; for a new one the folder must be. A folder given
    // as the file, or a missing parent folder, is refused as well.
    if (info.isDir() || (info.exists() && !info.isWritable()) || !dir.isDir() || (!info.exists() && !dir.isWritable()))
        throw Exception(pajak::text("Cannot write %1").arg(file));
    QPdfWriter writer(file);
    writer.setTitle(title_);
    writer.setCreator(QStringLiteral("Pajak"));
    return print(&writer, progress);
}

RenderResult TQuickRep::renderToPdf(QIODevice* device, RowSource& source, const RenderProgress& progress, const QPageRanges& range)
{
    return pajak::renderToPdf(definition(), device, source, progress, range);
}

QList<TQRBand*> TQuickRep::bands() const
{
    QList<TQRBand*> list = findChildren<TQRBand*>(QString(), Qt::FindDirectChildrenOnly);
    // The enumerators follow the printing order, and the stable sort keeps bands of one kind as
    // defined: detail A, title, detail B become title, detail A, detail B.
    std::stable_sort(list.begin(), list.end(), [](const TQRBand* a, const TQRBand* b) { return a->bandType() < b->bandType(); });
    return list;
}

QList<TQRBand*> TQuickRep::bands(TQRBand::BandType type) const
{
    QList<TQRBand*> list;
    for (TQRBand* b : bands())
        if (b->bandType() == type) list << b;
    return list;
}

// Runs after each change of page size, margins, zoom or bands. It must not call anything that
// leads back to TQRBand::changed, which would call it again; updateDesignGeometry only asks for a
// repaint.
void TQuickRep::relayout()
{
    const double dpi = designDpi();
    // The designed page, not a paper set for printing: 215.9 by 279.4 mm at zoom 100 gives 816 by
    // 1056 pixels.
    resize(int(std::lround(mmToPixels(pageWidth_, dpi))), int(std::lround(mmToPixels(pageHeight_, dpi))));
    // The design view stacks the bands from the top margin down, in printing order.
    double y = top_;
    const int x = int(std::lround(mmToPixels(left_, dpi)));
    const int w = int(std::lround(mmToPixels(printableWidth(), dpi)));
    for (TQRBand* b : bands()) {
        const int top = int(std::lround(mmToPixels(y, dpi)));
        // Both edges are rounded from the running sum in mm, so neighbours meet without gaps and
        // errors do not add up. Three 10 mm bands from 25.4 mm down at 96 dpi have edges at 96,
        // 134, 172 and 209, hence heights of 38, 38 and 37.
        const int bottom = int(std::lround(mmToPixels(y + b->Height(), dpi)));
        b->setGeometry(x, top, w, std::max(1, bottom - top));
        y += b->Height();
        // Needed after a zoom change, when each box has a new place and font size in pixels.
        for (TQRCustomLabel* label : b->labels()) label->updateDesignGeometry();
    }
    update();
}

void TQuickRep::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // As in TQRBand::childEvent, a new band is found only once its construction is complete.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved) relayout();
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
    // Nine pixels at zoom 100, growing with the zoom but never below 8: zoom 200 gives 18, while
    // zoom 50 would give 5 and is held at 8.
    tag.setPixelSize(std::max(8, int(std::lround(9 * dpi / 96))));
    // Built once before the loop, since it walks all bands and boxes.
    const ReportDefinition report = definition();
    for (const TQRBand* band : bands()) {
        // The place comes from the last relayout, so the drawing matches the band widgets'
        // geometry.
        const QRect g = band->geometry();
        drawDesignBand(p, report, bandOf(*band), QPointF(g.topLeft()), dpi, dpi);
        // Each band names its kind in its lower left corner and ends with a guide line.
        p.setFont(tag);
        // Set anew for each band, as the dashed pen of the guide line below stays on the painter.
        p.setPen(QColor(128, 128, 128));
        p.drawText(QRectF(g).adjusted(3, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom, TQRBand::typeName(band->bandType()));
        // A band with a line on at least one side goes without the guide, even if that line is not
        // the bottom one.
        if (!band->hasFrame()) {
            p.setPen(QPen(QColor(190, 190, 190), 1, Qt::DashLine));
            p.drawLine(g.bottomLeft(), g.bottomRight());
        }
    }
}

} // namespace pajak
