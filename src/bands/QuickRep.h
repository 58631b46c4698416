#pragma once
// The banded report engine. A report page (TQuickRep) holds bands (TQRBand), each band holds
// text boxes (TQRLabel with a fixed text, TQRDBText showing a field of the report's view).
// Every measure is in millimetres, so one definition serves the design view on screen and
// the printed pages on any resolution. The tree is built from a window's .ui file.

#include "bands/RowSource.h"
#include "data/DataSource.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QPageRanges>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

namespace pajak {

class TQRBand;
class TQuickRep;

inline double mmToPixels(double mm, double dpi) { return mm * dpi / 25.4; }

// A paper a report prints on, portrait, in millimetres.
struct Paper {
    QString name;
    double width = 0;
    double height = 0;
};
// The papers an office prints on: Letter (as the report is designed), A4, and F4 (folio,
// 215 x 330 mm).
const QList<Paper>& papers();
// The paper of that name (A4, F4, Letter; in any case); nullopt for any other name.
std::optional<Paper> paperNamed(const QString& name);

// The report font sized for `dpi`: point sizes are designed at 72 points per inch, so the
// same box measures the same on screen (96) and in print (the device's resolution).
QFont fontForResolution(const QFont& font, double dpi);

// A text box: placed by its left and top edge in its band, sized to its text unless
// AutoSize is off (then Width is its width and a long text wraps at word boundaries).
class TQRCustomLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double Left READ Left WRITE setLeft)
    Q_PROPERTY(double Top READ Top WRITE setTop)
    Q_PROPERTY(double Width READ Width WRITE setWidth)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(QString CentreGroup READ CentreGroup WRITE setCentreGroup)
    Q_PROPERTY(bool PaperCentred READ PaperCentred WRITE setPaperCentred)
public:
    explicit TQRCustomLabel(QWidget* parent = nullptr);

    double Left() const { return left_; }
    void setLeft(double mm);
    double Top() const { return top_; }
    void setTop(double mm);
    double Width() const { return width_; }
    void setWidth(double mm);
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool WordWrap() const { return wordWrap_; }
    void setWordWrap(bool on) { wordWrap_ = on; update(); }
    Qt::Alignment Alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment & Qt::AlignHorizontal_Mask; update(); }
    QColor Color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; update(); }
    bool Transparent() const { return transparent_; }
    void setTransparent(bool on) { transparent_ = on; update(); }
    // Boxes of one band with the same group name stand centred on one line: the centre of
    // the group's first box as designed, moved inward just as far as the widest text of the
    // group needs to stay inside the band (a signature block under its heading).
    QString CentreGroup() const { return centreGroup_; }
    void setCentreGroup(const QString& group) { centreGroup_ = group; update(); }
    // A box that keeps its place relative to the middle of the paper rather than to the left
    // margin (a letterhead line, a signature block): printed on another paper than the one
    // designed, it moves by half the difference in width, and the room it may fill is the
    // room between that paper's margins.
    bool PaperCentred() const { return paperCentred_; }
    void setPaperCentred(bool on) { paperCentred_ = on; update(); }

    TQRBand* band() const;
    // What the design view shows in the box: the fixed text, or the field's name.
    virtual QString designText() const = 0;
    // The box's width in millimetres for `text` in `font` measured at `dpi`.
    double boxWidth(const QString& text, const QFont& deviceFont, double dpi) const;

    // Places the widget where the design view draws the box. Its size needs the font, and
    // loading fonts is kept off start-up: until the box is first shown only its place is set.
    void updateDesignGeometry();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool sized_ = false;
    double left_ = 0;
    double top_ = 0;
    double width_ = 0;
    bool autoSize_ = true;
    bool wordWrap_ = true;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QColor color_ = Qt::white;
    bool transparent_ = false;
    QString centreGroup_;
    bool paperCentred_ = false;
};

class TQRLabel : public TQRCustomLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
public:
    explicit TQRLabel(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void setCaption(const QString& text);
    QString designText() const override { return caption_; }

private:
    QString caption_;
};

