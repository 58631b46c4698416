#include "report/Unit11.h"

#include "bands/PdfFile.h"
#include "bands/Preview.h"
#include "bands/TaxpayerReport.h"
#include "data/Alias.h"
#include "data/Exception.h"
#include "data/Text.h"

#include <QMessageBox>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>

#include <exception>

TForm11* Form11 = nullptr;

void TForm11::applyLetterhead()
{
    // The definition the data tool prints, worked out whole before anything changes: a
    // setting that cannot be read changes nothing.
    QuickRep1->setDefinition(pajak::taxpayer_report::definitionFor(Table1->DatabaseName(), pajak::taxpayer_report::widthsOf(*Table1)));
    QuickRep1->update();
}

TForm11::TForm11(QWidget* parent) : TForm(parent), Table1(new pajak::TTable(this)), DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    pajak::openView(Table1, DataSource1, QStringLiteral("ZR"), QStringLiteral("tWajibPajak.db"));
    // The columns hold what the location's fields hold.
    QuickRep1->setDefinition(pajak::taxpayer_report::definition(pajak::taxpayer_report::widthsOf(*Table1)));
    QuickRep1->setDataSource(DataSource1);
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

    // Printed into a file as the data tool prints: see bands/PdfFile.h.
    const QString target = pajak::reportFileTarget(file);
    pajak::TableRowSource source(Table1);
    return pajak::renderToPdfFile(QuickRep1->definition(), source, target, report, range);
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
    pajak::TPreviewDialog preview(
        *QuickRep1, source, &printer, [this](QPrinter* target) { printReport(target); }, this);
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
    if (preview.error()) std::rethrow_exception(preview.error());
}

void TForm11::Button2Click() { Close(); }
