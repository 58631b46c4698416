#include "bands/TaxpayerReport.h"

#include "data/Exception.h"
#include "data/Table.h"
#include "data/Text.h"
#include "location/Settings.h"

namespace pajak::taxpayer_report {

namespace {

QFont times(int points, bool bold)
{
    QFont font(QStringLiteral("Times New Roman"), points);
    font.setBold(bold);
    return font;
}

// A fixed text sized to itself.
ReportBox label(const char* name, const QString& caption, double left, double top, Qt::Alignment alignment,
                const QFont& font = times(12, false))
{
    ReportBox box;
    box.kind = ReportBox::Label;
    box.name = QLatin1String(name);
    box.caption = caption;
    box.left = left;
    box.top = top;
    box.alignment = alignment;
    box.font = font;
    return box;
}

// A letterhead line: centred on the page whatever its length, on one line.
ReportBox letterheadLine(const char* name, const QString& caption, double top, int points)
{
    ReportBox box = label(name, caption, 0.00, top, Qt::AlignHCenter, times(points, true));
    box.paperCentred = true;
    box.autoSize = false;
    box.width = 165.10;
    box.wordWrap = false;
    return box;
}

ReportBox field(const char* name, const QString& dataField, double left, double top)
{
    ReportBox box;
    box.kind = ReportBox::Field;
    box.name = QLatin1String(name);
    box.dataField = dataField;
    box.left = left;
    box.top = top;
    box.font = times(12, false);
    return box;
}

ReportBox total(const char* name, const QString& caption, const QString& dataField, double top)
{
    ReportBox box;
    box.kind = ReportBox::Total;
    box.name = QLatin1String(name);
    box.caption = caption;
    box.dataField = dataField;
    box.left = 6.35;
    box.top = top;
    box.font = times(12, false);
    return box;
}

ReportBand band(ReportBand::Type type, const char* name, double height)
{
    ReportBand b;
    b.type = type;
    b.name = QLatin1String(name);
    b.height = height;
    return b;
}

} // namespace

ReportDefinition definition(const Widths& widths)
{
    // A Letter page, portrait, measured in millimetres.
    ReportDefinition report;
    report.pageWidth = 215.9;
    report.pageHeight = 279.4;
    report.topMargin = 25.4;
    report.bottomMargin = 25.4;
    report.leftMargin = 25.4;
    report.rightMargin = 25.4;
    report.printIfEmpty = true;
    report.font = times(12, false);

    ReportBand pageHeader = band(ReportBand::rbPageHeader, "PageHeaderBand1", 10.58);
    pageHeader.boxes << label("QRLabel1", QStringLiteral("Laporan Tambah Data Wajib Pajak"), 6.35, 2.12, Qt::AlignLeft);

    // The letterhead: four lines, each centred on the page whatever its length. Their texts
    // are the office's own settings when it set them (pajak-data letterhead).
    ReportBand title = band(ReportBand::rbTitle, "TitleBand1", 44.71);
    title.boxes << letterheadLine("QRLabel2", QStringLiteral("KEMENTERIAN KEUANGAN REPUBLIK INDONESIA"), 2.12, 16)
                << letterheadLine("QRLabel3", QStringLiteral("DIREKTORAT JENDERAL PAJAK"), 8.47, 14)
                << letterheadLine("QRLabel4", QStringLiteral("KANTOR WILAYAH DIREKTORAT JENDERAL PAJAK"), 14.82, 14)
                << letterheadLine("QRLabel5", QStringLiteral("KANTOR PELAYANAN PAJAK PRATAMA"), 21.17, 14);

    // The column headings in a black frame two pixels wide, over the columns they head.
    ReportBand columnHeader = band(ReportBand::rbColumnHeader, "ColumnHeaderBand1", 12.70);
    columnHeader.frameTop = columnHeader.frameBottom = columnHeader.frameLeft = columnHeader.frameRight = true;
    columnHeader.frameColor = QColor(0, 0, 0);
    columnHeader.frameWidth = 2;
    ReportBand detail = band(ReportBand::rbDetail, "DetailBand1", 10.58);
    // One line a taxpayer; the amounts stand right-aligned in a box of their own width. A
    // name longer than its column goes on in further lines, and its line grows with it. An
    // NPWP keeps at least the gap the design leaves after 15 digits; a 16-digit one stands
    // further left to keep it.
    ReportBox npwp = field("QRDBText1", QStringLiteral("NPWP"), 29.63, 2.12);
    ReportBox name = field("QRDBText2", QStringLiteral("Nama Wajib Pajak"), 65.62, 2.12);
    name.autoSize = false;
    ReportBox amount = field("QRDBText3", QStringLiteral("Jumlah Pajak"), 118.00, 2.12);
    amount.amount = true;
    amount.alignment = Qt::AlignRight;
    amount.autoSize = false;
    if (!widths.isWide()) {
        columnHeader.boxes << label("QRLabel6", QStringLiteral("NPWP"), 29.63, 4.23, Qt::AlignLeft, times(12, true))
                           << label("QRLabel7", QStringLiteral("Nama Wajib Pajak"), 65.62, 4.23, Qt::AlignLeft, times(12, true))
                           << label("QRLabel8", QStringLiteral("Jumlah Pajak"), 116.42, 4.23, Qt::AlignLeft, times(12, true));
        npwp.rightLimit = 61.60;
        // To the amounts' column less a gap: 15 characters never need a second line.
        name.width = 50.00;
        name.stretchChars = 18;
        amount.width = 21.43;
    } else {
        // Wide columns across the band: 16 digits, a name on lines of 32 characters, and 15
        // digits with their dots in the amounts' box (36 mm in the report font).
        ReportBox amountHeading = label("QRLabel8", QStringLiteral("Jumlah Pajak"), 126.00, 4.23, Qt::AlignRight, times(12, true));
        amountHeading.autoSize = false;
        amountHeading.width = 37.50;
        columnHeader.boxes << label("QRLabel6", QStringLiteral("NPWP"), 3.17, 4.23, Qt::AlignLeft, times(12, true))
                           << label("QRLabel7", QStringLiteral("Nama Wajib Pajak"), 41.00, 4.23, Qt::AlignLeft, times(12, true))
                           << amountHeading;
        npwp.left = 3.17;
        npwp.rightLimit = 37.00;
        name.left = 41.00;
        name.width = 82.00;
        name.stretchChars = 32;
        amount.left = 126.00;
        amount.width = 37.50;
    }
    detail.boxes << npwp << name << amount;

    // The count and the total of the records printed, above the signature block at the
    // band's left; amounts that are not digits are left out and counted on the line. The head
    // of office's name (a setting too) stands centred under "Kepala Kantor"; a long name moves
    // both inward rather than into the margin.
    ReportBand summary = band(ReportBand::rbSummary, "SummaryBand1", 55.12);
    ReportBox sum = total("QRTotal2", QStringLiteral("Total Jumlah Pajak: Rp %1"), QStringLiteral("Jumlah Pajak"), 10.58);
    sum.leftOutCaption = QStringLiteral(" (%1 jumlah bukan angka tidak dihitung)");
    ReportBox heading = label("QRLabel9", QStringLiteral("Kepala Kantor"), 135.47, 25.40, Qt::AlignHCenter);
    ReportBox head = label("QRLabel10", QStringLiteral("(..............................)"), 137.58, 44.45, Qt::AlignHCenter);
    for (ReportBox* box : {&heading, &head}) {
        box->paperCentred = true;
        box->centreGroup = QStringLiteral("sign");
    }
    summary.boxes << total("QRTotal1", QStringLiteral("Jumlah wajib pajak: %1"), QString(), 4.23) << sum << heading << head;

    report.bands << pageHeader << title << columnHeader << detail << summary;
    return report;
}

Widths widthsOf(const TTable& taxpayers)
{
    Widths widths;
    for (int i = 0; i < taxpayers.FieldCount(); ++i) {
        const TField* f = taxpayers.Fields(i);
        if (f->FieldName() == QLatin1String("Nama Wajib Pajak")) widths.taxpayerName = f->Size();
        if (f->FieldName() == QLatin1String("Jumlah Pajak")) widths.amount = f->Size();
    }
    return widths;
}

const QList<LetterheadKey>& letterheadKeys()
{
    static const QList<LetterheadKey> keys{
        {"line1", "QRLabel2"}, {"line2", "QRLabel3"}, {"line3", "QRLabel4"}, {"line4", "QRLabel5"}, {"head", "QRLabel10"},
    };
    return keys;
}

bool isLetterheadKey(const QString& key)
{
    for (const LetterheadKey& k : letterheadKeys())
        if (key == QLatin1String(k.key)) return true;
    return key == paperKey();
}

QMap<QString, QString> defaultLetterhead()
{
    const ReportDefinition report = definition();
    QMap<QString, QString> texts;
    for (const LetterheadKey& k : letterheadKeys())
        if (const ReportBox* box = report.box(QLatin1String(k.box))) texts.insert(QLatin1String(k.key), box->caption);
    texts.insert(paperKey(), report.paper().name);
    return texts;
}

Letterhead letterheadOf(const QMap<QString, QString>& stored)
{
    Letterhead letterhead;
    if (stored.contains(paperKey())) {
        letterhead.paper = paperNamed(stored.value(paperKey()));
        // Printed on some other paper, every page would break elsewhere than on the office's.
        if (!letterhead.paper)
            throw EDBEngineError(pajak::text("The report's paper setting '%1' is none of A4, F4, Letter (set it with: "
                                             "pajak-data letterhead set paper A4|F4|Letter)")
                                     .arg(stored.value(paperKey())));
    }
    const QMap<QString, QString> defaults = defaultLetterhead();
    for (const LetterheadKey& k : letterheadKeys()) {
        const QString key = QLatin1String(k.key);
        letterhead.captions.insert(QLatin1String(k.box), stored.value(key, defaults.value(key)));
    }
    return letterhead;
}

void apply(ReportDefinition& report, const Letterhead& letterhead)
{
    report.paperSet = letterhead.paper;
    for (auto it = letterhead.captions.constBegin(); it != letterhead.captions.constEnd(); ++it)
        if (ReportBox* box = report.box(it.key())) box->caption = it.value();
}

ReportDefinition definitionFor(const QString& alias, const Widths& widths)
{
    ReportDefinition report = definition(widths);
    apply(report, letterheadOf(settings::read(alias)));
    return report;
}

} // namespace pajak::taxpayer_report