// Shows field DataField of the current record of the report's view; with Amount, a text of
// digits with thousands dots ("1.250.000"), any other text as it stands.
class TQRDBText : public TQRCustomLabel {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool Amount READ Amount WRITE setAmount)
public:
    explicit TQRDBText(QWidget* parent = nullptr);
    QString DataField() const { return dataField_; }
    void setDataField(const QString& name);
    bool Amount() const { return amount_; }
    void setAmount(bool on) { amount_ = on; update(); }
    QString designText() const override { return dataField_; }

private:
    QString dataField_;
    bool amount_ = false;
};

// A total of the records printed, for the summary: Caption with %1 for the number of records
// (no DataField) or for the sum of the amounts in DataField, both with thousands dots. Texts
// that are not digits are left out of a sum; when there are any, LeftOutCaption follows,
// with %1 for how many.
class TQRTotal : public TQRCustomLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(QString LeftOutCaption READ LeftOutCaption WRITE setLeftOutCaption)
public:
    explicit TQRTotal(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void setCaption(const QString& text);
    QString DataField() const { return dataField_; }
    void setDataField(const QString& name);
    QString LeftOutCaption() const { return leftOut_; }
    void setLeftOutCaption(const QString& text) { leftOut_ = text; }
    // The caption with the figure not yet known.
    QString designText() const override;

private:
    QString caption_;
    QString dataField_;
    QString leftOut_;
};

class TQRBand : public QWidget {
    Q_OBJECT
    Q_PROPERTY(BandType BandType READ bandType WRITE setBandType)
    Q_PROPERTY(double Height READ Height WRITE setHeight)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(bool FrameTop READ FrameTop WRITE setFrameTop)
    Q_PROPERTY(bool FrameBottom READ FrameBottom WRITE setFrameBottom)
    Q_PROPERTY(bool FrameLeft READ FrameLeft WRITE setFrameLeft)
    Q_PROPERTY(bool FrameRight READ FrameRight WRITE setFrameRight)
    Q_PROPERTY(QColor FrameColor READ FrameColor WRITE setFrameColor)
    Q_PROPERTY(int FrameWidth READ FrameWidth WRITE setFrameWidth)
public:
    // In the order in which the bands of one page print.
    enum BandType { rbPageHeader, rbTitle, rbColumnHeader, rbDetail, rbSummary, rbPageFooter };
    Q_ENUM(BandType)

    explicit TQRBand(QWidget* parent = nullptr);

    BandType bandType() const { return type_; }
    void setBandType(BandType type);
    double Height() const { return height_; }
    void setHeight(double mm);
    QColor Color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; changed(); }
    bool FrameTop() const { return frameTop_; }
    void setFrameTop(bool on) { frameTop_ = on; changed(); }
    bool FrameBottom() const { return frameBottom_; }
    void setFrameBottom(bool on) { frameBottom_ = on; changed(); }
    bool FrameLeft() const { return frameLeft_; }
    void setFrameLeft(bool on) { frameLeft_ = on; changed(); }
    bool FrameRight() const { return frameRight_; }
    void setFrameRight(bool on) { frameRight_ = on; changed(); }
    QColor FrameColor() const { return frameColor_; }
    void setFrameColor(const QColor& color) { frameColor_ = color; changed(); }
    // In pixels at 96 per inch, as designed on screen.
    int FrameWidth() const { return frameWidth_; }
    void setFrameWidth(int width) { frameWidth_ = width; changed(); }
    bool hasFrame() const { return frameTop_ || frameBottom_ || frameLeft_ || frameRight_; }

    TQuickRep* report() const;
    // The width between the page's margins.
    double bandWidth() const;
    QList<TQRCustomLabel*> labels() const;
    // The band kind's name as the design view labels it, in the interface's language ("Rincian").
    static QString typeName(BandType type);

protected:
    void childEvent(QChildEvent* event) override;

private:
    void changed();

    BandType type_ = rbDetail;
    double height_ = 10;
    QColor color_ = Qt::white;
    bool frameTop_ = false;
    bool frameBottom_ = false;
    bool frameLeft_ = false;
    bool frameRight_ = false;
    QColor frameColor_ = Qt::black;
    int frameWidth_ = 1;
};

