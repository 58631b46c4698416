// Paging and drawing of a report page onto any paged device.

#include "bands/Report.h"
#include "data/Amount.h"
#include "data/Exception.h"
#include "data/Text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace pajak {

namespace {

constexpr int kChunk = 512;
constexpr double kEpsilonMm = 1e-6;

// Everything a box needs for drawing at one resolution, worked out once per rendering so
// that a detail line costs no more than its texts.
struct LabelPlan {
    QString fixedText;   // a fixed text, or the design text (a total's caption)
    int field = -1;      // index into the record's texts, or -1 for the fixed text
    bool amount = false; // the field's digits are shown with thousands dots
    enum Total { NoTotal, CountTotal, SumTotal } total = NoTotal;
    int sumField = -1;   // the field a sum adds up
    QString leftOutText; // follows a sum that left texts out; %1 for how many
    int font = 0;        // index into Plan::fonts
    double x = 0, y = 0; // device units from the band's top-left corner
    double width = -1;   // device units; -1 when sized to its text
    double ascent = 0, lineHeight = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool wordWrap = true;
    bool fill = false;
    QColor color;
    double bandWidth = 0; // device units: the room the box may fill from the band's left edge
    int stretchChars = 0;   // a stretching field: characters per line (ReportBox::stretchChars)
    double lineStep = 0;    // device units between its lines
    double lineStepMm = 0;  // the same in mm, as paging counts it
    double rightLimit = -1; // device units: a text sized to itself ends no further right; -1 none
    // A fixed text on one line, shaped once per rendering: its glyphs from the top-left
    // corner of where it is drawn. Empty for field texts and for texts that wrap.
    QList<QGlyphRun> glyphs;
    double glyphsDx = 0, glyphsBaselineShift = 0;
};

struct BandPlan {
    double heightMm = 0;
    double width = 0, height = 0; // device units
    bool fill = false;
    QColor color;
    bool frame[4] = {false, false, false, false}; // top, bottom, left, right
    QPen framePen;
    QVector<LabelPlan> labels;
    QVector<int> stretching; // the labels that stretch

    // What `record` makes the band gain in height, in mm: its tallest stretching box's
    // lines after the first.
    double extraMm(const QStringList& record) const
    {
        double extra = 0;
        for (int i : stretching) {
            const LabelPlan& l = labels[i];
            const QString& text = record.at(l.field);
            if (text.size() <= l.stretchChars) continue;
            extra = std::max(extra, (stretchedLineCount(text, l.stretchChars) - 1) * l.lineStepMm);
        }
        return extra;
    }
};

class Plan {
public:
    // `onPaper`: laid out on the paper the report prints on; otherwise on the designed page,
    // as the design view shows it.
    Plan(QPaintDevice* device, double dpiX, double dpiY, bool onPaper = true) : device_(device), dpiX_(dpiX), dpiY_(dpiY), onPaper_(onPaper)
    {
    }

