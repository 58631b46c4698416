// The report engine on its own: paging, positions on paper, alignment in boxes, progress and
// cancelling, errors before the first page, the design view's geometry, the definition the
// design view's widgets carry, and printing into a PDF file beside its target.

#include "DataLocation.h"
#include "ReportTesting.h"

#include "bands/PdfFile.h"
#include "bands/Preview.h"
#include "bands/QuickRep.h"
#include "data/Amount.h"
#include "data/Exception.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace pajak;

namespace {

// A small page with round measures: 100 x 140 mm between the margins. Page header 10,
// title 20, column header 10, detail 10, summary 25: 10 details on the first page, 12 on
// the others.
struct SmallReport {
    DataLocation location;
    TTable table;
    TDataSource source;
    TQuickRep page;
    QTemporaryDir out;

    SmallReport()
    {
        table.setDatabaseName(QStringLiteral("ZR"));
        table.setTableName(QStringLiteral("tWajibPajak.db"));
        source.setDataSet(&table);
        page.setDataSource(&source);
        page.setPageWidth(120);
        page.setPageHeight(160);
        for (auto set : {&TQuickRep::setTopMargin, &TQuickRep::setBottomMargin, &TQuickRep::setLeftMargin, &TQuickRep::setRightMargin})
            (page.*set)(10);
        QFont font(QStringLiteral("Times New Roman"));
        font.setPointSize(12);
        page.setFont(font);
        // Added out of printing order: the kind decides where a band prints.
        label(band(TQRBand::rbSummary, 25), QStringLiteral("Ringkasan"), 5, 2);
        auto* detail = band(TQRBand::rbDetail, 10);
        field(detail, QStringLiteral("NPWP"), 5, 2);
        field(detail, QStringLiteral("Nama Wajib Pajak"), 40, 2);
        label(band(TQRBand::rbPageHeader, 10), QStringLiteral("Kepala"), 5, 2);
        label(band(TQRBand::rbTitle, 20), QStringLiteral("Judul"), 5, 2);
        label(band(TQRBand::rbColumnHeader, 10), QStringLiteral("Kolom"), 5, 2);
    }

