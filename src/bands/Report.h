#pragma once
// A banded report as plain values: the page, its bands (page header, title, column header,
// detail, summary, page footer) and the text boxes on them, every measure in millimetres.
// The renderer draws pages from it onto any paged device; it needs fonts but no window, so
// a command-line tool prints the very report the window shows. The design view's widgets
// (bands/QuickRep.h) are made from one and give one back.

#include "bands/RowSource.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QPageRanges>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace pajak {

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
// autoSize is off (then width is its width and a long text wraps at word boundaries).
struct ReportBox {
    // A fixed text; a field of the current record; a total of the records printed.
    enum Kind { Label, Field, Total };
    Kind kind = Label;
    QString name;           // how the design view's widget is named
    QString caption;        // Label: the text; Total: with %1 for the figure
    QString dataField;      // Field: the field shown; Total: the field summed (none: the count)
    QString leftOutCaption; // Total: follows a sum that left texts out, %1 for how many
    bool amount = false;    // Field: digits shown with thousands dots ("1.250.000")
    QFont font;
    double left = 0;
    double top = 0;
    double width = 0;
    bool autoSize = true;
    bool wordWrap = true;
    Qt::Alignment alignment = Qt::AlignLeft;
    QColor color = Qt::white;
    bool transparent = false;
    // Boxes of one band with the same group name stand centred on one line: the centre of
    // the group's first box as designed, moved inward just as far as the widest text of the
    // group needs to stay inside the band (a signature block under its heading).
    QString centreGroup;
    // A box that keeps its place relative to the middle of the paper rather than to the left
    // margin (a letterhead line, a signature block): printed on another paper than the one
    // designed, it moves by half the difference in width, and the room it may fill is the
    // room between that paper's margins.
    bool paperCentred = false;
    // A field that stretches (a long name in its column): its text is broken at blanks into
    // lines of at most this many characters (a longer word at that many), and each line
    // after the first makes its band taller by one line (lineStep()). The box is `width`
    // wide; a line wider than that in its font is drawn narrowed to it. 0: one line.
    // Heights follow from the texts alone, so that paging needs no fonts and the preview
    // breaks the pages where the print does.
    int stretchChars = 0;
    // A box sized to its text whose text would end beyond this place (mm from the band's
    // left edge) stands moved left so that it ends there: a 16-digit NPWP keeps its gap to
    // the column beside it. 0: none.
    double rightLimit = 0;

    // The height each further line of a stretching box adds, in mm: the font's size with
    // its line spacing.
    double lineStep() const;

    // What the design view shows in the box: the fixed text, the field's name, or a total's
    // caption with the figure not yet known.
    QString designText() const;
};

struct ReportBand {
    // In the order in which the bands of one page print.
    enum Type { rbPageHeader, rbTitle, rbColumnHeader, rbDetail, rbSummary, rbPageFooter };
    Type type = rbDetail;
    QString name;
    double height = 10;
    QColor color = Qt::white;
    bool frameTop = false;
    bool frameBottom = false;
    bool frameLeft = false;
    bool frameRight = false;
    QColor frameColor = Qt::black;
    int frameWidth = 1; // in pixels at 96 per inch, as designed on screen
    QVector<ReportBox> boxes;

    bool hasFrame() const { return frameTop || frameBottom || frameLeft || frameRight; }
    // The band kind's name as the design view labels it, in the interface's language ("Rincian").
    static QString typeName(Type type);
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

// Records whose detail bands stretched, with the height they gained (mm), in the order of
// the records. Every other record's detail bands are as high as designed.
struct TallRecord {
    int record = 0;
    double extra = 0;
};
using TallRecords = QVector<TallRecord>;

// The lines a stretching box's text is broken into (see ReportBox::stretchChars), and
// their count without making them.
QStringList stretchedLines(const QString& text, int chars);
int stretchedLineCount(QStringView text, int chars);

// Where the records fall on the pages, from the band heights and the record count alone
// (and the records that stretched): whole detail lines below each page's headings, the
// summary after the last one, on a page of its own when it does not fit.
struct Paging {
    int records = 0;
    int pages = 0;             // 0 only when an empty report prints nothing
    int firstPageCapacity = 1; // detail lines on the first page
    int pageCapacity = 1;      // on every other page
    bool summaryOnOwnPage = false;
    // The first record of every detail page when some record stretched; empty when every
    // detail line has the designed height and the pages follow from arithmetic.
    QVector<int> starts;

