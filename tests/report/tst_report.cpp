// The taxpayer report window and its report: the window as designed, the definition's
// measures on paper, paging of the real definition, alignment of the columns, the print
// preview, and `pajak-data report`.

#include "DataLocation.h"
#include "ModalDriver.h"
#include "PgCluster.h"
#include "ReportTesting.h"
#include "RunTool.h"

#include "bands/Preview.h"
#include "data/Amount.h"
#include "data/Exception.h"
#include "forms/Application.h"
#include "location/Settings.h"
#include "report/Unit11.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

using namespace pajak;

namespace {

const QString kTable = QStringLiteral("tWajibPajak.db");

// The paper place of the band tops on the first page, from the top margin: page header,
// title, column header, first detail line.
constexpr double kMargin = 25.4;
constexpr double kTitleTop = 10.58;
constexpr double kColumnHeaderTop = 10.58 + 44.71;
constexpr double kDetailTop = 10.58 + 44.71 + 12.70;

const QString kPageHeader = QStringLiteral("Laporan Tambah Data Wajib Pajak");
const QStringList kLetterhead{QStringLiteral("KEMENTERIAN KEUANGAN REPUBLIK INDONESIA"), QStringLiteral("DIREKTORAT JENDERAL PAJAK"),
                              QStringLiteral("KANTOR WILAYAH DIREKTORAT JENDERAL PAJAK"), QStringLiteral("KANTOR PELAYANAN PAJAK PRATAMA")};
const QString kColumns = QStringLiteral("NPWP Nama Wajib Pajak Jumlah Pajak");
const QStringList kSummary{QStringLiteral("Kepala Kantor"), QStringLiteral("(..............................)")};

double bandHeight(const TQuickRep& rep, TQRBand::BandType type)
{
    double h = 0;
    for (const TQRBand* b : rep.bands(type)) h += b->Height();
    return h;
}

// Details per page for `records`, worked out from the band heights and the height between
// the margins: whole detail lines below the headings, the summary where it still fits.
QList<int> expectedDetailsPerPage(const TQuickRep& rep, int records)
{
    const double height = rep.printableHeight();
    const double header = bandHeight(rep, TQRBand::rbPageHeader) + bandHeight(rep, TQRBand::rbColumnHeader);
    const double title = bandHeight(rep, TQRBand::rbTitle);
    const double detail = bandHeight(rep, TQRBand::rbDetail);
    const double summary = bandHeight(rep, TQRBand::rbSummary);
    const int firstPage = int(std::floor((height - header - title) / detail + 1e-9));
    const int otherPages = int(std::floor((height - header) / detail + 1e-9));

    QList<int> pages{std::min(records, firstPage)};
    int left = records - pages[0];
    while (left > 0) {
        pages << std::min(left, otherPages);
        left -= pages.last();
    }
    const double used = (pages.size() == 1 ? header + title : header) + pages.last() * detail;
    if (used + summary > height + 1e-9) pages << 0;
    return pages;
}

QString detailLine(int i)
{
    return QStringLiteral("R%1 Wajib %2 %3").arg(i, 4, 10, QLatin1Char('0')).arg(i).arg(amount::display(QString::number(i * 37)));
}

// The summary's lines above the signature: the count and the total of `records` numbered
// taxpayers (1 to records, amounts 37 each step), or "…" while they are not known.
QStringList totalLines(int records, bool known = true)
{
    const qint64 sum = 37LL * records * (records + 1) / 2;
    return {QStringLiteral("Jumlah wajib pajak: %1").arg(known ? amount::countDisplay(records) : QStringLiteral("\u2026")),
            QStringLiteral("Total Jumlah Pajak: Rp %1").arg(known ? amount::countDisplay(sum) : QStringLiteral("\u2026"))};
}

QStringList expectedPage(int page, int pages, int firstRecord, int details, bool totalsKnown = true)
{
    QStringList lines{kPageHeader};
    if (page == 0) lines << kLetterhead;
    lines << kColumns;
    for (int i = 0; i < details; ++i) lines << detailLine(firstRecord + i);
    if (page == pages - 1) lines << totalLines(firstRecord + details - 1, totalsKnown) << kSummary;
    return lines;
}

void fill(const DataLocation& location, const QList<TaxpayerRow>& rows) { QVERIFY(insertTaxpayers(location.tableFile(kTable), rows)); }

// Chooses printing into a file in the print dialog, as a clerk does, whatever the machine's
// printer queues: with one, the dialog opens on the default queue and the file box is off.
void chooseFilePrinting(QPrintDialog* dialog)
{
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    QVERIFY(printers);
    const int file = printers->findText(QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"));
    QVERIFY2(file >= 0, qPrintable(QStringLiteral("no file printing among %1 entries").arg(printers->count())));
    printers->setCurrentIndex(file);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void init();

    void windowAsDesigned();
    void viewOfTheWindow();
    void openFailurePropagates();
    void keluarCloses();

    void pageDefinition();
    void bands_data();
    void bands();
    void textBoxes_data();
    void textBoxes();

    void paging_data();
    void paging();
    void columnsAligned();
    void columnHeaderFrame();

    void cetakPreviewsWhatIsStoredNow();
    void previewBeforeTheRowOrder();
    void cetakIntoAFile();
    void cetakIntoAFullDisk();
    void windowAndToolPrintAlike_data();
    void windowAndToolPrintAlike();

    void reportCommand_data();
    void reportCommand();
    void reportCommandKeepsFiles_data();
    void reportCommandKeepsFiles();
    void reportCommandBrokenOffLeavesNothing();

    void letterhead_data();
    void letterhead();
    void letterheadSetWhileShown();
    void letterheadCommand();
    void letterheadOnServer();
    void paper_data();
    void paper();
    void pageSetupIsForThisPrintingOnly();

    void totalsOnBothStores_data();
    void totalsOnBothStores();

    void designedPagesAsBefore();
    void wideNamesStretch();

private:
    std::unique_ptr<DataLocation> location_;
    QTemporaryDir out_;
};

void TestReport::init() { location_ = std::make_unique<DataLocation>(); }

void TestReport::windowAsDesigned()
{
    TForm11 form;
    QCOMPARE(form.objectName(), QStringLiteral("Form11"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Laporan Tambah Data Wajib Pajak"));
    QCOMPARE(form.ScrollBox->verticalScrollBar()->value(), 14);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.frameGeometry(), QRect(122, 124, 901, 480));
    QCOMPARE(form.ScrollBox->verticalScrollBar()->value(), 14);

    // Positions in the client area as the window opens, scrolled by 14 pixels.
    QWidget* client = form.ScrollBox->viewport();
    const struct {
        QWidget* widget;
        QRect place;
    } controls[] = {
        {form.QuickRep1, QRect(32, 58, 816, 1056)},
        {form.Button1, QRect(48, 18, 75, 25)},
        {form.Button2, QRect(152, 18, 75, 25)},
    };
    for (const auto& c : controls) QCOMPARE(QRect(c.widget->mapTo(client, QPoint(0, 0)), c.widget->size()), c.place);
    QCOMPARE(form.Button1->text(), QStringLiteral("Cetak"));
    QCOMPARE(form.Button2->text(), QStringLiteral("Keluar"));

    // Not rescaled: the design view draws the report font at 16 pixels, whatever the screen.
    QCOMPARE(fontForResolution(form.QuickRep1->font(), form.QuickRep1->designDpi()).pixelSize(), 16);

    // The whole page can be scrolled into view.
    form.ScrollBox->verticalScrollBar()->setValue(form.ScrollBox->verticalScrollBar()->maximum());
    QCOMPARE(form.QuickRep1->mapTo(client, QPoint(0, form.QuickRep1->height())).y(), client->height());
}

void TestReport::viewOfTheWindow()
{
    TForm11 form;
    QVERIFY(form.Table1->Active());
    QCOMPARE(form.Table1->DatabaseName(), QStringLiteral("ZR"));
    QCOMPARE(form.Table1->TableName(), kTable);
    QStringList fields;
    for (int i = 0; i < form.Table1->FieldCount(); ++i) fields << form.Table1->Fields(i)->FieldName();
    QCOMPARE(fields, (QStringList{QStringLiteral("NPWP"), QStringLiteral("Nama Wajib Pajak"), QStringLiteral("Jumlah Pajak")}));
    QCOMPARE(form.DataSource1->DataSet(), form.Table1);
    QCOMPARE(form.QuickRep1->DataSource(), form.DataSource1);
}

void TestReport::openFailurePropagates()
{
    location_ = std::make_unique<DataLocation>(DataLocation::NoTables);
    QVERIFY_THROWS_EXCEPTION(pajak::EDatabaseError, TForm11());
}

void TestReport::keluarCloses()
{
    TForm11 form;
    onModalNamed(QStringLiteral("Form11"), [](QWidget* w) { QTest::mouseClick(static_cast<TForm11*>(w)->Button2, Qt::LeftButton); });
    QCOMPARE(form.ShowModal(), int(mrCancel));
    QVERIFY(!form.isVisible());
}

void TestReport::pageDefinition()
{
    TForm11 form;
    const TQuickRep* rep = form.QuickRep1;
    const QPageLayout layout = rep->pageLayout();
    QCOMPARE(layout.pageSize().id(), QPageSize::Letter);
    QCOMPARE(layout.orientation(), QPageLayout::Portrait);
    QCOMPARE(layout.margins(QPageLayout::Millimeter), QMarginsF(25.4, 25.4, 25.4, 25.4));
    QCOMPARE(rep->printableWidth(), 165.1);
    QCOMPARE(rep->Zoom(), 100);
    QVERIFY(rep->PrintIfEmpty());
    QCOMPARE(rep->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(rep->font().pointSize(), 12);
    QVERIFY(!rep->font().bold());
}

void TestReport::bands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("framed");
    QTest::newRow("page header") << "PageHeaderBand1" << int(TQRBand::rbPageHeader) << 10.58 << false;
    QTest::newRow("title") << "TitleBand1" << int(TQRBand::rbTitle) << 44.71 << false;
    QTest::newRow("column header") << "ColumnHeaderBand1" << int(TQRBand::rbColumnHeader) << 12.70 << true;
    QTest::newRow("detail") << "DetailBand1" << int(TQRBand::rbDetail) << 10.58 << false;
    QTest::newRow("summary") << "SummaryBand1" << int(TQRBand::rbSummary) << 55.12 << false;
}

void TestReport::bands()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(double, height);
    QFETCH(bool, framed);
    TForm11 form;
    // One band of each kind, in printing order.
    QCOMPARE(form.QuickRep1->bands().size(), 5);
    QCOMPARE(form.QuickRep1->bands().at(type)->objectName(), name);
    const TQRBand* band = form.QuickRep1->bands().at(type);
    QCOMPARE(band->Height(), height);
    QCOMPARE(band->bandWidth(), 165.1);
    QCOMPARE(band->Color(), QColor(Qt::white));
    QCOMPARE(band->FrameTop() && band->FrameBottom() && band->FrameLeft() && band->FrameRight(), framed);
    QCOMPARE(band->hasFrame(), framed);
    if (framed) {
        QCOMPARE(band->FrameColor(), QColor(Qt::black));
        QCOMPARE(band->FrameWidth(), 2);
    }
}

void TestReport::textBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");   // as printed with one taxpayer R0001, Wajib 1, 37
    QTest::addColumn<double>("bandTop"); // mm from the top margin on the first page
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("pixels"); // at 96 per inch
    QTest::addColumn<bool>("bold");

    const int l = Qt::AlignLeft, c = Qt::AlignHCenter, r = Qt::AlignRight;
    const double summaryTop = kDetailTop + 10.58;
    QTest::newRow("QRLabel1") << "QRLabel1" << kPageHeader << 0.0 << 6.35 << 2.12 << l << 16 << false;
    // The letterhead lines: boxes across the whole band, each line centred on the page.
    QTest::newRow("QRLabel2") << "QRLabel2" << kLetterhead[0] << kTitleTop << 0.0 << 2.12 << c << 21 << true;
    QTest::newRow("QRLabel3") << "QRLabel3" << kLetterhead[1] << kTitleTop << 0.0 << 8.47 << c << 19 << true;
    QTest::newRow("QRLabel4") << "QRLabel4" << kLetterhead[2] << kTitleTop << 0.0 << 14.82 << c << 19 << true;
    QTest::newRow("QRLabel5") << "QRLabel5" << kLetterhead[3] << kTitleTop << 0.0 << 21.17 << c << 19 << true;
    QTest::newRow("QRLabel6") << "QRLabel6"
                              << "NPWP" << kColumnHeaderTop << 29.63 << 4.23 << l << 16 << true;
    QTest::newRow("QRLabel7") << "QRLabel7"
                              << "Nama Wajib Pajak" << kColumnHeaderTop << 65.62 << 4.23 << l << 16 << true;
    QTest::newRow("QRLabel8") << "QRLabel8"
                              << "Jumlah Pajak" << kColumnHeaderTop << 116.42 << 4.23 << l << 16 << true;
    QTest::newRow("QRDBText1") << "QRDBText1"
                               << "R0001" << kDetailTop << 29.63 << 2.12 << l << 16 << false;
    QTest::newRow("QRDBText2") << "QRDBText2"
                               << "Wajib 1" << kDetailTop << 65.62 << 2.12 << l << 16 << false;
    QTest::newRow("QRDBText3") << "QRDBText3"
                               << "37" << kDetailTop << 118.00 << 2.12 << r << 16 << false;
    QTest::newRow("QRTotal1") << "QRTotal1"
                              << "Jumlah wajib pajak: 1" << summaryTop << 6.35 << 4.23 << l << 16 << false;
    QTest::newRow("QRTotal2") << "QRTotal2"
                              << "Total Jumlah Pajak: Rp 37" << summaryTop << 6.35 << 10.58 << l << 16 << false;
    QTest::newRow("QRLabel9") << "QRLabel9" << kSummary[0] << summaryTop << 135.47 << 25.40 << c << 16 << false;
    QTest::newRow("QRLabel10") << "QRLabel10" << kSummary[1] << summaryTop << 137.58 << 44.45 << c << 16 << false;
}

void TestReport::textBoxes()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(double, bandTop);
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(int, alignment);
    QFETCH(int, pixels);
    QFETCH(bool, bold);