    TQRBand* band(TQRBand::BandType type, double height)
    {
        auto* b = new TQRBand(&page);
        b->setBandType(type);
        b->setHeight(height);
        return b;
    }
    TQRLabel* label(TQRBand* band, const QString& caption, double left, double top)
    {
        auto* l = new TQRLabel(band);
        l->setCaption(caption);
        l->setLeft(left);
        l->setTop(top);
        return l;
    }
    TQRDBText* field(TQRBand* band, const QString& name, double left, double top)
    {
        auto* l = new TQRDBText(band);
        l->setDataField(name);
        l->setLeft(left);
        l->setTop(top);
        return l;
    }
    void fill(int count) { QVERIFY(insertTaxpayers(location.tableFile(QStringLiteral("tWajibPajak.db")), numberedTaxpayers(count))); }
    QString pdf() const { return out.filePath(QStringLiteral("r.pdf")); }
};

QString npwp(int i) { return QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')); }

// The small report with the count and the total of the amounts in its summary.
struct TotalsReport : SmallReport {
    TotalsReport()
    {
        TQRBand* summary = page.bands(TQRBand::rbSummary).value(0);
        total(summary, QStringLiteral("Jumlah: %1"), QString(), 9);
        total(summary, QStringLiteral("Total: Rp %1"), QStringLiteral("Jumlah Pajak"), 16)
            ->setLeftOutCaption(QStringLiteral(" (%1 bukan angka)"));
    }
    TQRTotal* total(TQRBand* band, const QString& caption, const QString& field, double top)
    {
        auto* t = new TQRTotal(band);
        t->setCaption(caption);
        t->setDataField(field);
        t->setLeft(5);
        t->setTop(top);
        return t;
    }
    void fill(const QStringList& amounts)
    {
        QList<TaxpayerRow> rows;
        for (int i = 0; i < amounts.size(); ++i) rows << TaxpayerRow{npwp(i + 1), QStringLiteral("Wajib %1").arg(i + 1), amounts[i]};
        QVERIFY(insertTaxpayers(location.tableFile(QStringLiteral("tWajibPajak.db")), rows));
    }
};

// The summary's total lines (those from "Jumlah:" on) of the last page of `pdf`.
QStringList totalLines(const QString& pdf)
{
    QStringList lines;
    const QList<QStringList> pages = pdfPages(pdf);
    for (const QString& line : pages.value(pages.size() - 1))
        if (line.startsWith(QLatin1String("Jumlah:")) || line.startsWith(QLatin1String("Total:"))) lines << line;
    return lines;
}

// Numbered records made when asked for, as many as wanted, counting what was read. With
// `delivers` below `records`, the records end early, as when rows vanish meanwhile.
class NumberedSource : public RowSource {
public:
    explicit NumberedSource(int records, int delivers = -1) : records_(records), delivers_(delivers < 0 ? records : delivers) {}
    int count() override { return records_; }
    QVector<QStringList> rows(int first, int count) override
    {
        QVector<QStringList> out;
        for (int i = first; i < std::min(first + count, delivers_); ++i)
            out << QStringList{npwp(i + 1), QStringLiteral("Wajib %1").arg(i + 1)};
        rowsRead += int(out.size());
        firstsAsked << first;
        return out;
    }
    int fieldIndex(const QString& name) override
    {
        if (name == QLatin1String("NPWP")) return 0;
        if (name == QLatin1String("Nama Wajib Pajak")) return 1;
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    }
    int rowsRead = 0;
    QList<int> firstsAsked;

private:
    int records_, delivers_;
};

// Counts the paint events a widget gets: the preview reads the rows of the pages it draws, so
// a test waits until it has drawn before it counts what was read.
class Paints : public QObject {
public:
    explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The lines of one page as `lines` (1-based numbers of records) of the small report.
QStringList smallPage(int page, int firstRecord, int details, bool summary)
{
    QStringList lines{QStringLiteral("Kepala")};
    if (page == 0) lines << QStringLiteral("Judul");
    lines << QStringLiteral("Kolom");
    for (int i = 0; i < details; ++i) lines << npwp(firstRecord + i) + QStringLiteral(" Wajib ") + QString::number(firstRecord + i);
    if (summary) lines << QStringLiteral("Ringkasan");
    return lines;
}

// Draws the preview's page `page` on a PDF page of its own, the paper filling the page.
QStringList previewPageText(TPreviewWidget& preview, const TQuickRep& rep, int page, const QString& pdf)
{
    {
        QPdfWriter writer(pdf);
        writer.setPageLayout(QPageLayout(rep.pageLayout().pageSize(), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        preview.drawPage(painter, page, QRectF(0, 0, writer.width(), writer.height()));
    }
    const QList<QStringList> pages = pdfPages(pdf);
    return pages.size() == 1 ? pages.first() : QStringList{QStringLiteral("<%1 pages>").arg(pages.size())};
}

} // namespace

class TestBands : public QObject {
    Q_OBJECT

private slots:
    void paging_data();
    void paging();
    void positionsOnPaper();
    void alignmentInBoxes_data();
    void alignmentInBoxes();
    void progressAndCancel();
    void pageRange_data();
    void pageRange();
    void nothingWrittenOnErrors();
    void printIfEmptyOff();
    void designView();
    void pagingByArithmetic();
    void recordsEndingEarly();
    void storesDuringPrintShiftNothing();
    void previewOfAMillion();
    void previewPagesAreThePrintedPages();
    void centreGroup();
    void previewPageFailing();
    void previewBeforeCounted();
    void summaryTotals_data();
    void summaryTotals();
    void totalsOfTheRecordsPrinted();
    void previewTotalsOnceAddedUp();
    void previewClosedWhileAddingUp();
    void definitionOfTheWidgets();
    void pdfFileKeepsTarget_data();
    void pdfFileKeepsTarget();
    void stretchedLines_data();
    void stretchedLines();
    void stretchingPaging_data();
    void stretchingPaging();
};

void TestBands::paging_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("detailsPerPage"); // the summary prints on the last page

    QTest::newRow("empty") << 0 << QList<int>{0};
    QTest::newRow("one") << 1 << QList<int>{1};
    // 40 mm of headings + 7 details + 25 mm summary = 135 of 140 mm.
    QTest::newRow("summary still fits") << 7 << QList<int>{7};
    QTest::newRow("summary moves on") << 8 << QList<int>{8, 0};
    // 10 details end exactly at the bottom margin: a detail that just fits stays.
    QTest::newRow("first page exactly full") << 10 << QList<int>{10, 0};
    QTest::newRow("second page begun") << 11 << QList<int>{10, 1};
    QTest::newRow("summary fits on page two") << 19 << QList<int>{10, 9};
    QTest::newRow("summary to page three") << 20 << QList<int>{10, 10, 0};
    QTest::newRow("many pages") << 100 << QList<int>{10, 12, 12, 12, 12, 12, 12, 12, 6};
}

void TestBands::paging()
{
    QFETCH(int, records);
    QFETCH(QList<int>, detailsPerPage);
    SmallReport r;
    r.fill(records);
    r.table.Open();
    const RenderResult result = r.page.renderToPdf(r.pdf());
    QCOMPARE(result.pages, detailsPerPage.size());
    QCOMPARE(result.records, records);
    QVERIFY(!result.cancelled);

    const QList<QStringList> pages = pdfPages(r.pdf());
    QCOMPARE(pages.size(), detailsPerPage.size());
    int next = 1;
    for (int p = 0; p < pages.size(); ++p) {
        QStringList expected{QStringLiteral("Kepala")};
        if (p == 0) expected << QStringLiteral("Judul");
        expected << QStringLiteral("Kolom");
        for (int i = 0; i < detailsPerPage[p]; ++i, ++next) expected << npwp(next) + QStringLiteral(" Wajib ") + QString::number(next);
        if (p == pages.size() - 1) expected << QStringLiteral("Ringkasan");
        QCOMPARE(pages[p], expected);
    }
}

void TestBands::positionsOnPaper()
{
    SmallReport r;
    r.fill(30);
    r.table.Open();
    r.page.renderToPdf(r.pdf());
    const auto pages = pdfWords(r.pdf());
    QCOMPARE(pages.size(), 3);

    // Band tops from the top margin (10 mm), each text 2 mm into its band, 5 mm from the
    // left margin (10 mm).
    struct Expect {
        int page;
        QString text;
        double topMm;
    };
    const QList<Expect> expected{
        {0, QStringLiteral("Kepala"), 10 + 2},
        {0, QStringLiteral("Judul"), 10 + 10 + 2},
        {0, QStringLiteral("Kolom"), 10 + 30 + 2},
        {0, npwp(1), 10 + 40 + 2},
        {0, npwp(10), 10 + 40 + 90 + 2},
        {1, QStringLiteral("Kepala"), 10 + 2},
        {1, QStringLiteral("Kolom"), 10 + 10 + 2},
        {1, npwp(11), 10 + 20 + 2},
        {1, npwp(22), 10 + 20 + 110 + 2},
        {2, npwp(23), 10 + 20 + 2},
        {2, QStringLiteral("Ringkasan"), 10 + 20 + 80 + 2},
    };
    for (const Expect& e : expected) {
        const PdfLine line = findLine(pages[e.page], e.text);
        QVERIFY2(!line.box.isNull(), qPrintable(e.text));
        QVERIFY2(qAbs(line.box.top() - mmToPt(e.topMm)) < 0.3, qPrintable(QStringLiteral("%1 top %2").arg(e.text).arg(line.box.top())));
        QVERIFY2(qAbs(line.box.left() - mmToPt(15)) < 0.3, qPrintable(e.text));
    }
    // The second field box of a detail line starts at 40 mm from the band's left.
    const PdfLine name = findLine(pages[0], QStringLiteral("Wajib 1"));
    QVERIFY(qAbs(name.box.left() - mmToPt(50)) < 0.3);
}

void TestBands::alignmentInBoxes_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("autoSize");
    QTest::newRow("left, sized to text") << int(Qt::AlignLeft) << true;
    QTest::newRow("left in a box") << int(Qt::AlignLeft) << false;
    QTest::newRow("right in a box") << int(Qt::AlignRight) << false;
    QTest::newRow("centred in a box") << int(Qt::AlignHCenter) << false;
}

void TestBands::alignmentInBoxes()
{
    QFETCH(int, alignment);
    QFETCH(bool, autoSize);
    SmallReport r;
    const QStringList amounts{QStringLiteral("7"), QStringLiteral("1234567"), QStringLiteral("88"), QStringLiteral("4040")};
    QList<TaxpayerRow> rows;
    for (int i = 0; i < amounts.size(); ++i) rows << TaxpayerRow{npwp(i + 1), QStringLiteral("N"), amounts[i]};
    QVERIFY(insertTaxpayers(r.location.tableFile(QStringLiteral("tWajibPajak.db")), rows));
    TQRBand* detail = r.page.bands(TQRBand::rbDetail).first();
    TQRDBText* amount = r.field(detail, QStringLiteral("Jumlah Pajak"), 60, 2);
    amount->setAlignment(Qt::Alignment(alignment));
    amount->setAutoSize(autoSize);
    amount->setWidth(30);
    r.table.Open();
    r.page.renderToPdf(r.pdf());
    const auto pages = pdfWords(r.pdf());
    QCOMPARE(pages.size(), 1);

    // Box from 70 to 100 mm on paper.
    for (const QString& a : amounts) {
        const PdfLine line = findLine(pages[0], a);
        QVERIFY2(!line.box.isNull(), qPrintable(a));
        double edge = line.box.left(), want = mmToPt(70);
        if (alignment == Qt::AlignRight)
            edge = line.box.right(), want = mmToPt(100);
        else if (alignment == Qt::AlignHCenter)
            edge = line.box.center().x(), want = mmToPt(85);
        QVERIFY2(qAbs(edge - want) < 0.3, qPrintable(QStringLiteral("%1: %2 against %3").arg(a).arg(edge).arg(want)));
    }
}

void TestBands::progressAndCancel()
{
    SmallReport r;
    r.fill(1200);
    r.table.Open();

    QList<int> seen;
    RenderResult all = r.page.renderToPdf(r.pdf(), [&](int done, int total) {
        if (total != 1200) return false;
        seen << done;
        return true;
    });
    QVERIFY(!all.cancelled);
    QCOMPARE(all.records, 1200);
    QCOMPARE(seen.first(), 0);
    QCOMPARE(seen.last(), 1200);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QVERIFY(seen.size() >= 3); // more than the start and the end

    // Cancelled after the first report of progress beyond the start: no summary.
    RenderResult cut = r.page.renderToPdf(r.pdf(), [](int done, int) { return done == 0; });
    QVERIFY(cut.cancelled);
    QVERIFY(cut.records > 0 && cut.records < 1200);
    QVERIFY(cut.pages < all.pages);
    const QList<QStringList> pages = pdfPages(r.pdf());
    QCOMPARE(pages.size(), cut.pages);
    QVERIFY(!pages.last().contains(QStringLiteral("Ringkasan")));

    // Cancelled before any detail.
    RenderResult none = r.page.renderToPdf(r.pdf(), [](int, int) { return false; });
    QVERIFY(none.cancelled);
    QCOMPARE(none.records, 0);
    QCOMPARE(none.pages, 1);
}

void TestBands::pageRange_data()
{
    QTest::addColumn<QString>("range");    // as typed into a print dialog
    QTest::addColumn<QList<int>>("pages"); // of the whole report, from 1; -1 for its last
    QTest::newRow("all") << QString() << QList<int>{};
    QTest::newRow("one in the middle") << QStringLiteral("3") << QList<int>{3};
    QTest::newRow("from the second") << QStringLiteral("2-4") << QList<int>{2, 3, 4};
    QTest::newRow("apart") << QStringLiteral("1,4") << QList<int>{1, 4};
    QTest::newRow("the last, with the summary") << QStringLiteral("-1") << QList<int>{-1};
    QTest::newRow("beyond the end") << QStringLiteral("999") << QList<int>{0};
}

void TestBands::pageRange()
{
    QFETCH(QString, range);
    QFETCH(QList<int>, pages);
    SmallReport r;
    r.fill(300);
    r.table.Open();
    const RenderResult whole = r.page.renderToPdf(r.pdf());
    const QList<QStringList> all = pdfPages(r.pdf());
    QCOMPARE(all.size(), whole.pages);
    QVERIFY(whole.pages >= 5);

    QString typed = range;
    if (typed == QStringLiteral("-1")) typed = QString::number(whole.pages);
    QList<QStringList> expected;
    int records = 0;
    const Paging paging = r.page.paging(300);
    for (int page : pages) {
        if (page == 0) continue;
        const int index = page < 0 ? whole.pages - 1 : page - 1;
        expected << all[index];
        records += paging.recordsOn(index);
    }
    if (pages.isEmpty()) {
        expected = all;
        records = 300;
    }

    const QString part = r.out.filePath(QStringLiteral("part.pdf"));
    QFile file(part);
    QVERIFY(file.open(QIODevice::WriteOnly));
    TableRowSource source(&r.table);
    QList<int> totals;
    const RenderResult result = r.page.renderToPdf(
        &file, source,
        [&](int, int total) {
            totals << total;
            return true;
        },
        QPageRanges::fromString(typed));
    file.close();
    QCOMPARE(result.pages, int(expected.size()));
    QCOMPARE(result.records, records);
    if (expected.isEmpty()) return; // nothing to print: nothing drawn
    QCOMPARE(totals.value(0), records);
    QCOMPARE(pdfPages(part), expected);
}

void TestBands::nothingWrittenOnErrors()
{
    {
        // A field box naming a field the view does not have.
        SmallReport r;
        r.fill(3);
        r.field(r.page.bands(TQRBand::rbDetail).first(), QStringLiteral("Alamat"), 80, 2);
        r.table.Open();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, r.page.renderToPdf(r.pdf()));
        QVERIFY(!QFile::exists(r.pdf()));
    }
    {
        // A closed view.
        SmallReport r;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, r.page.renderToPdf(r.pdf()));
        QVERIFY(!QFile::exists(r.pdf()));
    }
    {
        SmallReport r;
        r.table.Open();
        QVERIFY_THROWS_EXCEPTION(Exception, r.page.renderToPdf(r.out.filePath(QStringLiteral("missing/r.pdf"))));
        QVERIFY_THROWS_EXCEPTION(Exception, r.page.renderToPdf(r.out.path()));
    }
}