    // `source` resolves the field boxes; null draws their design texts.
    BandPlan band(const ReportDefinition& report, const ReportBand& band, RowSource* source)
    {
        BandPlan b;
        b.heightMm = band.height;
        b.width = mmToPixels(report.printableWidth(), dpiX_);
        b.height = mmToPixels(band.height, dpiY_);
        b.color = band.color;
        b.fill = b.color != QColor(Qt::white);
        b.frame[0] = band.frameTop;
        b.frame[1] = band.frameBottom;
        b.frame[2] = band.frameLeft;
        b.frame[3] = band.frameRight;
        b.framePen = QPen(band.frameColor, band.frameWidth * dpiY_ / 96.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        for (const ReportBox& box : band.boxes) {
            LabelPlan l;
            l.font = fontIndex(fontForResolution(box.font, dpiY_));
            const QFontMetricsF& fm = metrics_[l.font];
            l.x = mmToPixels(box.left, dpiX_);
            l.bandWidth = b.width;
            if (box.paperCentred && onPaper_) {
                // As far from the paper's middle as designed, within the paper's margins.
                l.x += mmToPixels((report.paperWidth() - report.pageWidth) / 2, dpiX_);
                l.bandWidth = mmToPixels(report.paperPrintableWidth(), dpiX_);
            }
            l.y = mmToPixels(box.top, dpiY_);
            l.width = box.autoSize ? -1.0 : mmToPixels(box.width, dpiX_);
            l.ascent = fm.ascent();
            l.lineHeight = fm.height();
            l.alignment = box.alignment;
            l.wordWrap = box.wordWrap;
            l.color = box.color;
            // A white box on a white band looks like no box at all.
            l.fill = !box.transparent && l.color != b.color;
            l.fixedText = box.designText();
            if (box.rightLimit > 0) l.rightLimit = mmToPixels(box.rightLimit, dpiX_);
            if (source) {
                if (box.kind == ReportBox::Field) {
                    l.field = source->fieldIndex(box.dataField);
                    l.amount = box.amount;
                    if (box.stretchChars > 0 && !box.autoSize) {
                        l.stretchChars = box.stretchChars;
                        l.lineStepMm = box.lineStep();
                        l.lineStep = mmToPixels(l.lineStepMm, dpiY_);
                        b.stretching << int(b.labels.size());
                    }
                } else if (box.kind == ReportBox::Total) {
                    l.fixedText = box.caption;
                    l.leftOutText = box.leftOutCaption;
                    l.total = box.dataField.isEmpty() ? LabelPlan::CountTotal : LabelPlan::SumTotal;
                    if (l.total == LabelPlan::SumTotal) l.sumField = source->fieldIndex(box.dataField);
                }
            }
            b.labels << l;
        }
        centreGroups(b, band.boxes);
        for (LabelPlan& l : b.labels)
            if (l.field < 0 && !l.fill && l.total == LabelPlan::NoTotal) shapeFixed(l);
        return b;
    }

    // Draws `b` at `origin`; `record` holds the texts of the record's fields, `totals` what
    // the totals print, `extra` what the record's stretching boxes add to its height.
    void draw(QPainter& p, const BandPlan& b, const QPointF& origin, const QStringList* record, const ReportTotals* totals = nullptr,
              double extra = 0)
    {
        const double height = b.height + extra;
        if (b.fill) p.fillRect(QRectF(origin, QSizeF(b.width, height)), b.color);
        for (const LabelPlan& l : b.labels) {
            if (l.total != LabelPlan::NoTotal) {
                drawLabel(p, l, origin, totalText(l, totals));
                continue;
            }
            const QString& text = l.field >= 0 && record ? record->at(l.field) : l.fixedText;
            if (l.stretchChars > 0 && &text != &l.fixedText)
                drawStretched(p, l, origin, l.amount ? amount::display(text) : text);
            else if (l.amount && &text != &l.fixedText)
                drawLabel(p, l, origin, amount::display(text));
            else
                drawLabel(p, l, origin, text);
        }
        if (b.frame[0] || b.frame[1] || b.frame[2] || b.frame[3]) {
            // The frame lies inside the band.
            p.setPen(b.framePen);
            const double in = b.framePen.widthF() / 2;
            const double l = origin.x() + in, r = origin.x() + b.width - in;
            const double t = origin.y() + in, bt = origin.y() + height - in;
            if (b.frame[0]) p.drawLine(QPointF(l, t), QPointF(r, t));
            if (b.frame[1]) p.drawLine(QPointF(l, bt), QPointF(r, bt));
            if (b.frame[2]) p.drawLine(QPointF(l, t), QPointF(l, bt));
            if (b.frame[3]) p.drawLine(QPointF(r, t), QPointF(r, bt));
            p.setPen(Qt::black);
            currentFont_ = -1;
        }
    }

    // The painter's font is set only when it changes; a new page or painter forgets it.
    void forgetPainterState() { currentFont_ = -1; }

    static QString totalText(const LabelPlan& l, const ReportTotals* totals)
    {
        if (!totals || !totals->known) return l.fixedText.arg(QStringLiteral("\u2026"));
        if (l.total == LabelPlan::CountTotal) return l.fixedText.arg(amount::countDisplay(totals->records));
        const amount::Tally tally = totals->sums.value(l.sumField);
        QString text = l.fixedText.arg(tally.sumDisplay());
        if (tally.leftOut() > 0 && !l.leftOutText.isEmpty()) text += l.leftOutText.arg(amount::countDisplay(tally.leftOut()));
        return text;
    }

private:
    int fontIndex(const QFont& font)
    {
        for (int i = 0; i < fonts_.size(); ++i)
            if (fonts_[i] == font) return i;
        fonts_ << font;
        metrics_.push_back(QFontMetricsF(font, device_));
        advances_.emplace_back();
        advances_.back().fill(-1);
        return int(fonts_.size()) - 1;
    }

    // The width of `text` in font `font` as the sum of its characters' advances (kept per
    // character, so that most texts need no shaping to know they fit); -1 for a text with a
    // character beyond Latin-1, which is measured instead.
    double estimate(int font, QStringView text)
    {
        std::array<double, 256>& table = advances_[std::size_t(font)];
        double sum = 0;
        for (QChar c : text) {
            if (c.unicode() > 0xff) return -1;
            double& a = table[c.unicode()];
            if (a < 0) a = metrics_[std::size_t(font)].horizontalAdvance(c);
            sum += a;
        }
        return sum;
    }

    // A text wider than `room` by its characters' advances is measured as it is shaped:
    // kerning only narrows it. Its width when it is wider than `room`, else a negative value.
    double widthBeyond(int font, const QString& text, double room)
    {
        const double rough = estimate(font, text);
        if (rough >= 0 && rough <= room) return -1;
        const double exact = metrics_[std::size_t(font)].horizontalAdvance(text);
        return exact > room ? exact : -1;
    }

    // A stretching field: its lines one below the other, each narrowed to the box when it is
    // wider (a run of wide capitals); a line that fits is drawn as a text sized to itself is.
    void drawStretched(QPainter& p, const LabelPlan& l, const QPointF& origin, const QString& text)
    {
        setFont(p, l.font);
        const QStringList lines = stretchedLines(text, l.stretchChars);
        const double x = origin.x() + l.x;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double baseline = origin.y() + l.y + l.ascent + double(i) * l.lineStep;
            const double wider = widthBeyond(l.font, lines[i], l.width);
            if (wider < 0) {
                p.drawText(QPointF(x, baseline), lines[i]);
                continue;
            }
            p.save();
            p.translate(x, baseline);
            p.scale(l.width / wider, 1.0);
            p.drawText(QPointF(0, 0), lines[i]);
            p.restore();
        }
    }

