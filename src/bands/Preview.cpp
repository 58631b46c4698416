#include "bands/Preview.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace pajak {

namespace {

// Pages are laid out as on a high-resolution printer and scaled to the screen, so that the
// preview breaks and places every text as the print does.
constexpr double kLayoutDpi = 1200;
constexpr double kScreenDpi = 96;
constexpr int kGap = 10;
constexpr double kMinZoom = 0.05, kMaxZoom = 8.0;

QIcon previewIcon(const char* theme, const char* file)
{
    const QIcon fallback(QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/%1-24.png").arg(QLatin1String(file)));
    return QIcon::fromTheme(QLatin1String(theme), fallback);
}

} // namespace

// --- the pages ----------------------------------------------------------------------------

TPreviewWidget::TPreviewWidget(const TQuickRep& report, RowSource& source, QWidget* parent)
    : QAbstractScrollArea(parent), report_(report), source_(source), rows_(16)
{
    // The first page shows without waiting for the count when the source can give its
    // first records before it has counted them all.
    const int known = source.knownCount();
    counting_ = known < 0;
    pages_ = std::make_unique<TReportPages>(report.definition(), source, nullptr, kLayoutDpi, kLayoutDpi, counting_ ? 0 : known);
    if (counting_) {
        QPointer<TPreviewWidget> self(this);
        source.whenCounted([self] {
            // Taken in from the event loop, never in the middle of a paint.
            if (self)
                QTimer::singleShot(0, self.data(), [self] {
                    if (self) self->recordsCounted(self->source_.knownCount());
                });
        });
    }
    if (!pages_->summedFields().isEmpty()) {
        QPointer<TPreviewWidget> self(this);
        source.whenTallied([self] {
            if (self)
                QTimer::singleShot(0, self.data(), [self] {
                    if (self) self->updateTotals();
                });
        });
        // Adding up is a pass over the table as reading the row order is: it begins once the
        // page count is known, so that the count does not wait for the other pass.
        if (!counting_ && !pages_->mayStretch()) updateTotals();
    }
    if (!counting_ && pages_->mayStretch()) {
        counting_ = true;
        QTimer::singleShot(0, this, [this, known] { recordsCounted(known); });
    }
    setObjectName(QStringLiteral("PreviewPages"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    updateScrollBars();
}

TPreviewWidget::~TPreviewWidget()
{
    if (counting_) source_.whenCounted({});
    if (!pages_->summedFields().isEmpty()) source_.whenTallied({});
}

bool TPreviewWidget::addingUp() const { return !totals_.known && !pages_->summedFields().isEmpty() && !error_; }

void TPreviewWidget::updateTotals()
{
    if (totals_.known || error_) return;
    ReportTotals totals;
    totals.known = true;
    try {
        for (int field : pages_->summedFields()) {
            const std::optional<amount::Tally> tally = source_.knownTally(field);
            if (!tally) return; // asked again when the source has it
            totals.sums.insert(field, *tally);
            // The count of the same reading as the sums, so that the two lines agree.
            totals.records = tally->rows();
        }
    } catch (...) {
        error_ = std::current_exception();
        QTimer::singleShot(0, this, &TPreviewWidget::failed);
        return;
    }
    totals_ = totals;
    viewport()->update();
    emit addedUp();
}

int TPreviewWidget::pageCount() const { return counting_ ? 1 : pages_->pageCount(); }

void TPreviewWidget::recordsCounted(int records)
{
    if (!counting_ || records < 0 || heightsOf_ >= 0) return;
    source_.whenCounted({});
    if (pages_->mayStretch()) {
        heightsOf_ = records;
        heightsRead_ = 0;
        tall_.clear();
        readHeights();
        return;
    }
    countingDone(records);
}

void TPreviewWidget::readHeights()
{
    if (heightsOf_ < 0) return;
    constexpr int kRun = 4096; // a few milliseconds of reading between the events
    QVector<QStringList> rows;
    try {
        rows = heightsRead_ < heightsOf_ ? source_.rows(heightsRead_, std::min(kRun, heightsOf_ - heightsRead_)) : QVector<QStringList>();
    } catch (...) {
        heightsOf_ = -1;
        error_ = std::current_exception();
        QTimer::singleShot(0, this, &TPreviewWidget::failed);
        return;
    }
    tall_ += pages_->tallOf(rows, heightsRead_);
    heightsRead_ += int(rows.size());
    if (!rows.isEmpty() && heightsRead_ < heightsOf_) {
        QTimer::singleShot(0, this, &TPreviewWidget::readHeights);
        return;
    }
    // Fewer than counted (another program removed some meanwhile): those there are.
    heightsOf_ = -1;
    countingDone(heightsRead_);
}

void TPreviewWidget::countingDone(int records)
{
    counting_ = false;
    pages_->setRecords(records, tall_);
    rows_.clear();
    updateScrollBars();
    emit pageCountChanged(pageCount());
    viewport()->update();
    if (!pages_->summedFields().isEmpty()) updateTotals();
}

void TPreviewWidget::repage()
{
    // The records' count stays what it was (or is still being taken); the rest follows from
    // the report's bands and paper as they are now.
    const int records = counting_ ? 0 : pages_->paging().records;
    pages_ = std::make_unique<TReportPages>(report_.definition(), source_, nullptr, kLayoutDpi, kLayoutDpi, records);
    if (!counting_) pages_->setRecords(records, tall_);
    rows_.clear();
    current_ = std::max(0, std::min(current_, pageCount() - 1));
    updateScrollBars();
    applyFit();
    emit pageCountChanged(pageCount());
    emit currentPageChanged(current_);
    viewport()->update();
}

QSizeF TPreviewWidget::pageSize() const
{
    return QSizeF(mmToPixels(report_.paperWidth(), kScreenDpi) * zoom_, mmToPixels(report_.paperHeight(), kScreenDpi) * zoom_);
}

double TPreviewWidget::pageStep() const { return pageSize().height() + kGap; }

qint64 TPreviewWidget::offset() const { return qint64(verticalScrollBar()->value()) * unit_; }

void TPreviewWidget::updateScrollBars()
{
    const QSizeF page = pageSize();
    const double total = kGap + pageCount() * pageStep();
    const qint64 range = std::max<qint64>(0, qint64(std::ceil(total)) - viewport()->height());
    // A scroll bar counts in int; a report of millions of pages scrolls in larger steps.
    unit_ = std::max<qint64>(1, range / (std::numeric_limits<int>::max() / 2) + 1);
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, int(range / unit_));
    v->setPageStep(std::max(1, int(viewport()->height() / unit_)));
    v->setSingleStep(std::max(1, int(20 / unit_)));
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, int(std::ceil(page.width())) + 2 * kGap - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(20);
}

void TPreviewWidget::updateCurrent()
{
    // The page under the middle of the view.
    const double middle = double(offset()) + viewport()->height() / 2.0 - kGap;
    const int page = std::clamp(int(std::floor(middle / pageStep())), 0, std::max(0, pageCount() - 1));
    if (page != current_) {
        current_ = page;
        emit currentPageChanged(page);
    }
}

void TPreviewWidget::setCurrentPage(int page)
{
    if (pageCount() == 0) return;
    page = std::clamp(page, 0, pageCount() - 1);
    const qint64 top = qint64(std::llround(page * pageStep()));
    verticalScrollBar()->setValue(int(std::min<qint64>(top / unit_, verticalScrollBar()->maximum())));
    if (page != current_) {
        // Near the end the view cannot bring the page to its top; it is current all the same.
        current_ = page;
        emit currentPageChanged(page);
    }
    viewport()->update();
}

void TPreviewWidget::setZoomFactor(double factor)
{
    mode_ = CustomZoom;
    applyZoom(factor);
}

void TPreviewWidget::setZoomMode(ZoomMode mode)
{
    mode_ = mode;
    applyFit();
}

void TPreviewWidget::zoomIn(double factor) { setZoomFactor(zoom_ * factor); }
void TPreviewWidget::zoomOut(double factor) { setZoomFactor(zoom_ / factor); }

void TPreviewWidget::applyFit()
{
    if (mode_ == CustomZoom) return;
    const double w = mmToPixels(report_.paperWidth(), kScreenDpi), h = mmToPixels(report_.paperHeight(), kScreenDpi);
    // Room for the scroll bar, so that fitting does not make it appear and change the fit.
    const double room = viewport()->width() - 2.0 * kGap - (verticalScrollBar()->isVisible() ? 0 : verticalScrollBar()->sizeHint().width());
    double factor = room / w;
    if (mode_ == FitInView) factor = std::min(factor, (viewport()->height() - 2.0 * kGap) / h);
    applyZoom(factor);
}

// A new zoom keeps the page that was current in view.
void TPreviewWidget::applyZoom(double factor)
{
    const int keep = current_;
    zoom_ = std::clamp(factor, kMinZoom, kMaxZoom);
    updateScrollBars();
    setCurrentPage(keep);
    viewport()->update();
    emit zoomChanged(zoom_);
}

void TPreviewWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (mode_ == CustomZoom) {
        updateScrollBars();
        updateCurrent();
    } else {
        applyFit();
    }
}

void TPreviewWidget::scrollContentsBy(int, int)
{
    updateCurrent();
    viewport()->update();
}

void TPreviewWidget::keyPressEvent(QKeyEvent* event)
{
    // Home and End go to the first and the last page, with Ctrl too (as in the lists); the
    // rest scrolls as usual.
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier));
    if (event->key() == Qt::Key_Home && plain) {
        setCurrentPage(0);
        return;
    }
    if (event->key() == Qt::Key_End && plain) {
        setCurrentPage(pageCount() - 1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TPreviewWidget::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zoomIn(1.1);
        else if (event->angleDelta().y() < 0)
            zoomOut(1.1);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

const QVector<QStringList>& TPreviewWidget::rowsOf(int page)
{
    if (auto* cached = rows_.object(page)) return *cached;
    const Paging& p = pages_->paging();
    // Owned here until the cache takes it: a source that fails to read leaks nothing.
    auto rows = std::make_unique<QVector<QStringList>>();
    if (counting_) {
        // Only the first page is shown while counting; fewer records than it holds are all.
        const int capacity = p.firstPageCapacity;
        if (page == 0) *rows = source_.firstRows(capacity);
        if (rows->size() < capacity && heightsOf_ < 0) {
            const int all = int(rows->size());
            QTimer::singleShot(0, this, [this, all] { recordsCounted(all); });
        }
        // As many as fit when some of them stretched.
        rows->resize(pages_->fitting(*rows, 0));
    } else if (const int n = p.recordsOn(page); n > 0) {
        *rows = source_.rows(p.firstRecord(page), n);
    }
    QVector<QStringList>* kept = rows.get();
    rows_.insert(page, rows.release());
    return *kept;
}

void TPreviewWidget::drawPage(QPainter& painter, int page, const QRectF& target)
{
    if (page < 0 || page >= pageCount()) return;
    const QVector<QStringList> rows = rowsOf(page); // read before anything is drawn
    painter.save();
    painter.fillRect(target, Qt::white);
    painter.setClipRect(target, Qt::IntersectClip);
    painter.translate(target.topLeft());
    const double scale = target.width() / mmToPixels(report_.paperWidth(), kLayoutDpi);
    painter.scale(scale, scale);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::black);
    const QPointF origin(mmToPixels(report_.LeftMargin(), kLayoutDpi), mmToPixels(report_.TopMargin(), kLayoutDpi));
    ReportTotals totals = totals_;
    if (pages_->summedFields().isEmpty()) {
        // A count alone is the paging's.
        totals.known = !counting_;
        totals.records = pages_->paging().records;
    }
    pages_->drawPage(painter, page, origin, rows, !counting_ && page == pageCount() - 1, totals);
    painter.restore();
}

void TPreviewWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (error_ || pageCount() == 0) return;
    const QSizeF page = pageSize();
    const double x = std::max<double>(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    const double top = double(offset());
    const double step = pageStep();
    const QRect exposed = event->rect();
    const int first = std::max(0, int(std::floor((top + exposed.top() - kGap) / step)));
    const int last = std::min(pageCount() - 1, int(std::floor((top + exposed.bottom()) / step)));
    for (int i = first; i <= last; ++i) {
        const QRectF target(x, kGap + i * step - top, page.width(), page.height());
        if (!target.intersects(exposed)) continue;
        painter.fillRect(target.translated(3, 3), QColor(0, 0, 0, 90));
        try {
            drawPage(painter, i, target);
        } catch (...) {
            // Painting must not throw into the toolkit: the error ends the preview instead.
            error_ = std::current_exception();
            QTimer::singleShot(0, this, &TPreviewWidget::failed);
            return;
        }
    }
}

// --- the dialog ---------------------------------------------------------------------------

namespace {

// The platform's print dialog, with the output file checked before the dialog's own checks
// of its fields (which open the file) run on its OK button.
class PrintDialog : public QPrintDialog {
public:
    PrintDialog(QPrinter* printer, std::function<bool(const QString&)> check, QWidget* parent)
        : QPrintDialog(printer, parent), check_(std::move(check))
    {
        auto* buttons = findChild<QDialogButtonBox*>();
        if (!check_ || !buttons) return;
        disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            // The box of the output file, enabled only while printing into a file.
            auto* file = findChild<QLineEdit*>(QStringLiteral("filename"));
            if (file && file->isEnabled() && !file->text().isEmpty() && !check_(file->text())) return;
            // The dialog's own checks, then its acceptance; without them (another version of
            // the platform), the printing itself says what fails.
            if (!QMetaObject::invokeMethod(this, "_q_checkFields")) accept();
        });
    }

private:
    std::function<bool(const QString&)> check_;
};

} // namespace