    int detailPages() const { return pages - (summaryOnOwnPage ? 1 : 0); }
    int firstRecord(int page) const;
    int recordsOn(int page) const;
};

struct ReportDefinition {
    // The designed paper (portrait when the width is the smaller side) and its margins, in mm.
    double pageWidth = 215.9;
    double pageHeight = 279.4;
    double topMargin = 25.4;
    double bottomMargin = 25.4;
    double leftMargin = 25.4;
    double rightMargin = 25.4;
    bool printIfEmpty = true;
    QString title; // the document title given to PDF files and print jobs
    QFont font;    // the report's own font, the one its boxes are designed from
    // The paper printed on when another than the designed one was set. The bands keep their
    // designed width and their places from the top-left margin on any paper; the paper's
    // height gives the room for the bands on each page.
    std::optional<Paper> paperSet;
    QVector<ReportBand> bands; // in the order of the definition

    // The paper set, or the designed page (named as the paper it is).
    Paper paper() const;
    double paperWidth() const { return paperSet ? paperSet->width : pageWidth; }
    double paperHeight() const { return paperSet ? paperSet->height : pageHeight; }
    // The designed width between the margins: every band's width.
    double printableWidth() const { return pageWidth - leftMargin - rightMargin; }
    // The width between the margins on the paper printed on.
    double paperPrintableWidth() const { return paperWidth() - leftMargin - rightMargin; }
    double printableHeight() const { return paperHeight() - topMargin - bottomMargin; }
    // The paper printed on, with the report's margins.
    QPageLayout pageLayout() const;

    // The bands of one kind, in the order of the definition.
    QVector<const ReportBand*> bandsOf(ReportBand::Type type) const;
    // The box named `name` on any band; null when there is none.
    ReportBox* box(const QString& name);
    const ReportBox* box(const QString& name) const;

    // The paging of `records` records, of which those in `tall` stretched.
    Paging paging(int records, const TallRecords& tall = {}) const;
};

// Renders every page of `report` onto `device`, whose page layout it sets to the report's
// page. Walks the records once from the first; keeps no finished page. Throws the data
// layer's error when a field of a text box is missing, and what the records' source throws.
// With `range` (pages from 1, as a print dialog gives them; empty for all), only those
// pages: the records of the others are not read, and the progress counts the records of
// the pages printed.
RenderResult print(const ReportDefinition& report, QPagedPaintDevice* device, RowSource& source, const RenderProgress& progress = {},
                   const QPageRanges& range = {});
// The same into a PDF on an open device (a file being written); the device's errors are
// the caller's to check.
RenderResult renderToPdf(const ReportDefinition& report, QIODevice* device, RowSource& source, const RenderProgress& progress = {},
                         const QPageRanges& range = {});

// One rendering of a report at one resolution: the page count is known as it is made, from
// the record count, and any page is drawn on its own, from only its own records. The
// records' count is taken once; the rendering keeps its own copy of the definition.
class TReportPages {
public:
    // `device` gives the font metrics (the printer, or null for a screen); dpiX and dpiY
    // are the device units per inch the pages are drawn in. Resolves every field first.
    TReportPages(const ReportDefinition& report, RowSource& source, QPaintDevice* device, double dpiX, double dpiY);
    // The same with the record count given instead of asked from the source.
    TReportPages(const ReportDefinition& report, RowSource& source, QPaintDevice* device, double dpiX, double dpiY, int records);
    ~TReportPages();
    TReportPages(const TReportPages&) = delete;
    TReportPages& operator=(const TReportPages&) = delete;

    const Paging& paging() const;
    int pageCount() const;
    // Pages the records anew, when their count became known or changed (and the records
    // that stretched, once they are known).
    void setRecords(int records, const TallRecords& tall = {});

    // True when a record of `source` may stretch its detail band: a stretching box shows a
    // field that may hold more characters than its first line does. Paging then needs the
    // records' heights (tallOf()), which follow from their texts.
    bool mayStretch() const;
    // What the detail bands of `row` gain in height (mm); 0 for most records.
    double extraOf(const QStringList& row) const;
    // Those of `rows` (records `first` on) that stretch.
    TallRecords tallOf(const QVector<QStringList>& rows, int first) const;
    // How many of `rows` (the records from the page's first on) page `page` holds, after
    // the paging so far; at least one of any.
    int fitting(const QVector<QStringList>& rows, int page) const;
    // True when the summary fits below the detail lines of `rows` on page `page`.
    bool summaryFits(const QVector<QStringList>& rows, int page) const;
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

// Draws `band` of `report` as the design view shows it (field boxes show their field names)
// with its top-left corner at `origin` (device units) at the resolution dpiX x dpiY.
void drawDesignBand(QPainter& painter, const ReportDefinition& report, const ReportBand& band, const QPointF& origin, double dpiX,
                    double dpiY);

} // namespace pajak