    // Fixed texts of one centre group are placed once here, each as a box of its own text's
    // width on the group's centre line.
    void centreGroups(BandPlan& b, const QVector<ReportBox>& boxes)
    {
        QHash<QString, QList<int>> groups;
        QStringList order;
        for (int i = 0; i < boxes.size(); ++i) {
            const QString& g = boxes[i].centreGroup;
            if (g.isEmpty() || b.labels[i].field >= 0 || b.labels[i].total != LabelPlan::NoTotal) continue;
            if (!groups.contains(g)) order << g;
            groups[g] << i;
        }
        for (const QString& g : order) {
            const QList<int>& members = groups[g];
            LabelPlan& lead = b.labels[members.first()];
            QVector<double> widths;
            double widest = 0;
            for (int i : members) {
                widths << metrics_[b.labels[i].font].horizontalAdvance(b.labels[i].fixedText);
                widest = std::max(widest, widths.last());
            }
            const double leadWidth = lead.width < 0 ? widths.first() : lead.width;
            const double room = lead.bandWidth; // the band, or the paper's width between its margins
            double centre = lead.x + leadWidth / 2;
            if (widest >= room)
                centre = room / 2;
            else
                centre = std::clamp(centre, widest / 2, room - widest / 2);
            for (int k = 0; k < members.size(); ++k) {
                LabelPlan& l = b.labels[members[k]];
                if (widths[k] > room) {
                    // Wider than its room: wrapped between the room's edges.
                    l.x = 0;
                    l.width = room;
                    l.alignment = Qt::AlignHCenter;
                    l.wordWrap = true;
                } else {
                    l.x = centre - widths[k] / 2;
                    l.width = -1;
                }
            }
        }
    }

    // Fixed texts that draw on one line, aligned in their box, keep their shaped glyphs.
    void shapeFixed(LabelPlan& l)
    {
        if (l.fixedText.isEmpty()) return;
        QTextLayout layout(l.fixedText, fonts_[l.font], device_);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid()) return;
        const double advance = line.naturalTextWidth();
        const double width = l.width < 0 ? advance : l.width;
        if (advance > width && l.wordWrap) return;        // wraps in its box: drawn as text each time
        if (!l.wordWrap && advance > l.bandWidth) return; // narrowed to the band: drawn as text each time
        double dx = 0;
        if (l.width >= 0 && (l.alignment & Qt::AlignRight))
            dx = width - advance;
        else if (l.width >= 0 && (l.alignment & Qt::AlignHCenter))
            dx = (width - advance) / 2;
        l.glyphs = layout.glyphRuns();
        l.glyphsDx = dx - line.x();
        l.glyphsBaselineShift = l.ascent - line.ascent();
    }

    void setFont(QPainter& p, int font)
    {
        if (currentFont_ != font) {
            p.setFont(fonts_[font]);
            p.setPen(Qt::black);
            currentFont_ = font;
        }
    }