void TestBands::printIfEmptyOff()
{
    SmallReport r;
    r.table.Open();
    r.page.setPrintIfEmpty(false);
    const RenderResult result = r.page.renderToPdf(r.pdf());
    QCOMPARE(result.pages, 0);
}

void TestBands::designView()
{
    SmallReport r;
    // 120 x 160 mm at 96 pixels per inch.
    QCOMPARE(r.page.size(), QSize(454, 605));
    const QList<TQRBand*> bands = r.page.bands();
    QCOMPARE(bands.size(), 5);
    const QList<TQRBand::BandType> order{TQRBand::rbPageHeader, TQRBand::rbTitle, TQRBand::rbColumnHeader, TQRBand::rbDetail,
                                         TQRBand::rbSummary};
    int top = 38; // 10 mm
    for (int i = 0; i < bands.size(); ++i) {
        QCOMPARE(bands[i]->bandType(), order[i]);
        QCOMPARE(bands[i]->geometry().topLeft(), QPoint(38, top));
        QCOMPARE(bands[i]->width(), 378); // 100 mm
        top += bands[i]->height();
    }
    QCOMPARE(bands[1]->height(), 75); // 20 mm, from 76 to 151
    // Each band is labelled with its kind in the interface's language.
    QStringList names;
    for (const TQRBand* band : bands) names << TQRBand::typeName(band->bandType());
    QCOMPARE(names, (QStringList{"Kepala Halaman", "Judul", "Kepala Kolom", "Rincian", "Ringkasan"}));
    // Boxes stand at their millimetres; a field box is as wide as its field's name.
    TQRCustomLabel* name = bands[3]->labels().at(1);
    QCOMPARE(name->geometry().topLeft(), QPoint(151, 8));
    const QFont font = fontForResolution(name->font(), 96);
    QCOMPARE(font.pixelSize(), 16);
    r.page.show(); // boxes take their size from the font when first shown
    QCOMPARE(name->width(), qCeil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Nama Wajib Pajak"))));

    r.page.setZoom(50);
    QCOMPARE(r.page.size(), QSize(227, 302));
    QCOMPARE(bands[1]->height(), 38);
    QCOMPARE(name->geometry().topLeft(), QPoint(76, 4));

    // The design view draws without a view bound to it.
    QImage image(r.page.size(), QImage::Format_RGB32);
    r.page.render(&image);
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
}

void TestBands::pagingByArithmetic()
{
    // The same cases as the rendering's, from the band heights alone.
    SmallReport r;
    const struct {
        int records;
        QList<int> details;
        bool ownSummaryPage;
    } cases[] = {
        {0, {0}, false},      {7, {7}, false},      {8, {8}, true},       {10, {10}, true},
        {11, {10, 1}, false}, {19, {10, 9}, false}, {20, {10, 10}, true}, {100, {10, 12, 12, 12, 12, 12, 12, 12, 6}, false},
    };
    for (const auto& c : cases) {
        const Paging p = r.page.paging(c.records);
        QCOMPARE(p.summaryOnOwnPage, c.ownSummaryPage);
        QCOMPARE(p.pages, int(c.details.size()) + (c.ownSummaryPage ? 1 : 0));
        int first = 0;
        for (int page = 0; page < c.details.size(); ++page) {
            QCOMPARE(p.firstRecord(page), first);
            QCOMPARE(p.recordsOn(page), c.details[page]);
            first += c.details[page];
        }
    }
    // Ten million records need no walk through them.
    QCOMPARE(r.page.paging(10'000'000).pages, 1 + (10'000'000 - 10 + 11) / 12);
    // A detail taller than the room below the headings still gets one line a page.
    r.page.bands(TQRBand::rbDetail).first()->setHeight(500);
    QCOMPARE(r.page.paging(3).pages, 4);
    QCOMPARE(r.page.paging(3).recordsOn(2), 1);
}

void TestBands::recordsEndingEarly()
{
    // Counted 100, but only 50 come: the pages are those of 50 records, summary included.
    SmallReport r;
    NumberedSource source(100, 50);
    RenderResult result;
    {
        QPdfWriter writer(r.pdf());
        result = r.page.print(&writer, source);
    }
    QCOMPARE(result.records, 50);
    QCOMPARE(result.pages, r.page.paging(50).pages);
    const QList<QStringList> pages = pdfPages(r.pdf());
    QCOMPARE(pages.size(), result.pages);
    QCOMPARE(pages.last().last(), QStringLiteral("Ringkasan"));
    QCOMPARE(pages.last().at(pages.last().size() - 2), npwp(50) + QStringLiteral(" Wajib 50"));
}

// Another program stores while the report prints: records it puts before the place the
// printing has reached shift nothing (none printed twice, none falling off the end), and
// those it puts after are printed too, though they were not counted.
void TestBands::storesDuringPrintShiftNothing()
{
    SmallReport r;
    r.fill(1200);
    r.table.Open();
    bool stored = false;
    const RenderResult result = r.page.renderToPdf(r.pdf(), [&](int done, int) {
        if (done > 0 && !stored) {
            stored = true;
            QList<TaxpayerRow> more;
            for (int i = 10; i < 60; ++i)
                more << TaxpayerRow{npwp(i) + QStringLiteral("A"), QStringLiteral("Awal %1").arg(i), QStringLiteral("1")};
            for (int i = 9001; i <= 9030; ++i) more << TaxpayerRow{npwp(i), QStringLiteral("Wajib %1").arg(i), QStringLiteral("1")};
            if (!insertTaxpayers(r.location.tableFile(QStringLiteral("tWajibPajak.db")), more)) return false;
        }
        return true;
    });
    QVERIFY(stored);
    QVERIFY(!result.cancelled);
    QStringList printed;
    for (const QStringList& page : pdfPages(r.pdf()))
        for (const QString& line : page)
            if (line.contains(QLatin1String(" Wajib ")) || line.contains(QLatin1String(" Awal ")))
                printed << line.section(QLatin1Char(' '), 0, 0);
    QStringList expected;
    for (int i = 1; i <= 1200; ++i) expected << npwp(i);
    for (int i = 9001; i <= 9030; ++i) expected << npwp(i);
    QCOMPARE(printed, expected);
    QCOMPARE(result.records, 1230);
    const QList<QStringList> pages = pdfPages(r.pdf());
    QCOMPARE(pages.size(), r.page.paging(1230).pages);
    QCOMPARE(pages.last().last(), QStringLiteral("Ringkasan"));
}

void TestBands::previewOfAMillion()
{
    SmallReport r;
    NumberedSource source(1'000'000);
    QPrinter printer;
    int printed = 0;
    TPreviewDialog dialog(r.page, source, &printer, [&](QPrinter*) { ++printed; });
    TPreviewWidget* preview = dialog.previewWidget();
    // 10 lines on the first page, 12 on each other, the summary fitting after the last 6.
    const int pages = 1 + (1'000'000 - 10 + 11) / 12;
    QCOMPARE(preview->pageCount(), pages);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("pageTotal"))->text().trimmed(), QStringLiteral("/ %1").arg(pages));

    Paints paints(preview->viewport());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(paints.count > 0);
    // Only what is in view was read: the first page or two.
    QVERIFY2(source.rowsRead > 0 && source.rowsRead <= 3 * 12, qPrintable(QString::number(source.rowsRead)));
    QCOMPARE(source.firstsAsked.first(), 0);

    // A page in the middle, by typing its number as a clerk does.
    const int middle = pages / 2; // from 0
    auto* number = dialog.findChild<QLineEdit*>(QStringLiteral("pageNumber"));
    number->selectAll();
    QTest::keyClicks(number, QString::number(middle + 1));
    const int paintsBefore = paints.count;
    QTest::keyClick(number, Qt::Key_Return);
    QCOMPARE(preview->currentPage(), middle);
    QTRY_VERIFY(paints.count > paintsBefore);
    const int firstOfMiddle = 10 + (middle - 1) * 12; // from 0
    QVERIFY(source.firstsAsked.contains(firstOfMiddle));
    QVERIFY2(source.rowsRead <= 6 * 12, qPrintable(QString::number(source.rowsRead)));
    QCOMPARE(previewPageText(*preview, r.page, middle, r.pdf()), smallPage(middle, firstOfMiddle + 1, 12, false));

    // The last page holds the last six and the summary; the buttons move as they say.
    dialog.findChild<QAction*>(QStringLiteral("lastPageAction"))->trigger();
    QCOMPARE(preview->currentPage(), pages - 1);
    QCOMPARE(number->text(), QString::number(pages));
    QCOMPARE(previewPageText(*preview, r.page, pages - 1, r.pdf()), smallPage(pages - 1, 1'000'000 - 5, 6, true));
    dialog.findChild<QAction*>(QStringLiteral("prevPageAction"))->trigger();
    QCOMPARE(preview->currentPage(), pages - 2);
    dialog.findChild<QAction*>(QStringLiteral("firstPageAction"))->trigger();
    QCOMPARE(preview->currentPage(), 0);
    dialog.findChild<QAction*>(QStringLiteral("nextPageAction"))->trigger();
    QCOMPARE(preview->currentPage(), 1);
    // The keys of the ends, with Ctrl as in the lists' grids or without.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    } ends[] = {
        {Qt::Key_End, Qt::NoModifier, pages - 1},
        {Qt::Key_Home, Qt::NoModifier, 0},
        {Qt::Key_End, Qt::ControlModifier, pages - 1},
        {Qt::Key_Home, Qt::ControlModifier, 0},
    };
    for (const auto& end : ends) {
        QTest::keyClick(preview, end.key, end.modifiers);
        QCOMPARE(preview->currentPage(), end.page);
    }
    dialog.findChild<QAction*>(QStringLiteral("nextPageAction"))->trigger();

    // Zooming keeps the page in view; fitting the page shows it whole.
    const double fitWidth = preview->zoomFactor();
    dialog.findChild<QAction*>(QStringLiteral("zoomInAction"))->trigger();
    QVERIFY(preview->zoomFactor() > fitWidth);
    QCOMPARE(preview->currentPage(), 1);
    dialog.findChild<QAction*>(QStringLiteral("fitPageAction"))->trigger();
    QVERIFY(preview->zoomFactor() < fitWidth);
    QVERIFY(preview->zoomFactor() * mmToPixels(r.page.PageHeight(), 96) <= preview->viewport()->height());
    QCOMPARE(preview->currentPage(), 1);
    QCOMPARE(printed, 0);
}

