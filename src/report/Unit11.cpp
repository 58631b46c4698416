#include "report/Unit11.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <exception>

TForm11* Form11 = nullptr;

TForm11::TForm11(QWidget* parent)
    : TForm(parent)
    , Table1(new pajak::TTable(this))
    , DataSource1(new pajak::TDataSource(this))
{
    setupUi(this);
    QuickRep1->setDataSource(DataSource1);
    pajak::openView(Table1, DataSource1, QStringLiteral("ZR"), QStringLiteral("tWajibPajak.db"));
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
    // The report lists what is stored now, also what other views stored since.
    Table1->Refresh();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(windowTitle());
    // An error must not cross the preview's own frames: it ends the preview and is raised
    // from this handler instead.
    std::exception_ptr error;
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, &preview, &error](QPrinter* target) {
        try {
            if (printReport(target).cancelled)
                QTimer::singleShot(0, &preview, &QDialog::reject);
        } catch (...) {
            error = std::current_exception();
            QTimer::singleShot(0, &preview, &QDialog::reject);
        }
    });
    preview.exec();
    if (error)
        std::rethrow_exception(error);
}

void TForm11::Button2Click()
{
    Close();
}