    fill(*location_, numberedTaxpayers(1));
    TForm11 form;
    auto* box = form.QuickRep1->findChild<TQRCustomLabel*>(name);
    QVERIFY(box);
    QCOMPARE(box->Left(), left);
    QCOMPARE(box->Top(), top);
    QCOMPARE(int(box->Alignment()), alignment);
    QCOMPARE(box->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(fontForResolution(box->font(), 96).pixelSize(), pixels);
    QCOMPARE(box->font().bold(), bold);
    QVERIFY(!box->Transparent());
    // Sized to its text, except the amount, in a box of its own width, the name, in its
    // column, and the letterhead lines, across the band on one line each.
    const bool letterhead = bandTop == kTitleTop;
    const bool nameBox = name == QLatin1String("QRDBText2");
    QCOMPARE(box->WordWrap(), !letterhead);
    QCOMPARE(box->AutoSize(), name != QLatin1String("QRDBText3") && !nameBox && !letterhead);
    if (!box->AutoSize()) QCOMPARE(box->Width(), letterhead ? 165.1 : nameBox ? 50.0 : 21.43);
    // The signature block: the name centred under its heading.
    const bool signature = name == QLatin1String("QRLabel9") || name == QLatin1String("QRLabel10");
    QCOMPARE(box->CentreGroup(), signature ? QStringLiteral("sign") : QString());

    // On paper: the box's top-left corner at its place; the amount's right edge at the box's.
    const QString pdf = out_.filePath(name + QStringLiteral(".pdf"));
    form.QuickRep1->renderToPdf(pdf);
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    const PdfLine line = findLine(pages[0], text);
    QVERIFY2(!line.box.isNull(), qPrintable(text));
    QVERIFY2(qAbs(line.box.top() - mmToPt(kMargin + bandTop + top)) < 0.3, qPrintable(QString::number(line.box.top())));
    if (alignment == Qt::AlignRight)
        QVERIFY(qAbs(line.box.right() - mmToPt(kMargin + left + box->Width())) < 0.3);
    else if (letterhead)
        QVERIFY2(qAbs(line.box.center().x() - mmToPt(215.9 / 2)) < 0.3, qPrintable(QString::number(line.box.center().x())));
    else if (!signature)
        QVERIFY(qAbs(line.box.left() - mmToPt(kMargin + left)) < 0.3);
    if (signature) {
        const PdfLine heading = findLine(pages[0], kSummary[0]);
        QVERIFY(qAbs(line.box.center().x() - heading.box.center().x()) < 0.3);
        QVERIFY(line.box.right() <= mmToPt(215.9 - kMargin) + 0.3);
    }
}

void TestReport::paging_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    // The first page holds 15 detail lines, the others 19; the summary needs the room of 5.2
    // detail lines.
    QTest::newRow("empty") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("summary fits on the first page") << 9 << 1;
    QTest::newRow("summary moves to page two") << 10 << 2;
    QTest::newRow("first page full") << 15 << 2;
    QTest::newRow("second page begun") << 16 << 2;
    QTest::newRow("summary fits on page two") << 29 << 2;
    QTest::newRow("summary moves to page three") << 30 << 3;
    QTest::newRow("second page full") << 34 << 3;
    QTest::newRow("third page begun") << 35 << 3;
    QTest::newRow("many") << 300 << 17;
}

void TestReport::paging()
{
    QFETCH(int, records);
    QFETCH(int, pages);
    fill(*location_, numberedTaxpayers(records));
    TForm11 form;
    const QList<int> details = expectedDetailsPerPage(*form.QuickRep1, records);
    QCOMPARE(details.size(), pages);

    const QString pdf = out_.filePath(QStringLiteral("paging.pdf"));
    const RenderResult result = form.QuickRep1->renderToPdf(pdf);
    QCOMPARE(result.pages, pages);
    QCOMPARE(result.records, records);

    // Band order on every page: page header, (title once), column header, the detail lines
    // in key order, (the summary once, at the end).
    const QList<QStringList> text = pdfPages(pdf);
    QCOMPARE(text.size(), pages);
    int next = 1;
    for (int p = 0; p < pages; ++p) {
        QCOMPARE(text[p], expectedPage(p, pages, next, details[p]));
        next += details[p];
    }
}