void TestBands::previewPagesAreThePrintedPages()
{
    SmallReport r;
    NumberedSource printedSource(100), previewSource(100);
    {
        QPdfWriter writer(r.pdf());
        QCOMPARE(r.page.print(&writer, printedSource).pages, 9);
    }
    const QList<QStringList> printed = pdfPages(r.pdf());
    QCOMPARE(printed.size(), 9);
    TPreviewWidget preview(r.page, previewSource);
    QCOMPARE(preview.pageCount(), 9);
    for (int page : {0, 4, 8}) QCOMPARE(previewPageText(preview, r.page, page, r.out.filePath(QStringLiteral("p.pdf"))), printed[page]);
}

void TestBands::centreGroup()
{
    // A heading and a name under it share one centre; a long name moves both inward, never
    // past the band's edge.
    SmallReport r;
    TQRBand* summary = r.page.bands(TQRBand::rbSummary).first();
    TQRLabel* heading = r.label(summary, QStringLiteral("Kepala Kantor"), 70, 8);
    TQRLabel* name = r.label(summary, QStringLiteral("(....)"), 0, 16);
    for (TQRLabel* l : {heading, name}) {
        l->setCentreGroup(QStringLiteral("sign"));
        l->setAlignment(Qt::AlignHCenter);
    }
    r.table.Open();
    struct {
        QString name;
        bool moved;
    } cases[] = {
        {QStringLiteral("(....)"), false},
        {QStringLiteral("Drs. Bambang Wicaksono Hadiprawiro, M.Si."), true},
    };
    for (const auto& c : cases) {
        name->setCaption(c.name);
        r.page.renderToPdf(r.pdf());
        const auto pages = pdfWords(r.pdf());
        const PdfLine h = findLine(pages.last(), QStringLiteral("Kepala Kantor"));
        const PdfLine n = findLine(pages.last(), c.name);
        QVERIFY(!h.box.isNull() && !n.box.isNull());
        QVERIFY2(qAbs(h.box.center().x() - n.box.center().x()) < 0.5, qPrintable(c.name));
        QVERIFY(n.box.right() <= mmToPt(110) + 0.3); // the right margin
        QCOMPARE(h.box.left() < mmToPt(10 + 70) - 1, c.moved);
    }
}

