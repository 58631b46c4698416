#include "report/Unit11.h"

#include "bands/Preview.h"
#include "data/Settings.h"

#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <exception>

TForm11* Form11 = nullptr;

namespace {

QMap<QString, QString> defaultsOf(const Ui::Unit11& ui)
{
    QMap<QString, QString> texts;
    for (const TForm11::LetterheadKey& k : TForm11::letterheadKeys())
        if (auto* box = ui.QuickRep1->findChild<pajak::TQRLabel*>(QLatin1String(k.box)))
            texts.insert(QLatin1String(k.key), box->Caption());
    return texts;
}

} // namespace

const QList<TForm11::LetterheadKey>& TForm11::letterheadKeys()
{
    static const QList<LetterheadKey> keys{
        {"line1", "QRLabel2"}, {"line2", "QRLabel3"}, {"line3", "QRLabel4"}, {"line4", "QRLabel5"}, {"head", "QRLabel10"},
    };
    return keys;
}

QMap<QString, QString> TForm11::defaultLetterhead()
{
    // The definition alone, without opening the window's view.
    QDialog host;
    Ui::Unit11 ui;
    ui.setupUi(&host);
    return defaultsOf(ui);
}

void TForm11::applyLetterhead()
{
    const QMap<QString, QString> stored = pajak::settings::read(Table1->DatabaseName());
    for (const LetterheadKey& k : letterheadKeys()) {
        auto* box = QuickRep1->findChild<pajak::TQRLabel*>(QLatin1String(k.box));
        if (!box)
            continue;
        const QString key = QLatin1String(k.key);
        box->setCaption(stored.value(key, defaults_.value(key)));
    }
    QuickRep1->update();
}

TForm11::TForm11(QWidget* parent)
    : TForm(parent)
    , Table1(new pajak::TTable(this))
    , DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    QuickRep1->setDataSource(DataSource1);
    pajak::openView(Table1, DataSource1, QStringLiteral("ZR"), QStringLiteral("tWajibPajak.db"));
    defaults_ = defaultsOf(*this);
    // A settings file that cannot be read does not keep the program from starting: the
    // design view keeps its designed texts, and "Cetak" reads the settings again and says
    // why it cannot print.
    try {
        applyLetterhead();
    } catch (const pajak::Exception&) {
    }
    finishSetup();
    // The window opens scrolled down by 14 pixels.
    layout()->activate();
    ScrollBox->verticalScrollBar()->setValue(14);
}

pajak::RenderResult TForm11::printReport(QPrinter* printer)
{
    QProgressDialog progress(QStringLiteral("Menyiapkan laporan..."), QStringLiteral("Batal"), 0, 1, this);
    progress.setWindowTitle(windowTitle());
    // Modal to the whole program, the preview included: nothing may start a second rendering.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(1000);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    return QuickRep1->print(printer, [&progress](int done, int total) {
        progress.setMaximum(qMax(total, 1));
        progress.setValue(qMin(done, qMax(total, 1)));
        return !progress.wasCanceled();
    });
}

void TForm11::Button1Click()
{
    // The report lists what is stored now, also what other views stored since, under the
    // letterhead as it is set now.
    Table1->Refresh();
    applyLetterhead();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    // The preview counts the pages at once and draws each when it is looked at; printing
    // from it streams through the records once.
    pajak::TableRowSource source(Table1);
    pajak::TPreviewDialog preview(*QuickRep1, source, &printer, [this](QPrinter* target) { printReport(target); }, this);
    preview.setWindowTitle(windowTitle());
    preview.exec();
    // An error must not cross the preview's own frames: it ends the preview and is raised
    // from this handler instead.
    if (preview.error())
        std::rethrow_exception(preview.error());
}

void TForm11::Button2Click()
{
    Close();
}