    void drawLabel(QPainter& p, const LabelPlan& l, const QPointF& origin, const QString& text)
    {
        setFont(p, l.font);
        const double x = origin.x() + l.x, y = origin.y() + l.y;
        if (!l.glyphs.isEmpty() && &text == &l.fixedText) {
            const QPointF at(x + l.glyphsDx, y + l.glyphsBaselineShift);
            for (const QGlyphRun& run : l.glyphs) p.drawGlyphRun(at, run);
            return;
        }
        if (l.width < 0 && !l.fill) {
            // A box sized to its text: its width is not needed, the text is shaped once.
            // One that would end beyond its limit stands moved left to end there.
            double left = x;
            if (l.rightLimit >= 0) {
                const double wider = widthBeyond(l.font, text, l.rightLimit - l.x);
                if (wider >= 0) left = origin.x() + std::max(0.0, l.rightLimit - wider);
            }
            p.drawText(QPointF(left, y + l.ascent), text);
            return;
        }
        // Shaped once: the same layout gives the width and draws.
        QTextLayout layout(text, fonts_[l.font], device_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const double advance = line.isValid() ? line.naturalTextWidth() : 0.0;
        const double width = l.width < 0 ? advance : l.width;
        if (l.fill) p.fillRect(QRectF(x, y, width, l.lineHeight), l.color);
        if (!line.isValid()) return;
        if (!l.wordWrap && advance > l.bandWidth && l.bandWidth > 0) {
            // A line that does not wrap and is wider than the whole band is narrowed to the
            // band, so that it stays on the paper and inside the margins.
            const double scale = l.bandWidth / advance;
            p.save();
            p.translate(origin.x(), y + l.ascent);
            p.scale(scale, 1.0);
            line.draw(&p, QPointF(-line.x(), -line.ascent()));
            p.restore();
            return;
        }
        if (advance <= width || !l.wordWrap) {
            // A text that does not wrap stands aligned in its box even when wider, so that a
            // centred line overflows both sides alike.
            double dx = 0;
            if (l.alignment & Qt::AlignRight)
                dx = width - advance;
            else if (l.alignment & Qt::AlignHCenter)
                dx = (width - advance) / 2;
            line.draw(&p, QPointF(x + dx - line.x(), y + l.ascent - line.ascent()));
            return;
        }
        // A text wider than its fixed box wraps inside the box and is cut at its height.
        const int flags = int(l.alignment) | Qt::AlignTop | Qt::TextWordWrap;
        p.drawText(QRectF(x, y, width, l.lineHeight), flags, text);
    }

    QPaintDevice* device_;
    double dpiX_, dpiY_;
    bool onPaper_;
    QList<QFont> fonts_;
    std::vector<QFontMetricsF> metrics_;
    std::vector<std::array<double, 256>> advances_; // per font: the advance of each Latin-1 character, -1 until measured
    int currentFont_ = -1;
};

QVector<BandPlan> plansFor(Plan& plan, const ReportDefinition& report, ReportBand::Type type, RowSource* source)
{
    QVector<BandPlan> plans;
    for (const ReportBand* b : report.bandsOf(type)) plans << plan.band(report, *b, source);
    return plans;
}

double heightOf(const ReportDefinition& report, ReportBand::Type type)
{
    double h = 0;
    for (const ReportBand* b : report.bandsOf(type)) h += b->height;
    return h;
}

// Whole detail lines of `detail` that fit between `top` and `limit`; at least one, since a
// band that fits on no page is drawn where it stands rather than paging forever.
int capacity(double top, double limit, double detail)
{
    if (detail <= kEpsilonMm) return std::numeric_limits<int>::max() / 4;
    const double n = std::floor((limit + kEpsilonMm - top) / detail);
    return int(std::clamp(n, 1.0, double(std::numeric_limits<int>::max() / 4)));
}

// Hands out the records in page-sized runs while reading the source a chunk at a time. A
// chunk that goes on from the one before is read on from its last record (by key, for a
// table), not by position: records stored meanwhile by another program then shift nothing.
struct ChunkReader {
    RowSource& source;
    int total;
    QVector<QStringList> chunk;
    int chunkFirst = 0;
    bool ended = false;

    QVector<QStringList> take(int at, int count)
    {
        QVector<QStringList> out;
        out.reserve(count);
        while (out.size() < count) {
            const int pos = at + int(out.size());
            if (pos < chunkFirst || pos >= chunkFirst + chunk.size()) {
                // Past the records' end the chunk read last stays: a page that took fewer
                // than it read (records that stretched) takes the rest of it next.
                if (ended) break;
                const bool onFromLast = !chunk.isEmpty() && pos == chunkFirst + chunk.size();
                const int n = std::min(kChunk, total - pos);
                QVector<QStringList> next = n <= 0 ? QVector<QStringList>() : onFromLast ? source.following(pos, n) : source.rows(pos, n);
                if (next.isEmpty()) {
                    ended = true;
                    break;
                }
                chunkFirst = pos;
                chunk = std::move(next);
            }
            const int from = pos - chunkFirst;
            const int n = std::min<int>(count - int(out.size()), int(chunk.size()) - from);
            out += chunk.mid(from, n);
        }
        return out;
    }
};

} // namespace