void TestBands::previewPageFailing()
{
    // The records of a later page cannot be read: the preview ends with that error, which
    // its caller raises, instead of letting it cross the toolkit's frames.
    class Failing : public NumberedSource {
    public:
        Failing() : NumberedSource(100) {}
        QVector<QStringList> rows(int first, int count) override
        {
            if (first > 0) throw EDBEngineError(QStringLiteral("database disk image is malformed"));
            return NumberedSource::rows(first, count);
        }
    } source;
    SmallReport r;
    QPrinter printer;
    TPreviewDialog dialog(r.page, source, &printer, [](QPrinter*) {});
    QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QAction*>(QStringLiteral("lastPageAction"))->trigger(); });
    QTimer::singleShot(5000, &dialog, &QDialog::reject); // a broken test fails, never hangs
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(dialog.error());
    QVERIFY_THROWS_EXCEPTION(EDBEngineError, std::rethrow_exception(dialog.error()));
}

void TestBands::previewBeforeCounted()
{
    // A source that counts in the background: the first page shows before the count, from
    // the first records alone; the pages follow once it is known.
    class Counting : public NumberedSource {
    public:
        explicit Counting(int n) : NumberedSource(n), all_(n) {}
        int knownCount() override { return known_ ? all_ : -1; }
        int count() override
        {
            ++waited;
            return all_;
        }
        QVector<QStringList> firstRows(int count) override
        {
            firstAsked << count;
            return NumberedSource::rows(0, count);
        }
        QVector<QStringList> rows(int first, int count) override
        {
            if (!known_) ++rowsBeforeCount;
            return NumberedSource::rows(first, count);
        }
        void finish()
        {
            known_ = true;
            counted();
        }
        int waited = 0, rowsBeforeCount = 0;
        QList<int> firstAsked;

    private:
        int all_;
        bool known_ = false;
    };

    SmallReport r;
    Counting source(1'000'000);
    QPrinter printer;
    TPreviewDialog dialog(r.page, source, &printer, [](QPrinter*) {});
    TPreviewWidget* preview = dialog.previewWidget();
    auto* total = dialog.findChild<QLabel*>(QStringLiteral("pageTotal"));
    QVERIFY(preview->counting());
    QCOMPARE(preview->pageCount(), 1);
    QCOMPARE(total->text().trimmed(), QStringLiteral("/ \u2026"));
    Paints paints(preview->viewport());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(paints.count > 0);
    QCOMPARE(source.waited, 0);
    QCOMPARE(source.rowsBeforeCount, 0);
    QCOMPARE(source.firstAsked.value(0), 10);
    QVERIFY(!dialog.findChild<QAction*>(QStringLiteral("lastPageAction"))->isEnabled());
    QCOMPARE(previewPageText(*preview, r.page, 0, r.pdf()), smallPage(0, 1, 10, false));

    source.finish();
    QTRY_VERIFY(!preview->counting());
    const int pages = 1 + (1'000'000 - 10 + 11) / 12;
    QCOMPARE(preview->pageCount(), pages);
    QCOMPARE(total->text().trimmed(), QStringLiteral("/ %1").arg(pages));
    QVERIFY(dialog.findChild<QAction*>(QStringLiteral("lastPageAction"))->isEnabled());
    dialog.findChild<QAction*>(QStringLiteral("lastPageAction"))->trigger();
    QCOMPARE(preview->currentPage(), pages - 1);
    QCOMPARE(previewPageText(*preview, r.page, pages - 1, r.pdf()), smallPage(pages - 1, 1'000'000 - 5, 6, true));
    QCOMPARE(source.waited, 0);

    // Fewer records than the first page holds are all there are: counted without waiting.
    Counting few(3);
    TPreviewWidget small(r.page, few);
    small.resize(400, 500);
    small.show();
    QVERIFY(QTest::qWaitForWindowExposed(&small));
    QTRY_VERIFY(!small.counting());
    QCOMPARE(small.pageCount(), 1);
    QCOMPARE(previewPageText(small, r.page, 0, r.pdf()), smallPage(0, 1, 3, true));
    QCOMPARE(few.waited, 0);
}

void TestBands::summaryTotals_data()
{
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QStringList>("lines"); // the summary's count and total
    QTest::addColumn<int>("pages");
    QTest::newRow("no records") << QStringList() << QStringList{"Jumlah: 0", "Total: Rp 0"} << 1;
    QTest::newRow("one") << QStringList{"1250000"} << QStringList{"Jumlah: 1", "Total: Rp 1.250.000"} << 1;
    // Only digits add up; every other text is counted as left out, none is read as a number.
    QTest::newRow("texts that are not digits") << QStringList{"1250000", "12a50", "-500", " 12 ", "", "\uFF11\uFF12", "1.250", "0000500"}
                                               << QStringList{"Jumlah: 8", "Total: Rp 1.250.500 (6 bukan angka)"} << 2;
    QStringList many(40, QStringLiteral("9999999"));
    many.insert(17, QStringLiteral("abc"));
    QTest::newRow("several pages") << many << QStringList{"Jumlah: 41", "Total: Rp 399.999.960 (1 bukan angka)"} << 4;
}

void TestBands::summaryTotals()
{
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, lines);
    QFETCH(int, pages);
    TotalsReport r;
    r.fill(amounts);
    r.table.Open();
    const RenderResult whole = r.page.renderToPdf(r.pdf());
    QCOMPARE(whole.pages, pages);
    QCOMPARE(totalLines(r.pdf()), lines);

    // The store adds up the same, from one snapshot of its own.
    const amount::Tally tally = r.table.Tally(QStringLiteral("Jumlah Pajak"));
    QCOMPARE(tally.rows(), qint64(amounts.size()));
    QVERIFY2(lines[1].startsWith(QStringLiteral("Total: Rp ") + tally.sumDisplay()), qPrintable(tally.sumDisplay()));

    // The last page printed alone reads only its own records, and its totals from the store.
    const QString part = r.out.filePath(QStringLiteral("last.pdf"));
    QFile file(part);
    QVERIFY(file.open(QIODevice::WriteOnly));
    TableRowSource source(&r.table);
    const RenderResult last = r.page.renderToPdf(&file, source, {}, QPageRanges::fromString(QString::number(pages)));
    file.close();
    QCOMPARE(last.pages, 1);
    QCOMPARE(totalLines(part), lines);
}