void TestReport::columnsAligned()
{
    // Amounts of every width, and NPWPs of every width up to the national 16 digits, on two
    // pages.
    QList<TaxpayerRow> rows;
    const QStringList amounts{"7", "1234567", "88", "0", "4040", "abc", "999999", "12"};
    for (int i = 0; i < 24; ++i)
        rows << TaxpayerRow{QStringLiteral("%1").arg(i + 1, i % 16 + 1, 10, QLatin1Char('9')),
                            QStringLiteral("N%1").arg(QString(i % 10, QLatin1Char('x'))), amounts[i % amounts.size()]};
    fill(*location_, rows);
    QStringList shown; // amounts of digits with their thousands dots, others as stored
    for (const QString& a : amounts) shown << amount::display(a);
    QVERIFY(shown.contains(QStringLiteral("1.234.567")) && shown.contains(QStringLiteral("abc")));
    TForm11 form;
    const QString pdf = out_.filePath(QStringLiteral("columns.pdf"));
    form.QuickRep1->renderToPdf(pdf);
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 2);

    const double npwpLeft = mmToPt(kMargin + 29.63), namaLeft = mmToPt(kMargin + 65.62);
    const double amountRight = mmToPt(kMargin + 118.00 + 21.43);
    int seen = 0, headings = 0, fullWidth = 0;
    for (const auto& page : pages) {
        for (const PdfWord& w : page) {
            if (w.text == QLatin1String("NPWP")) {
                ++headings;
                continue;
            }
            // An NPWP stands at its column's left edge; a 16-digit one further left, so that
            // every NPWP keeps a clear gap (4 mm) to the names.
            const bool sixteen = w.text.size() == 16 && w.box.left() < npwpLeft - 0.3 && w.box.left() > npwpLeft - mmToPt(3);
            if (qAbs(w.box.left() - npwpLeft) < 0.3 || sixteen) {
                // A detail line: its three boxes share their top edge, and the NPWP, whole,
                // ends before the name begins.
                ++seen;
                fullWidth += w.text.size() == 16;
                QVERIFY2(w.box.right() <= namaLeft - mmToPt(4.0) + 0.3, qPrintable(w.text));
                bool nama = false, amount = false;
                for (const PdfWord& o : page) {
                    if (qAbs(o.box.top() - w.box.top()) > 0.3) continue;
                    nama |= qAbs(o.box.left() - namaLeft) < 0.3 && o.text.startsWith(QLatin1Char('N'));
                    amount |= qAbs(o.box.right() - amountRight) < 0.3 && shown.contains(o.text);
                }
                QVERIFY2(nama && amount, qPrintable(w.text));
            }
        }
    }
    QCOMPARE(seen, 24);
    QCOMPARE(fullWidth, 1);
    QCOMPARE(headings, 2);
}

void TestReport::columnHeaderFrame()
{
    TForm11 form;
    const QString pdf = out_.filePath(QStringLiteral("frame.pdf"));
    form.QuickRep1->renderToPdf(pdf);
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                         pdf, out_.filePath(QStringLiteral("frame"))});
    QVERIFY(p.waitForFinished(30000));
    QImage page(out_.filePath(QStringLiteral("frame.png")));
    QCOMPARE(page.size(), QSize(816, 1056));

    // The band spans 96..720 across and 305..353 down; its frame lies inside, 2 pixels wide.
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 100; };
    auto white = [&](int x, int y) { return qGray(page.pixel(x, y)) > 245; };
    for (int x : {100, 400, 715}) {
        QVERIFY2(dark(x, 306), qPrintable(QString::number(x)));
        QVERIFY2(dark(x, 352), qPrintable(QString::number(x)));
        QVERIFY(white(x, 303));
        QVERIFY(white(x, 310));
        QVERIFY(white(x, 355));
    }
    for (int y : {310, 330, 348}) {
        QVERIFY(dark(97, y));
        QVERIFY(dark(719, y));
        QVERIFY(white(94, y));
        QVERIFY(white(101, y));
        QVERIFY(white(716, y));
        QVERIFY(white(722, y));
    }
}

void TestReport::cetakPreviewsWhatIsStoredNow()
{
    TForm11 form;
    // Stored after the window opened its view.
    fill(*location_, numberedTaxpayers(16));
    const int expected = int(expectedDetailsPerPage(*form.QuickRep1, 16).size());
    QCOMPARE(expected, 2);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    int pages = -1;
    QString title;
    onModalNamed(QStringLiteral("PrintPreview"), [&](QWidget* w) {
        title = w->windowTitle();
        if (auto* preview = w->findChild<TPreviewWidget*>()) {
            // The count may follow the first page, once the view's row order is read.
            QTRY_VERIFY(!preview->counting());
            pages = preview->pageCount();
        }
        static_cast<QDialog*>(w)->reject();
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(pages, expected);
    QCOMPARE(title, form.windowTitle());
    QVERIFY(form.isVisible());
}

// Printed from the preview into a file: a table file of the data location is refused before
// the print dialog touches it (the dialog opens the file it is given, and closing that drops
// the locks the views hold on it), a cancelled printing leaves the earlier file of the name
// as it was, and a finished one replaces it whole.
void TestReport::cetakIntoAFile()
{
    // Enough records for the rendering to outlast the second after which its progress shows;
    // more are added below where a fast machine renders them sooner.
    const int kRecords = 60000;
    int records = kRecords;
    fill(*location_, numberedTaxpayers(kRecords));
    TForm11 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString table = location_->tableFile(kTable);
    QFile original(table);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray tableBytes = original.readAll();
    original.close();
    const QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("laporan.pdf"));
    const auto writeEarlier = [&] {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        earlier.write("earlier report");
    };
    const auto readTarget = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    // Prints into `file` through the preview's print dialog; with `cancel` its progress is
    // cancelled as soon as the rendering runs; with `from` and `to`, those pages only. Returns the texts of the error boxes shown, and whether the
    // print dialog was still open after them.
    bool cancelled = false; // the progress dialog showed and was cancelled
    const auto cetak = [&](const QString& file, bool cancel, int from = 0, int to = 0) {
        QStringList errors;
        QTimer canceller;
        canceller.setInterval(5);
        cancelled = false;
        QObject::connect(&canceller, &QTimer::timeout, &form, [&] {
            if (auto* progress = form.findChild<QProgressDialog*>()) {
                progress->cancel();
                canceller.stop();
                cancelled = true;
            }
        });
        if (cancel) canceller.start();
        bool dialogStayed = false;
        onModalNamed(QStringLiteral("PrintPreview"), [&](QWidget* preview) {
            onModal(
                [&](QWidget* w) {
                    auto* dialog = qobject_cast<QPrintDialog*>(w);
                    QVERIFY(dialog);
                    chooseFilePrinting(dialog);
                    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
                    QVERIFY(edit && edit->isEnabled());
                    edit->setText(file);
                    if (from > 0) {
                        dialog->findChild<QAbstractButton*>(QStringLiteral("printRange"))->setChecked(true);
                        dialog->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(from);
                        dialog->findChild<QSpinBox*>(QStringLiteral("to"))->setValue(to);
                    }
                    auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
                    // The boxes above the print dialog, one after another: the error boxes, the
                    // question whether to replace the earlier file (yes).
                    std::function<void(QWidget*)> handle = [&](QWidget* box) {
                        if (auto* message = qobject_cast<QMessageBox*>(box)) {
                            if (message->icon() == QMessageBox::Question) {
                                onModal(handle, 10000, [dialog, box](QWidget* m) { return m != dialog && m != box; });
                                message->done(QMessageBox::Yes);
                                return;
                            }
                            errors << message->text();
                            message->done(QMessageBox::Ok);
                        }
                    };
                    onModal(handle, 10000, [dialog](QWidget* m) { return m != dialog; });
                    QTest::mouseClick(ok, Qt::LeftButton);
                    dialogStayed = dialog->isVisible();
                    if (dialogStayed) dialog->reject();
                },
                5000, [preview](QWidget* m) { return m != preview; });
            preview->findChild<QAction*>(QStringLiteral("printAction"))->trigger();
            if (preview->isVisible()) static_cast<QDialog*>(preview)->reject();
        });
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        return std::make_pair(errors, dialogStayed);
    };

    // Into the data location: refused, the table file as it was, the views still in use.
    auto [errors, stayed] = cetak(table, false);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("inside the data location of alias ZR")), qPrintable(errors.first()));
    QVERIFY(stayed);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), tableBytes);
    original.close();
    QCOMPARE(form.Table1->RecordCount(), kRecords);

    // Through a link to the table file, as the report command refuses it: the same.
    const QString link = out.filePath(QStringLiteral("tautan.pdf"));
    QVERIFY(QFile::link(table, link));
    std::tie(errors, stayed) = cetak(link, false);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("inside the data location of alias ZR")), qPrintable(errors.first()));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), tableBytes);
    original.close();
    QVERIFY(QFile::remove(link));

    // Cancelled on its progress dialog: the earlier file stays, and nothing is left beside it.
    // The dialog shows once the rendering seems to take more than a second; where the whole
    // report was printed before it could, it is tried again with twice the records.
    for (int attempt = 0;; ++attempt) {
        writeEarlier();
        std::tie(errors, stayed) = cetak(target, true);
        QCOMPARE(errors, QStringList());
        if (cancelled) break;
        QVERIFY2(attempt < 3, "the rendering never took long enough for its progress dialog to show");
        QList<TaxpayerRow> more;
        for (int i = records + 1; i <= 2 * records; ++i)
            more << TaxpayerRow{QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Wajib %1").arg(i),
                                QString::number(i * 37)};
        fill(*location_, more);
        records *= 2;
    }
    QCOMPARE(readTarget(), QByteArray("earlier report"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("laporan.pdf")});

    // Printed through: the whole report in its place.
    std::tie(errors, stayed) = cetak(target, false);
    QCOMPARE(errors, QStringList());
    const QList<QStringList> all = pdfPages(target);
    QCOMPARE(all.size(), int(expectedDetailsPerPage(*form.QuickRep1, records).size()));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("laporan.pdf")});

    // The pages chosen in the dialog, and only those.
    std::tie(errors, stayed) = cetak(target, false, 2, 3);
    QCOMPARE(errors, QStringList());
    QCOMPARE(pdfPages(target), all.mid(1, 2));
}

