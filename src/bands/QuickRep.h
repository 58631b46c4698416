#pragma once
// The design view of a banded report: a report page (TQuickRep) holds bands (TQRBand), each
// band holds text boxes (TQRLabel with a fixed text, TQRDBText showing a field of the
// report's view, TQRTotal). The widgets carry a report definition (bands/Report.h) on screen:
// they are made from one and give one back, which is what prints.

#include "bands/Report.h"
#include "data/DataSource.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QPageRanges>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <optional>

class QIODevice;
class QPagedPaintDevice;

namespace pajak {

class TQRBand;
class TQuickRep;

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
    Q_PROPERTY(int StretchChars READ StretchChars WRITE setStretchChars)
    Q_PROPERTY(double RightLimit READ RightLimit WRITE setRightLimit)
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
    void setWordWrap(bool on)
    {
        wordWrap_ = on;
        update();
    }
    Qt::Alignment Alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment)
    {
        alignment_ = alignment & Qt::AlignHorizontal_Mask;
        update();
    }
    QColor Color() const { return color_; }
    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }
    bool Transparent() const { return transparent_; }
    void setTransparent(bool on)
    {
        transparent_ = on;
        update();
    }
    // Boxes of one band with the same group name stand centred on one line: the centre of
    // the group's first box as designed, moved inward just as far as the widest text of the
    // group needs to stay inside the band (a signature block under its heading).
    QString CentreGroup() const { return centreGroup_; }
    void setCentreGroup(const QString& group)
    {
        centreGroup_ = group;
        update();
    }
    // A box that keeps its place relative to the middle of the paper rather than to the left
    // margin (a letterhead line, a signature block): printed on another paper than the one
    // designed, it moves by half the difference in width, and the room it may fill is the
    // room between that paper's margins.
    bool PaperCentred() const { return paperCentred_; }
    void setPaperCentred(bool on)
    {
        paperCentred_ = on;
        update();
    }

    // A field that stretches: characters per line (ReportBox::stretchChars); 0 for one line.
    int StretchChars() const { return stretchChars_; }
    void setStretchChars(int chars) { stretchChars_ = std::max(0, chars); }
    // Where a text sized to itself ends at the furthest, in mm (ReportBox::rightLimit); 0: anywhere.
    double RightLimit() const { return rightLimit_; }
    void setRightLimit(double mm) { rightLimit_ = std::max(0.0, mm); }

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
    int stretchChars_ = 0;
    double rightLimit_ = 0;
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
    void setAmount(bool on)
    {
        amount_ = on;
        update();
    }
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
    // In the order in which the bands of one page print; as in the definition.
    enum BandType {
        rbPageHeader = ReportBand::rbPageHeader,
        rbTitle = ReportBand::rbTitle,
        rbColumnHeader = ReportBand::rbColumnHeader,
        rbDetail = ReportBand::rbDetail,
        rbSummary = ReportBand::rbSummary,
        rbPageFooter = ReportBand::rbPageFooter,
    };
    Q_ENUM(BandType)

    explicit TQRBand(QWidget* parent = nullptr);

    BandType bandType() const { return type_; }
    void setBandType(BandType type);
    double Height() const { return height_; }
    void setHeight(double mm);
    QColor Color() const { return color_; }
    void setColor(const QColor& color)
    {
        color_ = color;
        changed();
    }
    bool FrameTop() const { return frameTop_; }
    void setFrameTop(bool on)
    {
        frameTop_ = on;
        changed();
    }
    bool FrameBottom() const { return frameBottom_; }
    void setFrameBottom(bool on)
    {
        frameBottom_ = on;
        changed();
    }
    bool FrameLeft() const { return frameLeft_; }
    void setFrameLeft(bool on)
    {
        frameLeft_ = on;
        changed();
    }
    bool FrameRight() const { return frameRight_; }
    void setFrameRight(bool on)
    {
        frameRight_ = on;
        changed();
    }
    QColor FrameColor() const { return frameColor_; }
    void setFrameColor(const QColor& color)
    {
        frameColor_ = color;
        changed();
    }
    // In pixels at 96 per inch, as designed on screen.
    int FrameWidth() const { return frameWidth_; }
    void setFrameWidth(int width)
    {
        frameWidth_ = width;
        changed();
    }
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
    void setPageWidth(double mm)
    {
        pageWidth_ = mm;
        relayout();
    }
    double PageHeight() const { return pageHeight_; }
    void setPageHeight(double mm)
    {
        pageHeight_ = mm;
        relayout();
    }
    double TopMargin() const { return top_; }
    void setTopMargin(double mm)
    {
        top_ = mm;
        relayout();
    }
    double BottomMargin() const { return bottom_; }
    void setBottomMargin(double mm)
    {
        bottom_ = mm;
        relayout();
    }
    double LeftMargin() const { return left_; }
    void setLeftMargin(double mm)
    {
        left_ = mm;
        relayout();
    }
    double RightMargin() const { return right_; }
    void setRightMargin(double mm)
    {
        right_ = mm;
        relayout();
    }
    // The design view's scale in per cent of the page at 96 pixels per inch.
    int Zoom() const { return zoom_; }
    void setZoom(int percent)
    {
        zoom_ = percent;
        relayout();
    }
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

    // The report as the widgets define it now: page, paper, bands and boxes, each box with
    // the font it shows in.
    ReportDefinition definition() const;
    // Makes the bands and boxes of `report` (named as there), in place of any there were,
    // and takes its page, paper and font.
    void setDefinition(const ReportDefinition& report);

    // The paging of `records` records with the bands as they are now.
    Paging paging(int records) const;

    // Renders definition() onto `device` (see pajak::print). Without a source it reads the
    // view of DataSource().
    RenderResult print(QPagedPaintDevice* device, const RenderProgress& progress = {});
    // With `range` (pages from 1, as a print dialog gives them; empty for all), only those
    // pages: the records of the others are not read, and the progress counts the records of
    // the pages printed.
    RenderResult print(QPagedPaintDevice* device, RowSource& source, const RenderProgress& progress = {}, const QPageRanges& range = {});
    // The same into a PDF file; throws Exception when the file cannot be written.
    RenderResult renderToPdf(const QString& file, const RenderProgress& progress = {});
    // Into a PDF on an open device (a file being written); the device's errors are the
    // caller's to check.
    RenderResult renderToPdf(QIODevice* device, RowSource& source, const RenderProgress& progress = {}, const QPageRanges& range = {});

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
    // The page and paper alone, without the bands.
    ReportDefinition definitionOfPage() const;

    std::optional<Paper> paper_;
    QPointer<TDataSource> dataSource_;
    bool relayoutPending_ = false;
};

// The band as its widgets define it now.
ReportBand bandOf(const TQRBand& band);

} // namespace pajak