void TestBands::totalsOfTheRecordsPrinted()
{
    // Another desk stores while the report prints: a record before the place reached is
    // neither printed nor counted, one after it is both.
    TotalsReport r;
    QStringList amounts;
    for (int i = 1; i <= 1200; ++i) amounts << QString::number(i * 37);
    r.fill(amounts);
    r.table.Open();
    bool stored = false;
    const RenderResult result = r.page.renderToPdf(r.pdf(), [&](int done, int) {
        if (done > 0 && !stored) {
            stored = true;
            QList<TaxpayerRow> more;
            for (int i = 10; i < 60; ++i)
                more << TaxpayerRow{npwp(i) + QStringLiteral("A"), QStringLiteral("Awal %1").arg(i), QStringLiteral("1000")};
            for (int i = 9001; i <= 9030; ++i) more << TaxpayerRow{npwp(i), QStringLiteral("Wajib %1").arg(i), QStringLiteral("1")};
            more << TaxpayerRow{npwp(9031), QStringLiteral("Wajib 9031"), QStringLiteral("x")};
            if (!insertTaxpayers(r.location.tableFile(QStringLiteral("tWajibPajak.db")), more)) return false;
        }
        return true;
    });
    QVERIFY(stored);
    QCOMPARE(result.records, 1231);
    const qint64 sum = 37LL * 1200 * 1201 / 2 + 30;
    QCOMPARE(totalLines(r.pdf()),
             (QStringList{QStringLiteral("Jumlah: 1.231"), QStringLiteral("Total: Rp %1 (1 bukan angka)").arg(amount::countDisplay(sum))}));
}

void TestBands::previewTotalsOnceAddedUp()
{
    // The preview shows the summary at once, its totals "…" until the source has added them
    // up, then the figures, without reading a record for them.
    class Slow : public ListRowSource {
    public:
        Slow(QStringList fields, QVector<QStringList> records) : ListRowSource(std::move(fields), records), all_(records) {}
        std::optional<amount::Tally> knownTally(int field) override
        {
            ++asked;
            if (!ready_) return std::nullopt;
            amount::Tally t; // as a store adds up, apart from the records' reading
            for (const QStringList& r : all_) t.add(r.value(field));
            return t;
        }
        QVector<QStringList> rows(int first, int count) override
        {
            read += count;
            return ListRowSource::rows(first, count);
        }
        void finish()
        {
            ready_ = true;
            tallied();
        }
        int asked = 0, read = 0;

    private:
        QVector<QStringList> all_;
        bool ready_ = false;
    };
    QVector<QStringList> records;
    for (int i = 1; i <= 5; ++i)
        records << QStringList{npwp(i), QStringLiteral("Wajib %1").arg(i), i == 3 ? QStringLiteral("tiga") : QStringLiteral("1000")};
    Slow source({QStringLiteral("NPWP"), QStringLiteral("Nama Wajib Pajak"), QStringLiteral("Jumlah Pajak")}, records);
    TotalsReport r;
    TPreviewWidget preview(r.page, source);
    QCOMPARE(source.asked, 1); // asked at once: the count is known already
    QStringList page = previewPageText(preview, r.page, 0, r.pdf());
    QVERIFY2(page.contains(QStringLiteral("Jumlah: \u2026")) && page.contains(QStringLiteral("Total: Rp \u2026")),
             qPrintable(page.join('|')));
    const int read = source.read;
    source.finish();
    QTRY_VERIFY(previewPageText(preview, r.page, 0, r.pdf()).contains(QStringLiteral("Total: Rp 4.000 (1 bukan angka)")));
    page = previewPageText(preview, r.page, 0, r.pdf());
    QVERIFY2(page.contains(QStringLiteral("Jumlah: 5")), qPrintable(page.join('|')));
    QCOMPARE(source.read, read); // the page's records were cached; the totals read none
}

void TestBands::previewClosedWhileAddingUp()
{
    // A preview closed at once leaves its adding up to end on its own: the answer finds no
    // preview and no source, and the view it ran for waits for it when it goes.
    auto r = std::make_unique<TotalsReport>();
    r->fill(QStringList(20000, QStringLiteral("5")));
    r->table.Open();
    {
        TableRowSource source(&r->table);
        TPreviewWidget preview(r->page, source);
        QVERIFY(preview.addingUp());
    }
    {
        // A second one, kept open, gets its figures.
        TableRowSource source(&r->table);
        TPreviewWidget preview(r->page, source);
        QTRY_VERIFY(!preview.addingUp());
        QVERIFY(!preview.error());
    }
    {
        TableRowSource source(&r->table);
        TPreviewWidget preview(r->page, source);
    }
    r.reset(); // the view goes with an adding up still running
    QCoreApplication::processEvents();
}