void TestReport::previewBeforeTheRowOrder()
{
    // The view's first page is read by key: it shows before the view's row order is read,
    // and the page count follows when it is.
    const int records = 200;
    fill(*location_, numberedTaxpayers(records));
    TForm11 form;
    const QList<int> details = expectedDetailsPerPage(*form.QuickRep1, records);
    QVERIFY(details.size() >= 3);
    TableRowSource source(form.Table1);
    TPreviewWidget preview(*form.QuickRep1, source);
    QVERIFY(preview.counting());
    QCOMPARE(preview.pageCount(), 1);
    const QString pdf = out_.filePath(QStringLiteral("preview.pdf"));
    auto pageText = [&](int page) {
        {
            QPdfWriter writer(pdf);
            writer.setPageLayout(QPageLayout(form.QuickRep1->pageLayout().pageSize(), QPageLayout::Portrait, QMarginsF()));
            QPainter painter(&writer);
            preview.drawPage(painter, page, QRectF(0, 0, writer.width(), writer.height()));
        }
        const QList<QStringList> pages = pdfPages(pdf);
        return pages.size() == 1 ? pages.first() : QStringList{QStringLiteral("<%1 pages>").arg(pages.size())};
    };
    QCOMPARE(pageText(0), expectedPage(0, int(details.size()), 1, details[0]));
    // Drawing it did not wait for the order: it is still being read.
    QCOMPARE(form.Table1->KnownRecordCount(), -1);
    QVERIFY(preview.counting());

    QSignalSpy counted(&preview, &TPreviewWidget::pageCountChanged);
    QTRY_VERIFY(!preview.counting());
    QCOMPARE(counted.size(), 1);
    QCOMPARE(preview.pageCount(), int(details.size()));
    QCOMPARE(pageText(0), expectedPage(0, int(details.size()), 1, details[0]));
    QCOMPARE(pageText(1), expectedPage(1, int(details.size()), 1 + details[0], details[1]));
}

void TestReport::reportCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("aliasDefined");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("pages"); // of the PDF written, -1 when none is expected
    // The desktop the command is started on: empty for the tests' own; otherwise DISPLAY,
    // with no platform chosen, as from a shell.
    QTest::addColumn<QString>("display");
    QTest::newRow("renders") << QStringList{"report", "OUT/r.pdf"} << true << 0 << 2 << QString();
    QTest::newRow("no file") << QStringList{"report"} << true << 2 << -1 << QString();
    QTest::newRow("two files") << QStringList{"report", "OUT/a.pdf", "OUT/b.pdf"} << true << 2 << -1 << QString();
    QTest::newRow("cannot write") << QStringList{"report", "OUT/missing/r.pdf"} << true << 1 << -1 << QString();
    QTest::newRow("no data location") << QStringList{"report", "OUT/r.pdf"} << false << 1 << -1 << QString();
    // A DISPLAY left over from a desktop that has gone (a cron job, an ssh session whose
    // forwarding ended): the report needs no screen, and is written all the same.
    QTest::newRow("display gone") << QStringList{"report", "OUT/r.pdf"} << true << 0 << 2 << QStringLiteral(":9999");
}

void TestReport::reportCommand()
{
    QFETCH(QStringList, args);
    QFETCH(bool, aliasDefined);
    QFETCH(int, exitCode);
    QFETCH(int, pages);
    QFETCH(QString, display);
    fill(*location_, numberedTaxpayers(20));
    if (!aliasDefined) QVERIFY(aliases::remove(QStringLiteral("ZR")));
    QTemporaryDir dir;
    args.replaceInStrings(QStringLiteral("OUT"), dir.path());

    QProcess tool;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("DISPLAY"), display);
        tool.setProcessEnvironment(env);
    }
    tool.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), args);
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    if (exitCode == 0) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(pdfPages(args[1]).size(), pages);
        QCOMPARE(pdfPages(args[1]).first().first(), kPageHeader);
    } else {
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY(err.startsWith(QStringLiteral("pajak-data: ")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("r.pdf"))));
    }
}

namespace {

QByteArray contents(const QString& file)
{
    if (!QFileInfo::exists(file)) return "<missing>";
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Zeroes the first leaf page of the taxpayers' table: the records stored first, which the
// key order reads last, can no longer be read.
bool damageLastReadRecords(const QString& tableFile)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(tableFile.toUtf8().constData(), &db) != SQLITE_OK) return false;
    sqlite3_stmt* st = nullptr;
    qint64 page = -1, size = 0;
    if (sqlite3_prepare_v2(db, "SELECT min(pageno), max(pgsize) FROM dbstat WHERE name = 'tWajibPajak' AND pagetype = 'leaf'", -1, &st, nullptr)
            == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW) {
        page = sqlite3_column_int64(st, 0);
        size = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile f(tableFile);
    if (page < 2 || size <= 0 || !f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * size)) return false;
    return f.write(QByteArray(int(size), '\0')) == size;
}

} // namespace

void TestReport::reportCommandKeepsFiles_data()
{
    QTest::addColumn<QString>("target"); // OUT: a scratch directory; DATA: the data location
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("cause"); // in the one line on standard error
    QTest::newRow("over its own report") << "OUT/r.pdf"
                                         << "" << 0 << "";
    QTest::newRow("a table file") << "DATA/tWajibPajak.db"
                                  << "" << 1 << "data location";
    QTest::newRow("a new file in the data location") << "DATA/r.pdf"
                                                     << "" << 1 << "data location";
    QTest::newRow("through a link into the data location") << "OUT/link.pdf"
                                                           << "link" << 1 << "data location";
    QTest::newRow("a file it did not write") << "OUT/notes.pdf"
                                             << "foreign" << 1 << "not a report";
    QTest::newRow("/dev/full") << "/dev/full"
                               << "" << 1 << "not a regular file";
    QTest::newRow("disk full part-way") << "OUT/r.pdf"
                                        << "size limit" << 1 << "File too large";
    QTest::newRow("table fails part-way") << "OUT/r.pdf"
                                          << "damaged" << 1 << "malformed";
}