TPreviewDialog::TPreviewDialog(TQuickRep& report, RowSource& source, QPrinter* printer, std::function<void(QPrinter*)> print, QWidget* parent)
    : QDialog(parent), report_(report), paperBefore_(report.paper()), printer_(printer), print_(std::move(print)),
      preview_(new TPreviewWidget(report, source, this))
{
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(tr("Pratinjau Cetak"));

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    bar->setIconSize(QSize(24, 24));
    auto add = [&](const QIcon& icon, const QString& text, const char* name, auto slot) {
        QAction* a = bar->addAction(icon, text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* fitWidth = add(previewIcon("zoom-fit-width", "zoom-fit-width"), tr("Sesuaikan lebar"), "fitWidthAction",
                            [this] { preview_->setZoomMode(TPreviewWidget::FitToWidth); });
    QAction* fitPage = add(previewIcon("zoom-fit-best", "zoom-fit-page"), tr("Sesuaikan halaman"), "fitPageAction",
                           [this] { preview_->setZoomMode(TPreviewWidget::FitInView); });
    fitWidth->setCheckable(true);
    fitPage->setCheckable(true);
    fitWidth->setChecked(true);
    auto* fitGroup = new QActionGroup(this);
    fitGroup->addAction(fitWidth);
    fitGroup->addAction(fitPage);
    fitGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    zoom_ = new QComboBox(bar);
    zoom_->setObjectName(QStringLiteral("zoomFactor"));
    zoom_->setEditable(true);
    zoom_->setInsertPolicy(QComboBox::NoInsert);
    zoom_->setMinimumContentsLength(7);
    for (int percent : {12, 25, 50, 75, 100, 125, 150, 200, 400, 800}) zoom_->addItem(QStringLiteral("%1%").arg(percent));
    bar->addWidget(zoom_);
    connect(zoom_, &QComboBox::textActivated, this, &TPreviewDialog::zoomTyped);
    connect(zoom_->lineEdit(), &QLineEdit::editingFinished, this, &TPreviewDialog::zoomTyped);
    add(previewIcon("zoom-in", "zoom-in"), tr("Perbesar"), "zoomInAction", [this] { preview_->zoomIn(); })->setShortcut(QKeySequence::ZoomIn);
    add(previewIcon("zoom-out", "zoom-out"), tr("Perkecil"), "zoomOutAction", [this] {
        preview_->zoomOut();
    })->setShortcut(QKeySequence::ZoomOut);
    bar->addSeparator();

    first_ = add(previewIcon("go-first", "go-first"), tr("Halaman pertama"), "firstPageAction", [this] { preview_->setCurrentPage(0); });
    prev_ = add(previewIcon("go-previous", "go-previous"), tr("Halaman sebelumnya"), "prevPageAction",
                [this] { preview_->setCurrentPage(preview_->currentPage() - 1); });
    pageNumber_ = new QLineEdit(bar);
    pageNumber_->setObjectName(QStringLiteral("pageNumber"));
    pageNumber_->setAlignment(Qt::AlignRight);
    pageNumber_->setValidator(new QIntValidator(1, std::max(1, preview_->pageCount()), pageNumber_));
    pageNumber_->setMaximumWidth(pageNumber_->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 10);
    bar->addWidget(pageNumber_);
    pageTotal_ = new QLabel(bar);
    pageTotal_->setObjectName(QStringLiteral("pageTotal"));
    bar->addWidget(pageTotal_);
    connect(pageNumber_, &QLineEdit::editingFinished, this, [this] { preview_->setCurrentPage(pageNumber_->text().toInt() - 1); });
    next_ = add(previewIcon("go-next", "go-next"), tr("Halaman berikutnya"), "nextPageAction",
                [this] { preview_->setCurrentPage(preview_->currentPage() + 1); });
    last_ = add(previewIcon("go-last", "go-last"), tr("Halaman terakhir"), "lastPageAction",
                [this] { preview_->setCurrentPage(preview_->pageCount() - 1); });
    bar->addSeparator();
    add(previewIcon("document-page-setup", "page-setup"), tr("Pengaturan halaman"), "pageSetupAction", &TPreviewDialog::pageSetup);
    add(previewIcon("document-print", "printer"), tr("Cetak"), "printAction", &TPreviewDialog::print)->setShortcut(QKeySequence::Print);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(preview_);

    connect(preview_, &TPreviewWidget::currentPageChanged, this, &TPreviewDialog::updatePageNumber);
    connect(preview_, &TPreviewWidget::pageCountChanged, this, &TPreviewDialog::updatePageCount);
    connect(preview_, &TPreviewWidget::zoomChanged, this, &TPreviewDialog::updateZoomText);
    connect(preview_, &TPreviewWidget::failed, this, [this] {
        error_ = preview_->error();
        reject();
    });
    updatePageCount();
    updateZoomText();
    // Most of the screen, as a preview is read page by page.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(std::min(screen.width() * 4 / 5, 1000), screen.height() * 9 / 10);
    preview_->setFocus();
}

TPreviewDialog::~TPreviewDialog()
{
    // A paper chosen in the page setup was for this preview and its printing only.
    report_.setPaper(paperBefore_);
    // The boxes finish their editing as they lose focus while the dialog is taken down,
    // after the pages have gone.
    disconnect(zoom_->lineEdit(), nullptr, this, nullptr);
    disconnect(zoom_, nullptr, this, nullptr);
    disconnect(pageNumber_, nullptr, this, nullptr);
}

void TPreviewDialog::updatePageCount()
{
    // While the records are counted the total is not known yet.
    const int pages = preview_->pageCount();
    pageTotal_->setText(preview_->counting() ? QStringLiteral(" / \u2026 ") : QStringLiteral(" / %1 ").arg(pages));
    if (auto* validator = qobject_cast<QIntValidator*>(const_cast<QValidator*>(pageNumber_->validator())))
        validator->setTop(std::max(1, pages));
    updatePageNumber();
}

void TPreviewDialog::updatePageNumber()
{
    const int page = preview_->currentPage();
    pageNumber_->setText(QString::number(page + 1));
    first_->setEnabled(page > 0);
    prev_->setEnabled(page > 0);
    next_->setEnabled(page < preview_->pageCount() - 1);
    last_->setEnabled(page < preview_->pageCount() - 1);
}

void TPreviewDialog::updateZoomText()
{
    zoom_->setEditText(QStringLiteral("%1%").arg(std::lround(preview_->zoomFactor() * 100)));
    if (preview_->zoomMode() == TPreviewWidget::CustomZoom)
        for (auto* name : {"fitWidthAction", "fitPageAction"})
            if (auto* a = findChild<QAction*>(QLatin1String(name))) a->setChecked(false);
}

void TPreviewDialog::zoomTyped()
{
    QString text = zoom_->currentText().trimmed();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const double percent = QLocale().toDouble(text, &ok);
    const double value = ok ? percent : text.toDouble(&ok);
    if (ok && value > 0)
        preview_->setZoomFactor(value / 100.0);
    else
        updateZoomText();
}

void TPreviewDialog::pageSetup()
{
    // The papers the report prints on, portrait; the platform's page setup offered every size
    // and orientation, and the report printed on its own paper whatever was chosen there.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PaperSetup"));
    dialog.setWindowTitle(QStringLiteral("Pengaturan Halaman"));
    auto* paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("paperBox"));
    const QLocale locale(QLocale::Indonesian, QLocale::Indonesia);
    for (const Paper& p : papers()) {
        paper->addItem(QStringLiteral("%1 (%2 \u00d7 %3 mm)").arg(p.name, locale.toString(p.width), locale.toString(p.height)), p.name);
        if (p.name == report_.paper().name) paper->setCurrentIndex(paper->count() - 1);
    }
    auto* orientation = new QComboBox(&dialog);
    orientation->setObjectName(QStringLiteral("orientationBox"));
    orientation->addItem(QStringLiteral("Potret"));
    auto* note = new QLabel(QStringLiteral("Pilihan ini hanya untuk pencetakan ini. Kertas untuk semua meja diatur dengan: "
                                           "pajak-data letterhead set paper A4|F4|Letter"),
                            &dialog);
    note->setObjectName(QStringLiteral("paperNote"));
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Batal"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Kertas:"), paper);
    form->addRow(QStringLiteral("Arah:"), orientation);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(note->fontMetrics().averageCharWidth() * 60);
    if (dialog.exec() != QDialog::Accepted) return;
    if (const auto chosen = paperNamed(paper->currentData().toString()); chosen && chosen->name != report_.paper().name) {
        report_.setPaper(*chosen);
        preview_->repage();
    }
}

void TPreviewDialog::print()
{
    // The print dialog shows the paper the report prints on.
    printer_->setPageLayout(report_.pageLayout());
    PrintDialog dialog(printer_, outputCheck_, this);
    dialog.setWindowTitle(tr("Cetak"));
    // A range of pages can be chosen among those there are, once they are counted.
    if (!preview_->counting()) dialog.setMinMax(1, std::max(1, preview_->pageCount()));
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        print_(printer_);
    } catch (...) {
        error_ = std::current_exception();
        reject();
        return;
    }
    accept();
}

} // namespace pajak