// --- paging -----------------------------------------------------------------------------

int Paging::firstRecord(int page) const
{
    if (page <= 0) return 0;
    if (!starts.isEmpty()) return page < starts.size() ? starts[page] : records;
    const qint64 first = qint64(firstPageCapacity) + qint64(page - 1) * pageCapacity;
    return int(std::min<qint64>(first, records));
}

int Paging::recordsOn(int page) const
{
    if (page < 0 || page >= detailPages()) return 0;
    if (!starts.isEmpty()) return (page + 1 < starts.size() ? starts[page + 1] : records) - starts[page];
    const qint64 cap = page == 0 ? firstPageCapacity : pageCapacity;
    return int(std::min<qint64>(cap, records - firstRecord(page)));
}

namespace {

// The heights paging works with, in mm.
struct PageHeights {
    double limit, headers, firstHeaders, detail, summary;
    explicit PageHeights(const ReportDefinition& r)
        : limit(r.printableHeight() - heightOf(r, ReportBand::rbPageFooter)),
          headers(heightOf(r, ReportBand::rbPageHeader) + heightOf(r, ReportBand::rbColumnHeader)),
          firstHeaders(headers + heightOf(r, ReportBand::rbTitle)), detail(heightOf(r, ReportBand::rbDetail)),
          summary(heightOf(r, ReportBand::rbSummary))
    {
    }
    double top(int page) const { return page == 0 ? firstHeaders : headers; }
    // A band of height `h` below `y` on a page whose details begin at `top` goes on a new
    // page, unless it is the page's first.
    bool overflows(double y, double h, double top) const { return y + h > limit + kEpsilonMm && y > top + kEpsilonMm; }
};

} // namespace

Paging ReportDefinition::paging(int records, const TallRecords& tall) const
{
    Paging p;
    p.records = std::max(records, 0);
    if (p.records == 0 && !printIfEmpty) return p;
    const PageHeights h(*this);
    p.firstPageCapacity = capacity(h.firstHeaders, h.limit, h.detail);
    p.pageCapacity = capacity(h.headers, h.limit, h.detail);

    qsizetype next = 0; // the first entry of `tall` not yet placed
    while (next < tall.size() && tall[next].record < 0) ++next;
    if (next >= tall.size() || tall[next].record >= p.records || h.detail <= kEpsilonMm) {
        qint64 detailPages = 1;
        if (p.records > p.firstPageCapacity)
            detailPages += (qint64(p.records - p.firstPageCapacity) + p.pageCapacity - 1) / p.pageCapacity;
        p.pages = int(detailPages);
        const int last = p.pages - 1;
        const double top = h.top(last);
        const double y = top + p.recordsOn(last) * h.detail;
        p.summaryOnOwnPage = h.overflows(y, h.summary, top);
        if (p.summaryOnOwnPage) ++p.pages;
        return p;
    }

    // Some records stretched: the pages are filled in the records' order, runs of records
    // of the designed height by arithmetic, each stretched one by its own height.
    p.starts = {0};
    double top = h.firstHeaders;
    int onPage = 0;     // detail lines on this page so far
    double gained = 0;  // what its stretched lines added
    const auto newPage = [&](int record) {
        p.starts << record;
        top = h.headers;
        onPage = 0;
        gained = 0;
    };
    const auto y = [&] { return top + onPage * h.detail + gained; };
    for (int r = 0; r < p.records;) {
        const int tallAt = next < tall.size() ? std::min(tall[next].record, p.records) : p.records;
        while (r < tallAt) {
            const int room = int(std::clamp(std::floor((h.limit + kEpsilonMm - y()) / h.detail), 0.0, double(std::numeric_limits<int>::max() / 4)));
            if (room == 0 && onPage > 0) {
                newPage(r);
                continue;
            }
            const int take = std::min(std::max(room, 1), tallAt - r);
            onPage += take;
            r += take;
        }
        if (r >= p.records) break;
        const double extra = tall[next].extra;
        if (h.overflows(y(), h.detail + extra, top)) newPage(r);
        ++onPage;
        gained += extra;
        ++r;
        ++next;
        while (next < tall.size() && tall[next].record < r) ++next;
    }
    p.pages = int(p.starts.size());
    p.summaryOnOwnPage = h.overflows(y(), h.summary, top);
    if (p.summaryOnOwnPage) ++p.pages;
    return p;
}

// --- one rendering ----------------------------------------------------------------------