namespace {

// A definition using every setting with a value other than its default, on every kind of box.
ReportDefinition everySetting()
{
    ReportDefinition report;
    report.pageWidth = 200;
    report.pageHeight = 250;
    report.topMargin = 11;
    report.bottomMargin = 12;
    report.leftMargin = 13;
    report.rightMargin = 14;
    report.printIfEmpty = false;
    report.title = QStringLiteral("Judul berkas");
    report.font = QFont(QStringLiteral("Times New Roman"), 11);
    report.paperSet = paperNamed(QStringLiteral("A4"));

    ReportBand header;
    header.type = ReportBand::rbColumnHeader;
    header.name = QStringLiteral("Header1");
    header.height = 12.5;
    header.color = QColor(230, 230, 250);
    header.frameTop = header.frameLeft = true;
    header.frameColor = QColor(200, 0, 0);
    header.frameWidth = 3;
    ReportBox heading;
    heading.name = QStringLiteral("Heading1");
    heading.caption = QStringLiteral("Kolom");
    heading.font = QFont(QStringLiteral("Times New Roman"), 14, QFont::Bold);
    heading.left = 3.5;
    heading.top = 1.25;
    heading.alignment = Qt::AlignHCenter;
    heading.color = QColor(255, 255, 200);
    heading.centreGroup = QStringLiteral("g");
    heading.paperCentred = true;
    header.boxes << heading;

    ReportBand detail;
    detail.type = ReportBand::rbDetail;
    detail.name = QStringLiteral("Detail1");
    detail.height = 7;
    ReportBox field;
    field.kind = ReportBox::Field;
    field.name = QStringLiteral("Amount1");
    field.dataField = QStringLiteral("Jumlah Pajak");
    field.amount = true;
    field.font = QFont(QStringLiteral("Times New Roman"), 9);
    field.left = 50;
    field.top = 1;
    field.width = 30;
    field.autoSize = false;
    field.wordWrap = false;
    field.alignment = Qt::AlignRight;
    field.transparent = true;
    ReportBox name;
    name.kind = ReportBox::Field;
    name.name = QStringLiteral("Name1");
    name.dataField = QStringLiteral("Nama Wajib Pajak");
    name.font = QFont(QStringLiteral("Times New Roman"), 9);
    name.left = 2;
    name.autoSize = false;
    name.width = 40;
    name.stretchChars = 12;
    ReportBox key;
    key.kind = ReportBox::Field;
    key.name = QStringLiteral("Key1");
    key.dataField = QStringLiteral("NPWP");
    key.font = QFont(QStringLiteral("Times New Roman"), 9);
    key.left = 1;
    key.rightLimit = 18.5;
    detail.boxes << field << name << key;

    ReportBand summary;
    summary.type = ReportBand::rbSummary;
    summary.name = QStringLiteral("Summary1");
    summary.height = 20;
    ReportBox total;
    total.kind = ReportBox::Total;
    total.name = QStringLiteral("Total1");
    total.caption = QStringLiteral("Total: %1");
    total.dataField = QStringLiteral("Jumlah Pajak");
    total.leftOutCaption = QStringLiteral(" (%1 lain)");
    total.font = QFont(QStringLiteral("Times New Roman"), 12);
    total.left = 2;
    total.top = 4;
    summary.boxes << total;

    // Out of printing order: the definition's order is kept, the kind decides where it prints.
    report.bands << summary << header << detail;
    return report;
}

// Every setting of `r` as text: the page, then a line per band and per box.
QStringList settingsOf(const ReportDefinition& r)
{
    QStringList out;
    out << QStringLiteral("page %1x%2 margins %3 %4 %5 %6 ifEmpty %7 title %8 paper %9")
               .arg(r.pageWidth)
               .arg(r.pageHeight)
               .arg(r.topMargin)
               .arg(r.bottomMargin)
               .arg(r.leftMargin)
               .arg(r.rightMargin)
               .arg(r.printIfEmpty)
               .arg(r.title, r.paperSet ? r.paperSet->name : QStringLiteral("-"));
    out << QStringLiteral("font ") + r.font.family() + QString::number(r.font.pointSizeF()) + QString::number(r.font.bold());
    for (const ReportBand& b : r.bands) {
        out << QStringLiteral("band %1 %2 h %3 color %4 frames %5%6%7%8 %9 w %10")
                   .arg(b.name)
                   .arg(int(b.type))
                   .arg(b.height)
                   .arg(b.color.name())
                   .arg(b.frameTop)
                   .arg(b.frameBottom)
                   .arg(b.frameLeft)
                   .arg(b.frameRight)
                   .arg(b.frameColor.name())
                   .arg(b.frameWidth);
        for (const ReportBox& x : b.boxes)
            out << QStringLiteral("box %1 kind %2 [%3] [%4] [%5] amount %6 at %7,%8 w %9 auto %10 wrap %11 align %12 "
                                  "color %13 transparent %14 group %15 paper %16 font %17 %18 %19")
                       .arg(x.name)
                       .arg(int(x.kind))
                       .arg(x.caption, x.dataField, x.leftOutCaption)
                       .arg(x.amount)
                       .arg(x.left)
                       .arg(x.top)
                       .arg(x.width)
                       .arg(x.autoSize)
                       .arg(x.wordWrap)
                       .arg(int(x.alignment))
                       .arg(x.color.name())
                       .arg(x.transparent)
                       .arg(x.centreGroup)
                       .arg(x.paperCentred)
                       .arg(x.font.family())
                       .arg(x.font.pointSizeF())
                       .arg(x.font.bold())
                   + QStringLiteral(" stretch %1 limit %2").arg(x.stretchChars).arg(x.rightLimit);
    }
    return out;
}

// Page `page` of `report` drawn at 96 dpi onto an image of the paper.
QImage drawn(const ReportDefinition& report, RowSource& source, int page)
{
    constexpr double dpi = 96;
    QImage image(int(mmToPixels(report.paperWidth(), dpi)), int(mmToPixels(report.paperHeight(), dpi)), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    image.fill(Qt::white);
    TReportPages pages(report, source, &image, dpi, dpi);
    QPainter painter(&image);
    const Paging& paging = pages.paging();
    const QVector<QStringList> rows = source.rows(paging.firstRecord(page), paging.recordsOn(page));
    ReportTotals totals;
    totals.known = true;
    totals.records = 3;
    pages.drawPage(painter, page, QPointF(mmToPixels(report.leftMargin, dpi), mmToPixels(report.topMargin, dpi)), rows,
                   page == paging.pages - 1, totals);
    return image;
}

} // namespace

void TestBands::definitionOfTheWidgets()
{
    // The widgets made from a definition give it back, setting by setting, and draw as it does.
    const ReportDefinition report = everySetting();
    TQuickRep page;
    page.setDefinition(report);
    QCOMPARE(settingsOf(page.definition()), settingsOf(report));
    QVERIFY(page.findChild<TQRDBText*>(QStringLiteral("Amount1")));
    QCOMPARE(page.bands().size(), 3);
    QCOMPARE(page.bands().first()->objectName(), QStringLiteral("Header1"));
    // Made again: in place of the bands there were.
    page.setDefinition(report);
    QCOMPARE(settingsOf(page.definition()), settingsOf(report));

    ListRowSource source({QStringLiteral("Jumlah Pajak"), QStringLiteral("Nama Wajib Pajak"), QStringLiteral("NPWP")},
                         {{QStringLiteral("1250000"), QStringLiteral("PT Bank Rakyat Indonesia"), QStringLiteral("0123456789012345")},
                          {QStringLiteral("x"), QStringLiteral("Siti"), QStringLiteral("1")},
                          {QStringLiteral("7"), QStringLiteral("CV Maju"), QStringLiteral("2")}});
    const QImage fromDefinition = drawn(report, source, 0);
    QCOMPARE(drawn(page.definition(), source, 0), fromDefinition);
    // Not an empty page that would match any other.
    QVERIFY(fromDefinition != drawn(ReportDefinition(), source, 0));
}

void TestBands::pdfFileKeepsTarget_data()
{
    QTest::addColumn<QString>("target"); // OUT: a scratch directory; DATA: the data location
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("error"); // the start of the error's message; empty for none
    QTest::newRow("whole") << "OUT/r.pdf"
                           << "" << true << "";
    QTest::newRow("cancelled") << "OUT/r.pdf"
                               << "cancel" << false << "";
    QTest::newRow("no pages") << "OUT/r.pdf"
                              << "empty" << false << "";
    QTest::newRow("disk full part-way") << "OUT/r.pdf"
                                        << "size limit" << false << "Cannot write OUT/r.pdf: File too large";
    QTest::newRow("into the data location") << "DATA/tWajibPajak.db"
                                            << "" << false << "refused to write";
    QTest::newRow("through a link into it") << "OUT/link.pdf"
                                            << "link" << false << "refused to write";
}

void TestBands::pdfFileKeepsTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, how);
    QFETCH(bool, replaced);
    QFETCH(QString, error);
    SmallReport r;
    r.fill(300);
    const QString table = r.location.tableFile(QStringLiteral("tWajibPajak.db"));
    QString file = QString(target).replace(QStringLiteral("OUT"), r.out.path()).replace(QStringLiteral("DATA"), r.location.dataDir());
    error.replace(QStringLiteral("OUT"), r.out.path());
    if (how == QLatin1String("link"))
        QVERIFY(QFile::link(table, file));
    else if (!QFile::exists(file)) {
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier report");
    }
    const auto contents = [](const QString& f) {
        QFile in(f);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    };
    const QByteArray before = contents(file);
    const QStringList entries = QDir(r.out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QStringList dataEntries = QDir(r.location.dataDir()).entryList(QDir::Files | QDir::Hidden);

    ReportDefinition report = r.page.definition();
    report.printIfEmpty = how != QLatin1String("empty");
    ListRowSource none({QStringLiteral("NPWP"), QStringLiteral("Nama Wajib Pajak")}, {});
    NumberedSource records(300);
    RowSource& source = how == QLatin1String("empty") ? static_cast<RowSource&>(none) : records;
    const RenderProgress progress = [&](int done, int) { return how != QLatin1String("cancel") || done == 0; };

    // A file system with room for 16 KiB more: writes beyond fail as on a full disk.
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
    const rlimit unlimited = limit;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (how == QLatin1String("size limit")) {
        limit.rlim_cur = 16 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    QString thrown;
    RenderResult result;
    try {
        result = renderToPdfFile(report, source, reportFileTarget(file), progress);
    } catch (const EReportFileError& e) {
        thrown = e.message();
        QCOMPARE(e.target(), file);
        QCOMPARE(e.reason(), QStringLiteral("File too large"));
    } catch (const Exception& e) {
        thrown = e.message();
    }
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, previous);

    QVERIFY2(error.isEmpty() ? thrown.isEmpty() : thrown.startsWith(error), qPrintable(thrown));
    if (replaced) {
        QCOMPARE(result.records, 300);
        QVERIFY(contents(file).startsWith("%PDF-"));
        QCOMPARE(int(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
    } else {
        QCOMPARE(contents(file), before);
    }
    // Nothing left beside the target, nor in the data location.
    QCOMPARE(QDir(r.out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), entries);
    QCOMPARE(QDir(r.location.dataDir()).entryList(QDir::Files | QDir::Hidden), dataEntries);
}

void TestBands::stretchedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chars");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fits") << "PT Maju" << 10 << QStringList{"PT Maju"};
    QTest::newRow("exactly") << "PT Maju Ok" << 10 << QStringList{"PT Maju Ok"};
    QTest::newRow("at a blank") << "PT Bank Rakyat Indonesia" << 10 << QStringList{"PT Bank", "Rakyat", "Indonesia"};
    QTest::newRow("a blank right after the line") << "abcdefghij klm" << 10 << QStringList{"abcdefghij", "klm"};
    QTest::newRow("a word longer than a line") << "ABCDEFGHIJKLMNOPQRSTUVWXY Z" << 10 << QStringList{"ABCDEFGHIJ", "KLMNOPQRST", "UVWXY Z"};
    QTest::newRow("runs of blanks") << "PT   Sinar    Harapan  Jaya" << 10 << QStringList{"PT   Sinar", "Harapan", "Jaya"};
    QTest::newRow("empty") << "" << 10 << QStringList{""};
    QTest::newRow("no limit") << "PT Bank Rakyat Indonesia" << 0 << QStringList{"PT Bank Rakyat Indonesia"};
}