void TestReport::reportCommandKeepsFiles()
{
    QFETCH(QString, target);
    QFETCH(QString, trouble);
    QFETCH(int, exitCode);
    QFETCH(QString, cause);
    fill(*location_, numberedTaxpayers(3000));
    QTemporaryDir dir;
    auto run = [&](const QString& file, bool limited) {
        // Limited: a file system with room for 64 KiB more, writes beyond fail as on a full disk.
        const runtool::Run r = runtool::tool({QStringLiteral("report"), file}, {}, false, limited ? 64 * 1024 : 0);
        return std::make_pair(r.code, r.err);
    };

    // An earlier report, as the office keeps them.
    const QString earlier = dir.filePath(QStringLiteral("r.pdf"));
    QCOMPARE(run(earlier, false).first, 0);
    QCOMPARE(QFileInfo(earlier).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
    QVERIFY(QFileInfo(earlier).size() > 64 * 1024);
    const QString file = QString(target).replace(QStringLiteral("OUT"), dir.path()).replace(QStringLiteral("DATA"), location_->dataDir());
    if (trouble == QLatin1String("link")) QVERIFY(QFile::link(location_->tableFile(kTable), file));
    if (trouble == QLatin1String("foreign")) {
        QFile notes(file);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("%PDF-1.4 made by another program\n");
    }
    if (trouble == QLatin1String("damaged")) QVERIFY(damageLastReadRecords(location_->tableFile(kTable)));
    // (/dev/full reads as endless zeros.)
    const QByteArray before = QFileInfo(file).isFile() || !QFileInfo::exists(file) ? contents(file) : QByteArray(),
                     table = contents(location_->tableFile(kTable));
    const QByteArray earlierBefore = contents(earlier);

    const auto [code, err] = run(file, trouble == QLatin1String("size limit"));
    QCOMPARE(code, exitCode);
    if (exitCode == 0) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(pdfPages(file).size(), int(expectedDetailsPerPage(*TForm11().QuickRep1, 3000).size()));
        QCOMPARE(int(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
    } else {
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        QVERIFY2(err.startsWith(QStringLiteral("pajak-data: report: ")) && err.contains(cause), qPrintable(err));
        if (trouble == QLatin1String("size limit"))
            QCOMPARE(err, QStringLiteral("pajak-data: report: cannot write %1: File too large\n").arg(file));
        if (file != QLatin1String("/dev/full")) QCOMPARE(contents(file), before);
        QCOMPARE(contents(earlier), earlierBefore);
        if (trouble != QLatin1String("damaged")) QCOMPARE(contents(location_->tableFile(kTable)), table);
    }
    // Nothing left beside the target, nor in the data location.
    for (const QString& d : {dir.path(), location_->dataDir()})
        for (const QString& name : QDir(d).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
}

namespace {

// Every file of `dir` with its bytes.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) files.insert(name, contents(QDir(dir).filePath(name)));
    return files;
}

std::pair<int, QStringList> runTool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), args);
    tool.waitForFinished(60000);
    const QString output = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    return {tool.exitCode(), output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

} // namespace

// An administrator presses Ctrl-C while a long report is being written: the command ends as
// interrupted, no hidden part of the file stays beside the target, and an earlier report
// there is kept as it was.
void TestReport::reportCommandBrokenOffLeavesNothing()
{
    fill(*location_, numberedTaxpayers(60000));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    QCOMPARE(runtool::tool({QStringLiteral("report"), file}).code, 0);
    const QByteArray earlier = contents(file);
    const auto parts = [&] { return QDir(dir.path()).entryList({QStringLiteral(".r.pdf.*")}, QDir::Files | QDir::Hidden); };

    QProcess p;
    // As from a terminal: Ctrl-C not ignored, whatever this test inherited.
    p.setChildProcessModifier([] { std::signal(SIGINT, SIG_DFL); });
    p.start(QStringLiteral(PAJAK_BIN_DIR "/pajak-data"), {QStringLiteral("report"), file});
    QVERIFY(p.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    // Broken off once pages are being written.
    const auto writing = [&] {
        const QStringList now = parts();
        return !now.isEmpty() && QFileInfo(QDir(dir.path()).filePath(now.first())).size() > 0;
    };
    while (!writing() && p.state() == QProcess::Running && clock.elapsed() < 60000) QThread::msleep(2);
    QVERIFY2(writing(), "the report was not being written");
    QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(parts(), QStringList());
    QCOMPARE(contents(file), earlier);
}

void TestReport::letterhead_data()
{
    QTest::addColumn<QStringList>("settings"); // line1 line2 line3 line4 head; null: not set
    QTest::newRow("as designed") << QStringList{QString(), QString(), QString(), QString(), QString()};
    QTest::newRow("the office's own") << QStringList{QStringLiteral("KEMENTERIAN KEUANGAN"), QStringLiteral("DJP"),
                                                     // Wider than the band: still centred on the page, on one line.
                                                     QStringLiteral("KANTOR WILAYAH DIREKTORAT JENDERAL PAJAK JAKARTA SELATAN DAN SEKITARNYA"),
                                                     QString(), QStringLiteral("Drs. Bambang Wicaksono Hadiprawiro, M.Si.")};
    QTest::newRow("letters beyond ASCII") << QStringList{QStringLiteral("KANTOR PELAYANAN PAJAK MADYA"), QString(), QString(),
                                                         QStringLiteral("Jl. Gatot Subroto Kav. 40–42"),
                                                         QStringLiteral("Ir. Siti Nurhaliza Çelik")};
}

void TestReport::letterhead()
{
    QFETCH(QStringList, settings);
    fill(*location_, numberedTaxpayers(3));
    const QStringList keys{"line1", "line2", "line3", "line4", "head"};
    QMap<QString, QString> stored;
    for (int i = 0; i < keys.size(); ++i)
        if (!settings[i].isNull()) stored.insert(keys[i], settings[i]);
    if (!stored.isEmpty()) settings::write(QStringLiteral("ZR"), stored);
    QStringList expected = kLetterhead;
    expected << kSummary[1];
    for (int i = 0; i < keys.size(); ++i)
        if (!settings[i].isNull()) expected[i] = settings[i];

    // The design view shows the texts the report prints.
    TForm11 form;
    const QStringList boxes{"QRLabel2", "QRLabel3", "QRLabel4", "QRLabel5", "QRLabel10"};
    for (int i = 0; i < boxes.size(); ++i) QCOMPARE(form.QuickRep1->findChild<TQRLabel*>(boxes[i])->Caption(), expected[i]);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QString pdf = out_.filePath(QStringLiteral("letterhead.pdf"));
    form.QuickRep1->renderToPdf(pdf);
    const auto pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    for (int i = 0; i < 4; ++i) {
        const PdfLine line = findLine(pages[0], expected[i]);
        QVERIFY2(!line.box.isNull(), qPrintable(expected[i]));
        QVERIFY2(qAbs(line.box.center().x() - mmToPt(215.9 / 2)) < 0.5, qPrintable(expected[i]));
        // One wider than the band is narrowed to it.
        QVERIFY2(line.box.left() >= mmToPt(kMargin) - 0.5 && line.box.right() <= mmToPt(215.9 - kMargin) + 0.5, qPrintable(expected[i]));
    }
    const PdfLine heading = findLine(pages[0], kSummary[0]);
    const PdfLine head = findLine(pages[0], expected[4]);
    QVERIFY2(!head.box.isNull(), qPrintable(expected[4]));
    QVERIFY(qAbs(head.box.center().x() - heading.box.center().x()) < 0.5);
    QVERIFY(head.box.right() <= mmToPt(215.9 - kMargin) + 0.3);
    QVERIFY(head.box.left() >= mmToPt(kMargin) - 0.3);
}

// "Cetak" prints under the letterhead as it is set now: set by the tool while the window is
// open, the design view shows it too, every band and box still there to be seen.
void TestReport::letterheadSetWhileShown()
{
    fill(*location_, numberedTaxpayers(3));
    TForm11 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const int scrolled = form.ScrollBox->verticalScrollBar()->value();
    settings::write(QStringLiteral("ZR"), {{QStringLiteral("line2"), QStringLiteral("KPP MADYA DUA")}});
    form.applyLetterhead();
    QCOMPARE(form.QuickRep1->findChild<TQRLabel*>(QStringLiteral("QRLabel3"))->Caption(), QStringLiteral("KPP MADYA DUA"));
    QCOMPARE(form.QuickRep1->findChild<TQRLabel*>(QStringLiteral("QRLabel2"))->Caption(), kLetterhead[0]);
    const QList<QWidget*> shown = form.QuickRep1->findChildren<QWidget*>();
    QVERIFY(shown.size() > 10);
    for (const QWidget* w : shown) QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    QCOMPARE(form.ScrollBox->verticalScrollBar()->value(), scrolled);
}

void TestReport::letterheadCommand()
{
    const QString data = location_->dataDir();
    const QMap<QString, QByteArray> before = snapshot(data);
    auto [code, lines] = runTool({"letterhead", "show"});
    QCOMPARE(code, 0);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("line1\tdefault\t") + kLetterhead[0]);
    QCOMPARE(lines[4], QStringLiteral("head\tdefault\t") + kSummary[1]);
    QCOMPARE(lines[5], QStringLiteral("paper\tdefault\tLetter"));
    // Showing writes nothing, not even an empty settings file.
    QCOMPARE(snapshot(data), before);

    QCOMPARE(runTool({"letterhead", "set", "line2", "KPP MADYA DUA"}).first, 0);
    QVERIFY(QFileInfo(QDir(data).filePath(settings::fileName())).permissions()
            == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    const QMap<QString, QByteArray> afterSet = snapshot(data);

    // Refused texts and keys: exit 2, one line, nothing stored.
    const QStringList refused[] = {
        {"letterhead", "set", "line1", "A\nB"},
        {"letterhead", "set", "line1", QStringLiteral("KPP \u202EPRATAMA")},
        {"letterhead", "set", "line1", QString(201, QLatin1Char('A'))},
        {"letterhead", "set", "line9", "x"},
        {"letterhead", "set", "paper", "B5"},
        {"letterhead", "set", "paper", "A4 "},
        {"letterhead", "set", "line1"},
        {"letterhead", "unset", "LINE1"},
        {"letterhead"},
    };
    for (const QStringList& args : refused) {
        const auto [c, out] = runTool(args);
        QCOMPARE(c, 2);
        QCOMPARE(out.size(), 1);
        QVERIFY(out[0].startsWith(QStringLiteral("pajak-data: letterhead: ")));
    }
    QCOMPARE(snapshot(data), afterSet);

    std::tie(code, lines) = runTool({"letterhead", "show"});
    QCOMPARE(lines[1], QStringLiteral("line2\tset\tKPP MADYA DUA"));
    QCOMPARE(settings::read(QStringLiteral("ZR")), (QMap<QString, QString>{{"line2", "KPP MADYA DUA"}}));
    // Every desk prints it: the report command too.
    const QString pdf = out_.filePath(QStringLiteral("lh.pdf"));
    QCOMPARE(runTool({"report", pdf}).first, 0);
    QVERIFY(pdfPages(pdf).first().contains(QStringLiteral("KPP MADYA DUA")));

    QCOMPARE(runTool({"letterhead", "unset", "line2"}).first, 0);
    std::tie(code, lines) = runTool({"letterhead", "show"});
    QCOMPARE(lines[1], QStringLiteral("line2\tdefault\t") + kLetterhead[1]);

    // A stored text no setting may hold (written by another program) is an error, not printed.
    {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QDir(data).filePath(settings::fileName()).toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "INSERT INTO tSetting VALUES ('line1', 'A' || char(10) || 'B')", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::tie(code, lines) = runTool({"letterhead", "show"});
    QCOMPARE(code, 1);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].contains(QStringLiteral("control character")));
    // The report is not printed under a letterhead other than the office's.
    const QByteArray earlier = contents(pdf);
    std::tie(code, lines) = runTool({"report", pdf});
    QCOMPARE(code, 1);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].contains(QStringLiteral("control character")));
    QCOMPARE(contents(pdf), earlier);
    // The window still opens, with the designed texts; printing from it raises the error.
    TForm11 form;
    QCOMPARE(form.QuickRep1->findChild<TQRLabel*>(QStringLiteral("QRLabel2"))->Caption(), kLetterhead[0]);
    QVERIFY_THROWS_EXCEPTION(EDBEngineError, form.applyLetterhead());
}