struct TReportPages::Impl {
    Impl(const ReportDefinition& r, RowSource& s, QPaintDevice* device, double x, double y, int records)
        : report(r), source(s), plan(device, x, y), dpiY(y)
    {
        // Every field is resolved before anything is drawn, so a wrong definition draws nothing.
        pageHeader = plansFor(plan, report, ReportBand::rbPageHeader, &source);
        title = plansFor(plan, report, ReportBand::rbTitle, &source);
        columnHeader = plansFor(plan, report, ReportBand::rbColumnHeader, &source);
        detail = plansFor(plan, report, ReportBand::rbDetail, &source);
        summary = plansFor(plan, report, ReportBand::rbSummary, &source);
        for (const BandPlan& b : summary)
            for (const LabelPlan& l : b.labels)
                if (l.total == LabelPlan::SumTotal && !summedFields.contains(l.sumField)) summedFields << l.sumField;
        pageFooter = plansFor(plan, report, ReportBand::rbPageFooter, &source);
        paging = report.paging(records < 0 ? source.count() : records);
        for (const BandPlan& b : detail)
            for (int i : b.stretching) {
                const LabelPlan& l = b.labels[i];
                const int width = source.fieldWidth(l.field);
                if (width <= 0 || width > l.stretchChars) mayStretch = true;
            }
    }

    double extraOf(const QStringList& row) const
    {
        double extra = 0;
        for (const BandPlan& b : detail)
            if (!b.stretching.isEmpty()) extra += b.extraMm(row);
        return extra;
    }

    // How many of `rows` fit on page `page`, and how far down they reach (mm).
    std::pair<int, double> fit(const QVector<QStringList>& rows, int page) const
    {
        const PageHeights h(report);
        const double top = h.top(page);
        double gained = 0;
        int n = 0;
        for (; n < rows.size(); ++n) {
            const double extra = mayStretch ? extraOf(rows[n]) : 0;
            if (h.overflows(top + n * h.detail + gained, h.detail + extra, top)) break;
            gained += extra;
        }
        return {n, top + n * h.detail + gained};
    }

    void drawGroup(QPainter& p, const QVector<BandPlan>& group, const QPointF& origin, double& y, const QStringList* record,
                   const ReportTotals* totals = nullptr)
    {
        for (const BandPlan& b : group) {
            plan.draw(p, b, origin + QPointF(0, mmToPixels(y, dpiY)), record, totals);
            y += b.heightMm;
        }
    }

    const ReportDefinition report;
    RowSource& source;
    Plan plan;
    double dpiY;
    QVector<BandPlan> pageHeader, title, columnHeader, detail, summary, pageFooter;
    QList<int> summedFields;
    Paging paging;
    bool mayStretch = false;
};

TReportPages::TReportPages(const ReportDefinition& report, RowSource& source, QPaintDevice* device, double dpiX, double dpiY)
    : d(std::make_unique<Impl>(report, source, device, dpiX, dpiY, -1))
{
}

TReportPages::TReportPages(const ReportDefinition& report, RowSource& source, QPaintDevice* device, double dpiX, double dpiY, int records)
    : d(std::make_unique<Impl>(report, source, device, dpiX, dpiY, std::max(records, 0)))
{
}

void TReportPages::setRecords(int records, const TallRecords& tall) { d->paging = d->report.paging(records, tall); }

bool TReportPages::mayStretch() const { return d->mayStretch; }

double TReportPages::extraOf(const QStringList& row) const { return d->mayStretch ? d->extraOf(row) : 0.0; }

TallRecords TReportPages::tallOf(const QVector<QStringList>& rows, int first) const
{
    TallRecords tall;
    if (!d->mayStretch) return tall;
    for (int i = 0; i < rows.size(); ++i)
        if (const double extra = d->extraOf(rows[i]); extra > 0) tall.append({first + i, extra});
    return tall;
}

int TReportPages::fitting(const QVector<QStringList>& rows, int page) const { return d->fit(rows, page).first; }

bool TReportPages::summaryFits(const QVector<QStringList>& rows, int page) const
{
    const PageHeights h(d->report);
    const auto [n, y] = d->fit(rows, page);
    return !h.overflows(y, h.summary, h.top(page));
}

TReportPages::~TReportPages() = default;

const Paging& TReportPages::paging() const { return d->paging; }
const QList<int>& TReportPages::summedFields() const { return d->summedFields; }
int TReportPages::pageCount() const { return d->paging.pages; }