void TestBands::stretchedLines()
{
    // A stretching field's lines follow from its text alone, and so does their count.
    QFETCH(QString, text);
    QFETCH(int, chars);
    QFETCH(QStringList, lines);
    QCOMPARE(pajak::stretchedLines(text, chars), lines);
    QCOMPARE(pajak::stretchedLineCount(text, chars), int(lines.size()));
}

void TestBands::stretchingPaging_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("longEvery"); // every n-th name takes two lines; 0: none
    QTest::addColumn<int>("tallEvery"); // every n-th name takes three lines; 0: none
    QTest::newRow("no long names") << 40 << 0 << 0;
    QTest::newRow("every name long") << 40 << 1 << 0;
    QTest::newRow("a few tall") << 60 << 3 << 7;
    QTest::newRow("the summary moves on") << 9 << 1 << 0;
    QTest::newRow("one record") << 1 << 0 << 1;
}

void TestBands::stretchingPaging()
{
    // The small report with its names stretching on lines of 10 characters: every page
    // holds whole detail bands, as many as fit and no more, the record's lines together;
    // the preview's paging, the whole print and a print of each page alone agree.
    QFETCH(int, records);
    QFETCH(int, longEvery);
    QFETCH(int, tallEvery);
    SmallReport r;
    auto* name = r.page.findChild<TQRDBText*>(); // the NPWP; the name is the second
    QVERIFY(name);
    for (TQRDBText* f : r.page.findChildren<TQRDBText*>())
        if (f->DataField() == QLatin1String("Nama Wajib Pajak")) name = f;
    name->setAutoSize(false);
    name->setWidth(55);
    name->setStretchChars(10);
    const ReportDefinition report = r.page.definition();
    const double step = report.box(name->objectName()) ? report.box(name->objectName())->lineStep() : name->font().pointSizeF() * 1.15 * 25.4 / 72;

    QVector<QStringList> rows;
    QList<double> heights;
    for (int i = 1; i <= records; ++i) {
        QString nama = QStringLiteral("Wajib %1").arg(i);
        int lines = 1;
        if (tallEvery && i % tallEvery == 0) nama = QStringLiteral("Nama yang panjang sekali %1").arg(i), lines = 3;
        else if (longEvery && i % longEvery == 0) nama = QStringLiteral("Wajib Pajak %1").arg(i), lines = 2;
        QCOMPARE(pajak::stretchedLineCount(nama, 10), lines);
        rows << QStringList{npwp(i), nama};
        heights << 10 + (lines - 1) * step;
    }
    ListRowSource source({QStringLiteral("NPWP"), QStringLiteral("Nama Wajib Pajak")}, rows);
    TReportPages pages(report, source, nullptr, 1200, 1200);
    QVERIFY(pages.mayStretch() == (longEvery || tallEvery));
    pages.setRecords(records, pages.tallOf(rows, 0));
    const Paging& paging = pages.paging();

    // Whole bands that fit, and no room left for the next one on a page before the last.
    const double limit = 140;
    int first = 0;
    for (int p = 0; p < paging.detailPages(); ++p) {
        QCOMPARE(paging.firstRecord(p), first);
        const int n = paging.recordsOn(p);
        QVERIFY(n >= 1 || records == 0);
        double y = p == 0 ? 40 : 20;
        for (int i = first; i < first + n; ++i) y += heights[i];
        QVERIFY2(y <= limit + 1e-6, qPrintable(QStringLiteral("page %1 ends at %2 mm").arg(p + 1).arg(y)));
        if (first + n < records) QVERIFY(y + heights[first + n] > limit);
        first += n;
    }
    QCOMPARE(first, records);

    // Printed whole, and page by page: the same pages, each record's lines on one page.
    const QString whole = r.out.filePath(QStringLiteral("whole.pdf"));
    {
        QFile f(whole);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(renderToPdf(report, &f, source).pages, paging.pages);
    }
    const QList<QStringList> printed = pdfPages(whole);
    QCOMPARE(printed.size(), paging.pages);
    for (int p = 0; p < paging.pages; ++p) {
        QStringList expected{QStringLiteral("Kepala")};
        if (p == 0) expected << QStringLiteral("Judul");
        expected << QStringLiteral("Kolom");
        for (int i = paging.firstRecord(p); i < paging.firstRecord(p) + paging.recordsOn(p); ++i) {
            const QStringList lines = pajak::stretchedLines(rows[i][1], 10);
            expected << rows[i][0] + QLatin1Char(' ') + lines.first();
            for (qsizetype l = 1; l < lines.size(); ++l) expected << lines[l];
        }
        if (p == paging.pages - 1) expected << QStringLiteral("Ringkasan");
        QCOMPARE(printed[p], expected);
        const QString one = r.out.filePath(QStringLiteral("page.pdf"));
        QFile f(one);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QPageRanges range;
        range.addPage(p + 1);
        QCOMPARE(renderToPdf(report, &f, source, {}, range).pages, 1);
        f.close();
        QCOMPARE(pdfPages(one).value(0), expected);
    }
}

QTEST_MAIN(TestBands)
#include "tst_bands.moc"