// On a server location the letterhead is the server's: set at one desk, it is what the
// report command and the report window print; showing it creates nothing, and no settings
// file appears on the desk.
void TestReport::letterheadOnServer()
{
    static PgCluster cluster;
    QVERIFY2(cluster.ok(), qPrintable(cluster.error()));
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("share"))));
    QVERIFY(cluster.psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE letterhead")));
    const auto sql = [&](const QString& text) {
        QString out;
        cluster.psql(QStringLiteral("letterhead"), text, &out);
        return out;
    };
    auto [code, lines] = runTool({"init", cluster.uri(QStringLiteral("pajak"), QStringLiteral("letterhead"))});
    QCOMPARE(code, 0);
    QVERIFY2(lines.join('\n').contains(QStringLiteral("Created table tSetting")), qPrintable(lines.join('\n')));
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM \"tSetting\"")), QStringLiteral("0"));
    QVERIFY(cluster.psql(QStringLiteral("letterhead"),
                         QStringLiteral(
                             "INSERT INTO \"tWajibPajak\" VALUES ('010000000000001', 'Toko Satu', '100'), ('010000000000002', 'Toko Dua', '200');"
                             "DROP TABLE \"tSetting\"")));

    // Reading a server without settings leaves it without them.
    std::tie(code, lines) = runTool({"letterhead", "show"});
    QCOMPARE(code, 0);
    QCOMPARE(lines.value(0), QStringLiteral("line1\tdefault\t") + kLetterhead[0]);
    QCOMPARE(sql(QStringLiteral("SELECT to_regclass('\"tSetting\"') IS NULL")), QStringLiteral("t"));

    // The first setting stored makes the table.
    QCOMPARE(runTool({"letterhead", "set", "line1", "KPP PRATAMA BERSAMA"}).first, 0);
    QCOMPARE(runTool({"letterhead", "set", "head", "Dra. Ratna Sari Dewi"}).first, 0);
    QCOMPARE(sql(QStringLiteral("SELECT \"Key\" || '=' || \"Value\" FROM \"tSetting\" ORDER BY 1")),
             QStringLiteral("head=Dra. Ratna Sari Dewi\nline1=KPP PRATAMA BERSAMA"));
    std::tie(code, lines) = runTool({"letterhead", "show"});
    QCOMPARE(lines.value(0), QStringLiteral("line1\tset\tKPP PRATAMA BERSAMA"));
    QCOMPARE(settings::read(QStringLiteral("ZR")).value(QStringLiteral("head")), QStringLiteral("Dra. Ratna Sari Dewi"));

    // Another desk's report, and the report window here, print it.
    const QString pdf = out_.filePath(QStringLiteral("server-letterhead.pdf"));
    std::tie(code, lines) = runTool({"report", pdf});
    QVERIFY2(code == 0, qPrintable(lines.join('\n')));
    const QString page = pdfPages(pdf).value(0).join('\n');
    QVERIFY2(page.contains(QStringLiteral("KPP PRATAMA BERSAMA")) && page.contains(QStringLiteral("Dra. Ratna Sari Dewi")), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("Toko Dua")));
    {
        TForm11 form;
        QCOMPARE(form.QuickRep1->findChild<TQRLabel*>(QStringLiteral("QRLabel2"))->Caption(), QStringLiteral("KPP PRATAMA BERSAMA"));
        QCOMPARE(form.QuickRep1->findChild<TQRLabel*>(QStringLiteral("QRLabel10"))->Caption(), QStringLiteral("Dra. Ratna Sari Dewi"));
    }

    QCOMPARE(runTool({"letterhead", "unset", "line1"}).first, 0);
    std::tie(code, lines) = runTool({"letterhead", "show"});
    QCOMPARE(lines.value(0), QStringLiteral("line1\tdefault\t") + kLetterhead[0]);
    // A desk's role, with the rights on the settings the administrator gives and no right to
    // create tables, shows and sets the letterhead; one that may only read shows it.
    QVERIFY(
        cluster.psql(QStringLiteral("letterhead"),
                     QStringLiteral("CREATE ROLE loket LOGIN; CREATE ROLE tamu LOGIN; REVOKE CREATE ON SCHEMA public FROM PUBLIC;"
                                    "GRANT SELECT, INSERT, UPDATE ON \"tUser\", \"tWajibPajak\" TO loket, tamu;"
                                    "GRANT SELECT, INSERT, UPDATE, DELETE ON \"tSetting\" TO loket; GRANT SELECT ON \"tSetting\" TO tamu")));
    QCOMPARE(runTool({"alias", "set", "ZR", cluster.uri(QStringLiteral("loket"), QStringLiteral("letterhead"))}).first, 0);
    std::tie(code, lines) = runTool({"letterhead", "set", "line2", "SEKSI PELAYANAN"});
    QVERIFY2(code == 0, qPrintable(lines.join('\n')));
    QCOMPARE(runTool({"alias", "set", "ZR", cluster.uri(QStringLiteral("tamu"), QStringLiteral("letterhead"))}).first, 0);
    std::tie(code, lines) = runTool({"letterhead", "show"});
    QCOMPARE(code, 0);
    QCOMPARE(lines.value(1), QStringLiteral("line2\tset\tSEKSI PELAYANAN"));
    std::tie(code, lines) = runTool({"letterhead", "set", "line2", "LAIN"});
    QCOMPARE(code, 1);
    QVERIFY2(lines.value(0).contains(QStringLiteral("permission denied")), qPrintable(lines.join('\n')));

    // Nothing of it was kept on this desk.
    QDirIterator it(home.path(), {settings::fileName()}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
}

void TestReport::totalsOnBothStores_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("embedded") << false;
    QTest::newRow("server") << true;
}