void TReportPages::drawPage(QPainter& painter, int page, const QPointF& origin, const QVector<QStringList>& rows, bool summary,
                            const ReportTotals& totals)
{
    d->plan.forgetPainterState();
    double y = 0; // mm from the top margin
    d->drawGroup(painter, d->pageHeader, origin, y, nullptr);
    if (page == 0) d->drawGroup(painter, d->title, origin, y, nullptr);
    d->drawGroup(painter, d->columnHeader, origin, y, nullptr);
    const double detailTop = y;
    double detailHeight = 0;
    for (const BandPlan& b : d->detail) detailHeight += b.heightMm;
    double gained = 0; // what the stretched lines above added
    for (int i = 0; i < rows.size(); ++i) {
        // From the page's detail top by multiplication, as the paging counts them.
        y = detailTop + i * detailHeight + gained;
        if (!d->mayStretch) {
            d->drawGroup(painter, d->detail, origin, y, &rows[i]);
            continue;
        }
        for (const BandPlan& b : d->detail) {
            const double extra = b.stretching.isEmpty() ? 0.0 : b.extraMm(rows[i]);
            d->plan.draw(painter, b, origin + QPointF(0, mmToPixels(y, d->dpiY)), &rows[i], nullptr, mmToPixels(extra, d->dpiY));
            y += b.heightMm + extra;
            gained += extra;
        }
    }
    if (summary) d->drawGroup(painter, d->summary, origin, y, nullptr, &totals);
    y = d->report.printableHeight();
    for (const BandPlan& b : d->pageFooter) y -= b.heightMm;
    d->drawGroup(painter, d->pageFooter, origin, y, nullptr);
}

void drawDesignBand(QPainter& painter, const ReportDefinition& report, const ReportBand& band, const QPointF& origin, double dpiX, double dpiY)
{
    Plan plan(painter.device(), dpiX, dpiY, false);
    const BandPlan b = plan.band(report, band, nullptr);
    plan.draw(painter, b, origin, nullptr);
}

// --- printing ---------------------------------------------------------------------------

namespace {

// The whole of a report whose records may stretch: each page takes the records that fit
// below its headings as they are read, and the summary follows the last one, on a page of
// its own when it does not fit. The records are read once, on to their end.
RenderResult printFlowing(TReportPages& pages, QPagedPaintDevice* device, RowSource& source, const QPointF& offset,
                          const RenderProgress& progress)
{
    RenderResult result;
    const Paging& counted = pages.paging();
    if (counted.pages == 0) return result;
    QPainter painter;
    if (!painter.begin(device)) throw Exception(pajak::text("Cannot print: the output device cannot be opened"));
    int total = counted.records;
    if (progress && !progress(0, total)) result.cancelled = true;
    ChunkReader reader{source, std::numeric_limits<int>::max() / 2, {}, 0, false};
    const QList<int>& summed = pages.summedFields();
    std::vector<amount::Tally> sums(summed.size());
    int reported = 0;
    for (int page = 0;; ++page) {
        if (page > 0) device->newPage();
        ++result.pages;
        const int room = page == 0 ? counted.firstPageCapacity : counted.pageCapacity;
        QVector<QStringList> rows = result.cancelled ? QVector<QStringList>() : reader.take(result.records, room);
        rows.resize(pages.fitting(rows, page));
        result.records += int(rows.size());
        const bool more = !result.cancelled && !reader.take(result.records, 1).isEmpty();
        total = std::max(total, result.records + (more ? 1 : 0));
        for (qsizetype f = 0; f < summed.size(); ++f)
            for (const QStringList& r : rows) sums[std::size_t(f)].add(r.at(summed[f]));
        ReportTotals totals;
        totals.known = true;
        totals.records = result.records;
        for (qsizetype f = 0; f < summed.size(); ++f) totals.sums.insert(summed[f], sums[std::size_t(f)]);
        const bool summaryHere = !more && !result.cancelled && pages.summaryFits(rows, page);
        pages.drawPage(painter, page, offset, rows, summaryHere, totals);
        if (!more && !result.cancelled && !summaryHere) {
            device->newPage();
            ++result.pages;
            pages.drawPage(painter, page + 1, offset, {}, true, totals);
        }
        if (!result.cancelled && progress && (result.records - reported >= kChunk || !more)) {
            reported = result.records;
            if (!progress(result.records, std::max(total, result.records))) result.cancelled = true;
        }
        if (!more || result.cancelled) break;
    }
    painter.end();
    return result;
}

} // namespace

