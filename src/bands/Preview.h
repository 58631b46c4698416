#pragma once
// The print preview of a report: its pages in a column to scroll through, each drawn only
// when it comes into view, so that the first page shows at once whatever the number of
// records. The dialog around it zooms, fits, moves between pages, sets up the page and
// prints, as a print preview does.

#include "bands/QuickRep.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QDialog>

#include <exception>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;

namespace pajak {

class TPreviewWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ZoomMode { CustomZoom, FitToWidth, FitInView };

    // Pages of `report` with records from `source`; both must outlive the widget.
    TPreviewWidget(const TQuickRep& report, RowSource& source, QWidget* parent = nullptr);
    ~TPreviewWidget() override;

    // The number of pages; 1 while the records are still being counted (the first page
    // shows meanwhile).
    int pageCount() const;
    bool counting() const { return counting_; }
    // The summary's totals are still being added up (shown as "…" meanwhile).
    bool addingUp() const;
    int currentPage() const { return current_; } // from 0
    void setCurrentPage(int page);
    double zoomFactor() const { return zoom_; } // 1 is the paper's size at 96 pixels per inch
    void setZoomFactor(double factor);
    ZoomMode zoomMode() const { return mode_; }
    void setZoomMode(ZoomMode mode);
    void zoomIn(double factor = 1.25);
    void zoomOut(double factor = 1.25);

    // Draws page `page` into `target` (device units of `painter`), as the preview shows it.
    void drawPage(QPainter& painter, int page, const QRectF& target);
    // Pages the report anew after its paper changed.
    void repage();
    // The first error raised while drawing a page (the records could not be read).
    std::exception_ptr error() const { return error_; }

signals:
    void currentPageChanged(int page);
    // The records were counted: the page count is now the report's.
    void pageCountChanged(int pages);
    void zoomChanged(double factor);
    // A page could not be drawn; error() holds why.
    void failed();
    // The summary's totals are known.
    void addedUp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSizeF pageSize() const; // in viewport pixels at the present zoom
    double pageStep() const; // a page and the gap below it
    qint64 offset() const;
    void updateScrollBars();
    void updateCurrent();
    void applyFit();
    void applyZoom(double factor);
    const QVector<QStringList>& rowsOf(int page);
    void recordsCounted(int records);
    // Reads the next run of records for their heights (a report whose names may stretch),
    // and pages them once all are read.
    void readHeights();
    void countingDone(int records);
    // Takes the totals in once the source has added them up (started at once, beside the count).
    void updateTotals();

    const TQuickRep& report_;
    RowSource& source_;
    std::unique_ptr<TReportPages> pages_;
    QCache<int, QVector<QStringList>> rows_;
    double zoom_ = 1.0;
    ZoomMode mode_ = FitToWidth;
    int current_ = 0;
    qint64 unit_ = 1; // pixels per step of the vertical scroll bar, for very long reports
    bool counting_ = false;
    // The records' heights, read a run at a time from the event loop once they are counted,
    // when a record may stretch: until they are all read, the pages are still being counted.
    int heightsOf_ = -1; // the records counted, while their heights are read; -1 otherwise
    int heightsRead_ = 0;
    TallRecords tall_;
    ReportTotals totals_; // of the summed fields; known once all are added up
    std::exception_ptr error_;
};

class TPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // `print` prints the report onto the printer the user chose; the dialog closes after it.
    // A paper chosen in its page setup applies to the report until the dialog is destroyed.
    TPreviewDialog(TQuickRep& report, RowSource& source, QPrinter* printer, std::function<void(QPrinter*)> print, QWidget* parent = nullptr);
    ~TPreviewDialog() override;

    TPreviewWidget* previewWidget() const { return preview_; }
    // Asked with the output file named in the print dialog, before that dialog closes;
    // false keeps the dialog open (the check tells the user why). The platform's dialog
    // opens and closes the file to see that it can be written, and closing any descriptor
    // of a file drops every lock this process holds on it: a table file a view holds open
    // must be refused before that.
    void setOutputFileCheck(std::function<bool(const QString& file)> check) { outputCheck_ = std::move(check); }
    // Why the preview ended early: a page that could not be drawn, or the printing.
    std::exception_ptr error() const { return error_; }

private:
    void print();
    void pageSetup();
    void updatePageNumber();
    void updatePageCount();
    void updateZoomText();
    void zoomTyped();

    TQuickRep& report_;
    Paper paperBefore_;
    QPrinter* printer_;
    std::function<void(QPrinter*)> print_;
    std::function<bool(const QString&)> outputCheck_;
    TPreviewWidget* preview_;
    QLineEdit* pageNumber_;
    QLabel* pageTotal_;
    QComboBox* zoom_;
    QAction *first_, *prev_, *next_, *last_;
    std::exception_ptr error_;
};

} // namespace pajak
