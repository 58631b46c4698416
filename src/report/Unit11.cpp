#include "data/Text.h"
#include "report/Unit11.h"

#include "bands/Preview.h"
#include "data/Alias.h"
#include "data/Exception.h"
#include "data/files/FileBeside.h"
#include "location/Settings.h"
#include "data/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <exception>
#include <optional>

TForm11* Form11 = nullptr;

namespace {

QMap<QString, QString> defaultsOf(const Ui::Unit11& ui)
{
    QMap<QString, QString> texts;
    for (const TForm11::LetterheadKey& k : TForm11::letterheadKeys())
        if (auto* box = ui.QuickRep1->findChild<pajak::TQRLabel*>(QLatin1String(k.box)))
            texts.insert(QLatin1String(k.key), box->Caption());
    texts.insert(TForm11::paperKey(), ui.QuickRep1->paper().name);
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
    std::optional<pajak::Paper> paper;
    if (stored.contains(paperKey())) {
        paper = pajak::paperNamed(stored.value(paperKey()));
        // Printed on some other paper, every page would break elsewhere than on the office's.
        if (!paper)
            throw pajak::EDBEngineError(
                pajak::text("The report's paper setting '%1' is none of A4, F4, Letter (set it with: "
                            "pajak-data letterhead set paper A4|F4|Letter)")
                    .arg(stored.value(paperKey())));
    }
    if (paper)
        QuickRep1->setPaper(*paper);
    else
        QuickRep1->resetPaper();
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
    const auto report = [&progress](int done, int total) {
        progress.setMaximum(qMax(total, 1));
        progress.setValue(qMin(done, qMax(total, 1)));
        return !progress.wasCanceled();
    };
    // The pages chosen in the print dialog, or all.
    const QPageRanges range = printer->printRange() == QPrinter::PageRange ? printer->pageRanges() : QPageRanges();
    const QString file = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
    if (file.isEmpty()) {
        pajak::TableRowSource source(Table1);
        return QuickRep1->print(printer, source, report, range);
    }

    // Printed into a file: never into a data location, where it would take a table file's
    // place, and the file takes its name only once it is whole on disk, so that a cancelled
    // or failed printing leaves an earlier file of that name as it was.
    pajak::aliases::refuseInsideLocation(file);
    const QFileInfo info(file);
    const QString target = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    pajak::files::FileBeside out(target);
    QFile device;
    if (!device.open(out.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw pajak::EDBEngineError(pajak::text("Cannot write %1: %2").arg(target, device.errorString()));
    pajak::TableRowSource source(Table1);
    // A write that failed (a full disk) ends the rendering at once.
    const pajak::RenderResult result = QuickRep1->renderToPdf(&device, source, [&](int done, int total) {
        return report(done, total) && device.error() == QFileDevice::NoError;
    }, range);
    if (device.error() == QFileDevice::NoError && (result.cancelled || result.pages == 0))
        return result;  // the file beside goes with `out`; no empty file takes the name
    if (!device.flush() || device.error() != QFileDevice::NoError)
        throw pajak::EDBEngineError(pajak::text("Cannot write %1: %2").arg(target, device.errorString()));
    device.close();
    out.commit();
    return result;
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
    preview.setOutputFileCheck([](const QString& file) {
        try {
            pajak::aliases::refuseInsideLocation(file);
        } catch (const std::exception& error) {
            // The program's error box; a host without one (a test) gets the plain box.
            if (auto* app = pajak::TApplication::instance())
                app->ShowException(error);
            else
                QMessageBox::critical(QApplication::activeWindow(), QString(), QString::fromUtf8(error.what()));
            return false;
        }
        return true;
    });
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