RenderResult print(const ReportDefinition& report, QPagedPaintDevice* device, RowSource& source, const RenderProgress& progress,
                   const QPageRanges& range)
{
    device->setPageLayout(report.pageLayout());
    const double dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
    // The device paints from its own printable area; the bands stand at the report's margins.
    // (The device rounds its margins to its own units; the offset absorbs that too.)
    const QRect paintRect = device->pageLayout().paintRectPixels(int(dpiX));
    const QPointF offset(mmToPixels(report.leftMargin, dpiX) - paintRect.left(), mmToPixels(report.topMargin, dpiY) - paintRect.top());

    TReportPages pages(report, source, device, dpiX, dpiY);
    const bool whole = range.isEmpty();
    if (pages.mayStretch() && whole) return printFlowing(pages, device, source, offset, progress);
    TallRecords tall;
    if (pages.mayStretch()) {
        // Some pages of a report whose records may stretch: where they begin follows from the
        // heights of every record before them, read first.
        const int count = pages.paging().records;
        ChunkReader all{source, count, {}, 0, false};
        for (int at = 0; at < count;) {
            const QVector<QStringList> rows = all.take(at, kChunk);
            if (rows.isEmpty()) break;
            tall += pages.tallOf(rows, at);
            at += int(rows.size());
        }
        pages.setRecords(count, tall);
    }
    Paging paging = pages.paging();
    RenderResult result;
    // The whole report goes on while there are records, counted or not: those another
    // program stores during a long print are printed too, rather than as many of the last
    // ones falling off the end.
    const auto wanted = [&range](int page) { return range.isEmpty() || range.contains(page + 1); };
    const int firstPage = whole ? 0 : range.firstPage() - 1;
    int lastPage = whole ? paging.pages - 1 : std::min(range.lastPage(), paging.pages) - 1;
    if (paging.pages == 0 || firstPage < 0 || firstPage > lastPage) return result;

    QPainter painter;
    if (!painter.begin(device)) throw Exception(pajak::text("Cannot print: the output device cannot be opened"));

    int total = 0;
    for (int page = firstPage; page <= lastPage; ++page) total += wanted(page) ? paging.recordsOn(page) : 0;
    if (progress && !progress(0, total)) result.cancelled = true;

    ChunkReader reader{source, whole ? std::numeric_limits<int>::max() / 2 : paging.records, {}, 0, false};
    // The whole report's totals are those of the records it prints: a record stored during
    // the printing is in both or in neither. Printed in part, they come from the source.
    const QList<int>& summed = pages.summedFields();
    std::vector<amount::Tally> sums(summed.size());
    int reported = 0;
    for (int page = firstPage; page <= lastPage && page < paging.pages; ++page) {
        if (!wanted(page)) continue;
        if (result.pages > 0) device->newPage();
        ++result.pages;
        const int first = paging.firstRecord(page);
        // On the last page counted, the whole report reads as many as the page holds, and
        // looks whether more follow: records stored meanwhile after the place reached.
        const bool lastCounted = whole && !result.cancelled && page == paging.detailPages() - 1;
        const int room = page == 0 ? paging.firstPageCapacity : paging.pageCapacity;
        const int toRead = result.cancelled ? 0 : lastCounted ? std::min(room, paging.recordsOn(page) + kChunk) : paging.recordsOn(page);
        const QVector<QStringList> rows = reader.take(first, toRead);
        if (lastCounted) {
            int known = first + int(rows.size());
            if (rows.size() == toRead) {
                reader.take(known, 1);
                known = std::max(known, reader.chunkFirst + int(reader.chunk.size()));
            }
            if (known != paging.records) {
                total += known - paging.records;
                paging = report.paging(known, tall);
                lastPage = paging.pages - 1;
            }
        } else if (rows.size() < toRead) {
            // Fewer records than counted: the paging of what there is agrees with the pages
            // drawn so far, and puts the summary after the last record drawn.
            paging = report.paging(first + int(rows.size()), tall);
            if (whole) lastPage = paging.pages - 1;
        }
        result.records += int(rows.size());
        for (qsizetype f = 0; f < summed.size(); ++f) {
            amount::Tally& t = sums[std::size_t(f)];
            const int field = summed[f];
            for (const QStringList& r : rows) t.add(r.at(field));
        }
        const bool last = page == paging.pages - 1;
        ReportTotals totals;
        if (last && !result.cancelled) {
            totals.known = true;
            totals.records = result.records;
            for (qsizetype f = 0; f < summed.size(); ++f)
                totals.sums.insert(summed[f], whole ? sums[std::size_t(f)] : source.tally(summed[f]));
            if (!whole) totals.records = summed.isEmpty() ? paging.records : totals.sums.value(summed.first()).rows();
        }
        pages.drawPage(painter, page, offset, rows, last && !result.cancelled, totals);
        if (!result.cancelled && progress && (result.records - reported >= kChunk || last || page == lastPage)) {
            reported = result.records;
            if (!progress(result.records, total)) result.cancelled = true;
        }
        if (result.cancelled) break;
    }
    painter.end();
    return result;
}

RenderResult renderToPdf(const ReportDefinition& report, QIODevice* device, RowSource& source, const RenderProgress& progress,
                         const QPageRanges& range)
{
    QPdfWriter writer(device);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("Pajak"));
    return print(report, &writer, source, progress, range);
}

} // namespace pajak