// The count and the total as each store adds them up, for the preview and for a page printed
// alone, agree with those the whole report prints, texts that are not digits left out.
void TestReport::totalsOnBothStores()
{
    QFETCH(bool, server);
    // Three pages, the texts that are not digits on the first.
    QList<TaxpayerRow> rows{{"010000000000001", "Satu", "1250000"}, {"010000000000002", "Dua", "12a50"},
                            {"010000000000003", "Tiga", "0000500"}, {"010000000000004", "Empat", ""},
                            {"010000000000005", "Lima", "9999999"}, {"010000000000006", "Enam", "-500"}};
    for (int i = 7; i <= 40; ++i)
        rows << TaxpayerRow{QStringLiteral("0100000000000%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Wajib %1").arg(i), "1000"};
    static PgCluster cluster;
    QTemporaryDir home;
    if (server) {
        QVERIFY2(cluster.ok(), qPrintable(cluster.error()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("share"))));
        QVERIFY(cluster.psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE totals")));
        const auto [code, lines] = runTool({"init", cluster.uri(QStringLiteral("pajak"), QStringLiteral("totals"))});
        QVERIFY2(code == 0, qPrintable(lines.join('\n')));
        QStringList values;
        for (const TaxpayerRow& r : rows) values << QStringLiteral("('%1', '%2', '%3')").arg(r.npwp, r.nama, r.jumlah);
        QVERIFY(cluster.psql(QStringLiteral("totals"), QStringLiteral("INSERT INTO \"tWajibPajak\" VALUES ") + values.join(", ")));
    } else {
        fill(*location_, rows);
    }
    const QStringList expected{QStringLiteral("Jumlah wajib pajak: 40"),
                               QStringLiteral("Total Jumlah Pajak: Rp 11.284.499 (3 jumlah bukan angka tidak dihitung)")};
    const auto totalsIn = [](const QStringList& page) {
        QStringList lines;
        for (const QString& line : page)
            if (line.startsWith(QLatin1String("Jumlah wajib pajak:")) || line.startsWith(QLatin1String("Total Jumlah Pajak:")))
                lines << line;
        return lines;
    };

    TForm11 form;
    const amount::Tally tally = form.Table1->Tally(QStringLiteral("Jumlah Pajak"));
    QCOMPARE(tally.rows(), 40);
    QCOMPARE(tally.leftOut(), 3);
    QCOMPARE(tally.sumDigits(), QStringLiteral("11284499"));

    const QString pdf = out_.filePath(QStringLiteral("totals.pdf"));
    QCOMPARE(form.QuickRep1->renderToPdf(pdf).pages, 3);
    const QList<QStringList> pages = pdfPages(pdf);
    QCOMPARE(totalsIn(pages.value(2)), expected);
    QCOMPARE(totalsIn(pages.value(0)) + totalsIn(pages.value(1)), QStringList());

    // "Cetak": the preview's summary, once the store has added it up.
    QStringList shown;
    onModalNamed(QStringLiteral("PrintPreview"), [&](QWidget* w) {
        auto* preview = w->findChild<TPreviewWidget*>();
        const QString file = out_.filePath(QStringLiteral("totals-preview.pdf"));
        const auto draw = [&] {
            {
                QPdfWriter writer(file);
                writer.setPageLayout(QPageLayout(form.QuickRep1->pageLayout().pageSize(), QPageLayout::Portrait, QMarginsF()));
                QPainter painter(&writer);
                preview->drawPage(painter, preview->pageCount() - 1, QRectF(0, 0, writer.width(), writer.height()));
            }
            return totalsIn(pdfPages(file).value(0));
        };
        QTRY_COMPARE(draw(), expected);
        shown = draw();
        static_cast<QDialog*>(w)->reject();
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(shown, expected);
}

namespace {

// The pages of `pdf` as images at `dpi` (50 unless told), as pdftoppm draws them.
QList<QImage> pageImages(const QString& pdf, const QString& prefix, int dpi = 50)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QList<QImage> pages;
    const QFileInfo base(prefix);
    for (const QString& name : QDir(base.absolutePath()).entryList({base.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name))
        pages << QImage(base.absolutePath() + QLatin1Char('/') + name);
    return pages;
}

} // namespace

void TestReport::windowAndToolPrintAlike_data()
{
    QTest::addColumn<bool>("letterheadSet");
    QTest::newRow("as designed") << false;
    QTest::newRow("the office's letterhead on F4") << true;
}

void TestReport::windowAndToolPrintAlike()
{
    // One definition: the window's printing into a file and `pajak-data report` give the same pages.
    QFETCH(bool, letterheadSet);
    fill(*location_, numberedTaxpayers(130));
    if (letterheadSet)
        settings::write(QStringLiteral("ZR"), {{QStringLiteral("line1"), QStringLiteral("KPP PRATAMA BERSAMA YANG PANJANG SEKALI")},
                                               {QStringLiteral("head"), QStringLiteral("Dra. Ratna Sari Dewi, S.E., M.Ak.")},
                                               {QStringLiteral("paper"), QStringLiteral("F4")}});
    QTemporaryDir dir;
    const QString fromWindow = dir.filePath(QStringLiteral("window.pdf")), fromTool = dir.filePath(QStringLiteral("tool.pdf"));
    {
        TForm11 form;
        form.applyLetterhead();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fromWindow);
        QCOMPARE(form.printReport(&printer).records, 130);
    }
    const runtool::Run tool = runtool::tool({QStringLiteral("report"), fromTool});
    QVERIFY2(tool.code == 0, qPrintable(tool.err));

    const QList<QImage> window = pageImages(fromWindow, dir.filePath(QStringLiteral("w"))),
                        printed = pageImages(fromTool, dir.filePath(QStringLiteral("t")));
    QCOMPARE(window.size(), letterheadSet ? 6 : 8);
    QCOMPARE(printed.size(), window.size());
    for (int i = 0; i < window.size(); ++i) QVERIFY2(printed[i] == window[i], qPrintable(QStringLiteral("page %1 differs").arg(i + 1)));
    QCOMPARE(pdfPages(fromTool).first().value(1), letterheadSet ? QStringLiteral("KPP PRATAMA BERSAMA YANG PANJANG SEKALI") : kLetterhead[0]);
}

void TestReport::cetakIntoAFullDisk()
{
    // The window printing into a file on a disk that fills: the error names the file and the
    // system's reason, and the earlier file stays as it was, with nothing beside it.
    fill(*location_, numberedTaxpayers(3000));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("laporan.pdf"));
    {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier report");
    }
    TForm11 form;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(target);

    // A file system with room for 64 KiB more: writes beyond fail as on a full disk.
    rlimit limit{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
    const rlimit unlimited = limit;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    QString error;
    try {
        form.printReport(&printer);
    } catch (const EDBEngineError& e) {
        error = e.message();
    }
    setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(error, QStringLiteral("Cannot write %1: File too large").arg(target));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier report"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("laporan.pdf")});
}


// The office's paper, a setting of the data location: the report command and the window print
// on it, the bands keep their places from the top-left margin, the letterhead lines and the
// signature block keep theirs from the middle of the paper, and the paper's height decides
// how many lines a page holds.
void TestReport::paper_data()
{
    QTest::addColumn<QString>("paper"); // as typed to the tool; empty when never set
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("pages"); // with 130 taxpayers
    QTest::newRow("never set: Letter") << QString() << "paper\tdefault\tLetter" << 215.9 << 279.4 << 8;
    QTest::newRow("Letter") << "Letter"
                            << "paper\tset\tLetter" << 215.9 << 279.4 << 8;
    QTest::newRow("A4") << "A4"
                        << "paper\tset\tA4" << 210.0 << 297.0 << 7;
    QTest::newRow("F4, typed f4") << "f4"
                                  << "paper\tset\tF4" << 215.0 << 330.0 << 6;
}

void TestReport::paper()
{
    QFETCH(QString, paper);
    QFETCH(QString, shown);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, pages);
    fill(*location_, numberedTaxpayers(130));
    if (!paper.isEmpty()) QCOMPARE(runTool({"letterhead", "set", "paper", paper}).first, 0);
    QCOMPARE(runTool({"letterhead", "show"}).second.value(5), shown);
    // A fourth line wider than any paper's room between the margins.
    const QString wide = QStringLiteral("KANTOR PELAYANAN PAJAK PRATAMA JAKARTA SETIABUDI SATU DAN WILAYAH SEKITARNYA");
    QCOMPARE(runTool({"letterhead", "set", "line4", wide}).first, 0);

    const QString pdf = out_.filePath(QStringLiteral("paper.pdf"));
    QCOMPARE(runTool({"report", pdf}).first, 0);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+) pts")).match(text);
    QVERIFY2(size.hasMatch(), qPrintable(text));
    // The PDF gives its page in whole points.
    QVERIFY2(qAbs(size.captured(1).toDouble() - mmToPt(width)) < 1, qPrintable(size.captured(0)));
    QVERIFY2(qAbs(size.captured(2).toDouble() - mmToPt(height)) < 1, qPrintable(size.captured(0)));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Pages: +%1\n").arg(pages))), qPrintable(text));

    const auto words = pdfWords(pdf);
    QCOMPARE(words.size(), pages);
    const QStringList lines = kLetterhead.mid(0, 3) << wide;
    for (const QString& line : lines) {
        const PdfLine found = findLine(words[0], line);
        QVERIFY2(!found.box.isNull(), qPrintable(line));
        QVERIFY2(qAbs(found.box.center().x() - mmToPt(width / 2)) < 0.5, qPrintable(line));
        QVERIFY2(found.box.left() > mmToPt(kMargin) - 0.5 && found.box.right() < mmToPt(width - kMargin) + 0.5, qPrintable(line));
    }
    // The column header on the second page, where the page header alone stands above it.
    const PdfLine columns = findLine(words[1], QStringLiteral("NPWP"));
    QVERIFY(!columns.box.isNull());
    QVERIFY(qAbs(columns.box.left() - mmToPt(kMargin + 29.63)) < 0.3);
    QVERIFY(qAbs(columns.box.top() - mmToPt(kMargin + 10.58 + 4.23)) < 0.3);
    const PdfLine heading = findLine(words.last(), kSummary[0]);
    const PdfLine name = findLine(words.last(), kSummary[1]);
    QVERIFY(!heading.box.isNull() && !name.box.isNull());
    // The heading as far from the paper's middle as designed, unless the name under it would
    // reach into the right margin (as the designed name does on every paper).
    const double designed = mmToPt(kMargin + 135.47 + (width - 215.9) / 2) + heading.box.width() / 2;
    const double centre = std::min(designed, mmToPt(width - kMargin) - name.box.width() / 2);
    QVERIFY2(qAbs(heading.box.center().x() - centre) < 0.3, qPrintable(QString::number(heading.box.center().x())));
    QVERIFY(qAbs(name.box.center().x() - heading.box.center().x()) < 0.3);

    // The window prints on the same paper, paged the same way.
    TForm11 form;
    form.applyLetterhead();
    QCOMPARE(form.QuickRep1->paperHeight(), height);
    QCOMPARE(form.QuickRep1->paging(130).pages, pages);
    QCOMPARE(int(expectedDetailsPerPage(*form.QuickRep1, 130).size()), pages);
    // Its design view stays the designed Letter page, drawn alike whatever the paper.
    QCOMPARE(form.QuickRep1->size(), QSize(816, 1056));
    const QImage onPaper = form.QuickRep1->grab().toImage();
    form.QuickRep1->resetPaper();
    QCOMPARE(form.QuickRep1->grab().toImage(), onPaper);
    form.applyLetterhead();

    // A paper no office prints on, stored by another program: nothing is printed on it.
    settings::write(QStringLiteral("ZR"), {{QStringLiteral("paper"), QStringLiteral("B5")}});
    const QByteArray earlier = contents(pdf);
    const auto [code, refusal] = runTool({"report", pdf});
    QCOMPARE(code, 1);
    QCOMPARE(refusal.size(), 1);
    QVERIFY2(refusal[0].contains(QStringLiteral("'B5'")), qPrintable(refusal[0]));
    QCOMPARE(contents(pdf), earlier);
    QVERIFY_THROWS_EXCEPTION(EDBEngineError, form.applyLetterhead());
    QCOMPARE(form.QuickRep1->paperHeight(), height);
}