// What the summary's totals print: the records, and the tallies of the summed fields by
// field index. Unknown totals print "…" (a preview still adding them up).
struct ReportTotals {
    bool known = false;
    qint64 records = 0;
    QHash<int, amount::Tally> sums;
};

// How a rendering went.
struct RenderResult {
    int pages = 0;
    int records = 0;
    bool cancelled = false;
};

// Called while rendering with the records drawn so far and the records in all (first with
// none drawn, then every few hundred records); returning false cancels the rendering, and
// the pages drawn so far stay on the device.
using RenderProgress = std::function<bool(int done, int total)>;

// Where the records fall on the pages, from the band heights and the record count alone:
// whole detail lines below each page's headings, the summary after the last one, on a page
// of its own when it does not fit.
struct Paging {
    int records = 0;
    int pages = 0;              // 0 only when an empty report prints nothing
    int firstPageCapacity = 1;  // detail lines on the first page
    int pageCapacity = 1;       // on every other page
    bool summaryOnOwnPage = false;

    int detailPages() const { return pages - (summaryOnOwnPage ? 1 : 0); }
    int firstRecord(int page) const;
    int recordsOn(int page) const;
};

class TQuickRep : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double PageWidth READ PageWidth WRITE setPageWidth)
    Q_PROPERTY(double PageHeight READ PageHeight WRITE setPageHeight)
    Q_PROPERTY(double TopMargin READ TopMargin WRITE setTopMargin)
    Q_PROPERTY(double BottomMargin READ BottomMargin WRITE setBottomMargin)
    Q_PROPERTY(double LeftMargin READ LeftMargin WRITE setLeftMargin)
    Q_PROPERTY(double RightMargin READ RightMargin WRITE setRightMargin)
    Q_PROPERTY(int Zoom READ Zoom WRITE setZoom)
    Q_PROPERTY(bool PrintIfEmpty READ PrintIfEmpty WRITE setPrintIfEmpty)
    Q_PROPERTY(QString ReportTitle READ ReportTitle WRITE setReportTitle)
public:
    explicit TQuickRep(QWidget* parent = nullptr);

    // The paper (portrait when the width is the smaller side) and its margins, in mm.
    double PageWidth() const { return pageWidth_; }
    void setPageWidth(double mm) { pageWidth_ = mm; relayout(); }
    double PageHeight() const { return pageHeight_; }
    void setPageHeight(double mm) { pageHeight_ = mm; relayout(); }
    double TopMargin() const { return top_; }
    void setTopMargin(double mm) { top_ = mm; relayout(); }
    double BottomMargin() const { return bottom_; }
    void setBottomMargin(double mm) { bottom_ = mm; relayout(); }
    double LeftMargin() const { return left_; }
    void setLeftMargin(double mm) { left_ = mm; relayout(); }
    double RightMargin() const { return right_; }
    void setRightMargin(double mm) { right_ = mm; relayout(); }
    // The design view's scale in per cent of the page at 96 pixels per inch.
    int Zoom() const { return zoom_; }
    void setZoom(int percent) { zoom_ = percent; relayout(); }
    bool PrintIfEmpty() const { return printIfEmpty_; }
    void setPrintIfEmpty(bool on) { printIfEmpty_ = on; }
    // The document title given to PDF files and print jobs.
    QString ReportTitle() const { return title_; }
    void setReportTitle(const QString& title) { title_ = title; }

    // The paper printed on: the designed page unless another was set. The bands keep their
    // designed width and their places from the top-left margin on any paper; the paper's
    // height gives the room for the bands on each page.
    void setPaper(const Paper& paper) { paper_ = paper; }
    void resetPaper() { paper_.reset(); }
    // The paper set, or the designed page (named as the paper it is).
    Paper paper() const;
    double paperWidth() const { return paper_ ? paper_->width : pageWidth_; }
    double paperHeight() const { return paper_ ? paper_->height : pageHeight_; }

    // The designed width between the margins: every band's width.
    double printableWidth() const { return pageWidth_ - left_ - right_; }
    // The width between the margins on the paper printed on.
    double paperPrintableWidth() const { return paperWidth() - left_ - right_; }
    double printableHeight() const { return paperHeight() - top_ - bottom_; }
    // The paper printed on, with the report's margins.
    QPageLayout pageLayout() const;
    // The design view's resolution (96 pixels per inch at zoom 100).
    double designDpi() const { return 96.0 * zoom_ / 100.0; }

    TDataSource* DataSource() const { return dataSource_; }
    void setDataSource(TDataSource* source) { dataSource_ = source; }

    // The bands in printing order: by kind, then in the order of the definition.
    QList<TQRBand*> bands() const;
    QList<TQRBand*> bands(TQRBand::BandType type) const;

    // The paging of `records` records with the bands as they are now.
    Paging paging(int records) const;

    // Renders every page onto `device`, whose page layout it sets to the report's page.
    // Walks the records once from the first; keeps no finished page. Throws the data
    // layer's error when a field of a text box is missing, and what the records' source
    // throws. Without a source it reads the view of DataSource().
    RenderResult print(QPagedPaintDevice* device, const RenderProgress& progress = {});
    // With `range` (pages from 1, as a print dialog gives them; empty for all), only those
    // pages: the records of the others are not read, and the progress counts the records of
    // the pages printed.
    RenderResult print(QPagedPaintDevice* device, RowSource& source, const RenderProgress& progress = {},
                       const QPageRanges& range = {});
    // The same into a PDF file; throws Exception when the file cannot be written.
    RenderResult renderToPdf(const QString& file, const RenderProgress& progress = {});
    // Into a PDF on an open device (a file being written); the device's errors are the
    // caller's to check.
    RenderResult renderToPdf(QIODevice* device, RowSource& source, const RenderProgress& progress = {},
                             const QPageRanges& range = {});

    // Positions the band widgets for the design view.
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    double pageWidth_ = 215.9;
    double pageHeight_ = 279.4;
    double top_ = 25.4;
    double bottom_ = 25.4;
    double left_ = 25.4;
    double right_ = 25.4;
    int zoom_ = 100;
    bool printIfEmpty_ = true;
    QString title_;
    std::optional<Paper> paper_;
    QPointer<TDataSource> dataSource_;
    bool relayoutPending_ = false;
};

// One rendering of a report at one resolution: the page count is known as it is made, from
// the record count, and any page is drawn on its own, from only its own records. The
// records' count is taken once; the report's definition must outlive it.
class TReportPages {
public:
    // `device` gives the font metrics (the printer, or null for a screen); dpiX and dpiY
    // are the device units per inch the pages are drawn in. Resolves every field first.
    TReportPages(const TQuickRep& report, RowSource& source, QPaintDevice* device, double dpiX, double dpiY);
    // The same with the record count given instead of asked from the source.
    TReportPages(const TQuickRep& report, RowSource& source, QPaintDevice* device, double dpiX, double dpiY, int records);
    ~TReportPages();
    TReportPages(const TReportPages&) = delete;
    TReportPages& operator=(const TReportPages&) = delete;

    const Paging& paging() const;
    int pageCount() const;
    // Pages the records anew, when their count became known or changed.
    void setRecords(int records);
    // The fields the summary adds up (indexes into a record's texts), for the caller to tally.
    const QList<int>& summedFields() const;
    // Draws page `page` (from 0) with the top-left corner of the area between the margins
    // at `origin` (device units), with the page's records given (the caller reads them, a
    // chunk or a cached page at a time); `summary` draws the summary after them, with
    // `totals` for its totals.
    void drawPage(QPainter& painter, int page, const QPointF& origin, const QVector<QStringList>& rows, bool summary,
                  const ReportTotals& totals = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Draws `band` as the design view shows it (field boxes show their field names) with its
// top-left corner at `origin` (device units) at the resolution dpiX x dpiY.
void drawDesignBand(QPainter& painter, const TQRBand& band, const QPointF& origin, double dpiX, double dpiY);

} // namespace pajak