// The preview's page setup offers the three papers, portrait, and says that its choice is for
// this printing only: the preview and the printing from it follow the choice, the next "Cetak"
// prints on the location's paper again.
void TestReport::pageSetupIsForThisPrintingOnly()
{
    fill(*location_, numberedTaxpayers(130));
    settings::write(QStringLiteral("ZR"), {{QStringLiteral("paper"), QStringLiteral("A4")}});
    TForm11 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString pdf = out_.filePath(QStringLiteral("setup.pdf"));
    QStringList offered, orientations;
    QString chosenBefore, note;
    int pagesBefore = -1, pagesAfter = -1;
    onModalNamed(QStringLiteral("PrintPreview"), [&](QWidget* w) {
        auto* preview = w->findChild<TPreviewWidget*>();
        QVERIFY(preview);
        QTRY_VERIFY(!preview->counting());
        pagesBefore = preview->pageCount();
        onModalNamed(QStringLiteral("PaperSetup"), [&](QWidget* setup) {
            auto* paper = setup->findChild<QComboBox*>(QStringLiteral("paperBox"));
            auto* orientation = setup->findChild<QComboBox*>(QStringLiteral("orientationBox"));
            QVERIFY(paper && orientation);
            for (int i = 0; i < paper->count(); ++i) offered << paper->itemData(i).toString();
            for (int i = 0; i < orientation->count(); ++i) orientations << orientation->itemText(i);
            chosenBefore = paper->currentData().toString();
            note = setup->findChild<QLabel*>(QStringLiteral("paperNote"))->text();
            // Chosen as a clerk does: the box opened from the keyboard, F4 picked, then OK.
            paper->setFocus();
            QTest::keyClick(paper, Qt::Key_Down);
            QTest::mouseClick(setup->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        w->findChild<QAction*>(QStringLiteral("pageSetupAction"))->trigger();
        pagesAfter = preview->pageCount();
        // What the preview's "Cetak" prints, into a file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        form.printReport(&printer);
        static_cast<QDialog*>(w)->reject();
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(offered, (QStringList{"Letter", "A4", "F4"}));
    QCOMPARE(orientations, QStringList{"Potret"});
    QCOMPARE(chosenBefore, QStringLiteral("A4"));
    QVERIFY2(note.contains(QStringLiteral("hanya untuk pencetakan ini")), qPrintable(note));
    QCOMPARE(pagesBefore, 7);
    QCOMPARE(pagesAfter, 6);
    QCOMPARE(pdfWords(pdf).size(), 6);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("609 x 935 pts")));
    // The location's paper again once the preview is closed, and at the next "Cetak".
    QCOMPARE(form.QuickRep1->paper().name, QStringLiteral("A4"));
    QCOMPARE(settings::read(QStringLiteral("ZR")).value(QStringLiteral("paper")), QStringLiteral("A4"));
}

namespace {

// Taxpayers that fit the designed widths: 15-digit NPWPs, names of up to 15 characters,
// amounts of up to 7 digits, enough of them for three pages.
QList<TaxpayerRow> designedTaxpayers()
{
    static const QStringList names{QStringLiteral("Budi Santoso"), QStringLiteral("CV MAJU JAYA"), QStringLiteral("PT SINAR HARAPA"),
                                   QStringLiteral("Siti Aminah"), QStringLiteral("Toko Berkah 99"), QStringLiteral("I Made Wirawan")};
    QList<TaxpayerRow> rows;
    for (int i = 0; i < 45; ++i)
        rows << TaxpayerRow{QStringLiteral("0123456789%1").arg(i, 5, 10, QLatin1Char('0')), names[i % names.size()],
                            QString::number((i * 7919 * 131) % 10000000)};
    return rows;
}

} // namespace

void TestReport::designedPagesAsBefore()
{
    // A location of designed widths prints the very pages it printed before the report
    // learnt to stretch a long name: the pages as the tool prints them, compared as images
    // with the ones kept beside this test. PAJAK_WRITE_GOLDEN=DIR writes them anew there.
    fill(*location_, designedTaxpayers());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const runtool::Run tool = runtool::tool({QStringLiteral("report"), pdf});
    QVERIFY2(tool.code == 0, qPrintable(tool.err));
    const QList<QImage> pages = pageImages(pdf, dir.filePath(QStringLiteral("p")), 100);
    QCOMPARE(pages.size(), 3);
    const QString write = qEnvironmentVariable("PAJAK_WRITE_GOLDEN");
    for (int i = 0; i < pages.size(); ++i) {
        const QString name = QStringLiteral("designed-%1.png").arg(i + 1);
        if (!write.isEmpty()) {
            QVERIFY(pages[i].save(QDir(write).filePath(name)));
            continue;
        }
        const QImage before(QStringLiteral(PAJAK_GOLDEN_DIR "/") + name);
        QVERIFY2(!before.isNull(), qPrintable(name));
        QVERIFY2(pages[i].convertToFormat(QImage::Format_RGB32) == before.convertToFormat(QImage::Format_RGB32),
                 qPrintable(QStringLiteral("page %1 differs").arg(i + 1)));
    }

    // The preview's first page, as it draws it on screen.
    TForm11 form;
    TableRowSource source(form.Table1);
    TPreviewWidget preview(*form.QuickRep1, source);
    QTRY_VERIFY(!preview.counting());
    QImage shown(816, 1056, QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        QPainter painter(&shown);
        preview.drawPage(painter, 0, QRectF(0, 0, 816, 1056));
    }
    if (!write.isEmpty()) {
        QVERIFY(shown.save(QDir(write).filePath(QStringLiteral("designed-preview.png"))));
        return;
    }
    const QImage before(QStringLiteral(PAJAK_GOLDEN_DIR "/designed-preview.png"));
    QVERIFY(!before.isNull());
    QVERIFY2(shown == before.convertToFormat(QImage::Format_RGB32), "the preview's first page differs");
}

namespace {

// Taxpayers of a wide location: every third with a name of two or three lines, NPWPs of 15
// and 16 digits, amounts up to 15 digits.
QList<TaxpayerRow> wideTaxpayers(int count)
{
    static const QStringList names{QStringLiteral("PT Bank Rakyat Indonesia (Persero) Tbk"), QStringLiteral("Budi Santoso"),
                                   QStringLiteral("CV Maju"),
                                   QStringLiteral("KOPERASI SIMPAN PINJAM KARYAWAN PERUSAHAAN LISTRIK NEGARA JAYA"),
                                   QStringLiteral("Siti Aminah"), QStringLiteral("Toko Sumber Rejeki")};
    QList<TaxpayerRow> rows;
    for (int i = 0; i < count; ++i)
        rows << TaxpayerRow{i % 2 ? QStringLiteral("12345678901%1").arg(i, 5, 10, QLatin1Char('0'))
                                  : QStringLiteral("1234567890%1").arg(i, 5, 10, QLatin1Char('0')),
                            names[i % names.size()].left(60), QString::number(999999999999999LL - i * 1000003LL)};
    return rows;
}

} // namespace

void TestReport::wideNamesStretch()
{
    // On a wide location a long name goes on in its column on further lines, and its line
    // grows for it: no band is split across pages, and the preview, the whole print and a
    // print of some pages all page alike. Amounts of 15 digits stand whole on the right edge
    // of their box, and the total of 17 digits whole too.
    QCOMPARE(fixture::widen(location_->dataDir()), QString());
    const QList<TaxpayerRow> rows = wideTaxpayers(100);
    fill(*location_, rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    const runtool::Run tool = runtool::tool({QStringLiteral("report"), pdf});
    QVERIFY2(tool.code == 0, qPrintable(tool.err));
    const auto pages = pdfWords(pdf);
    QVERIFY(pages.size() > 1);

    const double nameLeft = mmToPt(kMargin + 41.00), nameRight = mmToPt(kMargin + 41.00 + 82.00);
    const double amountRight = mmToPt(kMargin + 126.00 + 37.50), npwpLeft = mmToPt(kMargin + 3.17);
    int record = 0;
    double lastTop = 0;
    QStringList sorted;
    for (const TaxpayerRow& r : rows) sorted << r.npwp;
    sorted.sort();
    for (int page = 0; page < pages.size(); ++page) {
        const QList<PdfLine> lines = pdfLines(pages[page]);
        for (const PdfWord& w : pages[page]) {
            if (qAbs(w.box.left() - npwpLeft) > 0.3 || w.text == QLatin1String("NPWP")) continue;
            // A detail line: its NPWP, clear of the names, the amount whole at the box's right
            // edge, and the name's lines below one another in its column, all on this page.
            QCOMPARE(w.text, sorted.value(record));
            const TaxpayerRow& r = *std::find_if(rows.begin(), rows.end(), [&](const TaxpayerRow& x) { return x.npwp == w.text; });
            QVERIFY2(w.box.right() <= nameLeft - mmToPt(3.5), qPrintable(w.text));
            QStringList nameLines;
            bool amount = false;
            for (const PdfLine& l : lines) {
                if (l.box.left() >= nameLeft - 0.3 && l.box.right() <= nameRight + 0.3 && l.box.top() >= w.box.top() - 0.3 &&
                    l.box.top() < w.box.top() + mmToPt(10.58 + 2 * 4.87) - 0.3 && l.box.left() < nameLeft + 0.3)
                    nameLines << l.text;
                amount |= l.text == amount::display(r.jumlah) && qAbs(l.box.right() - amountRight) < 0.3 && qAbs(l.box.top() - w.box.top()) < 0.3;
            }
            QVERIFY2(amount, qPrintable(r.jumlah));
            const QStringList expected = stretchedLines(r.nama, 32);
            QVERIFY2(nameLines.mid(0, expected.size()) == expected, qPrintable(nameLines.join(QLatin1Char('/'))));
            // The line below a stretched name begins below its last line.
            if (record > 0 && w.box.top() > lastTop) QVERIFY(w.box.top() - lastTop >= mmToPt(10.58) - 0.3);
            lastTop = w.box.top();
            ++record;
        }
    }
    QCOMPARE(record, rows.size());
    qint64 sum = 0;
    for (const TaxpayerRow& r : rows) sum += r.jumlah.toLongLong();
    const QString total = QStringLiteral("Total Jumlah Pajak: Rp %1").arg(amount::countDisplay(sum));
    QCOMPARE(QString::number(sum).size(), 17);
    QVERIFY(!findLine(pages.last(), total).box.isNull());

    // The preview counts as many pages, and a print of the second page alone is the whole
    // print's second page.
    TForm11 form;
    TableRowSource source(form.Table1);
    TPreviewWidget preview(*form.QuickRep1, source);
    QTRY_VERIFY(!preview.counting());
    QCOMPARE(preview.pageCount(), pages.size());
    const QString second = dir.filePath(QStringLiteral("second.pdf"));
    {
        QFile file(second);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QPageRanges range;
        range.addPage(2);
        TableRowSource again(form.Table1);
        QCOMPARE(renderToPdf(form.QuickRep1->definition(), &file, again, {}, range).pages, 1);
    }
    const QList<QImage> all = pageImages(pdf, dir.filePath(QStringLiteral("a"))), one = pageImages(second, dir.filePath(QStringLiteral("s")));
    QCOMPARE(one.size(), 1);
    QVERIFY(one[0] == all[1]);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
