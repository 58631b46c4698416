#pragma once
// The data grid: a read-only table over a table view. It holds only the rows that fit in it
// (a window onto the view, moved by its own scroll bar), so its cost and memory do not grow
// with the table. The window is anchored at the key of its top row and read by key, so
// that it shows its rows, and moves with the keys and the wheel, before the view knows its
// row numbers; the scroll bar takes its size and place when they are known (the view reads
// its row order in the background) and stays disabled until then. The selected row and the
// view's current record follow each other, and the current record is always one of the
// rows shown.

#include "data/DataSource.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

namespace pajak {

class TFindBar;

class TDBGrid : public QTableView {
    Q_OBJECT
    // The fields shown, by field name, in the table's order; empty shows every field.
    Q_PROPERTY(QStringList Columns READ Columns WRITE setColumns)
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void setDataSource(TDataSource* source);
    QStringList Columns() const;
    void setColumns(const QStringList& fieldNames);

    // The field name shown in column `column`.
    QString columnField(int column) const;
    // What the cell at `row` (of the rows held) and `column` shows of its text as the grid
    // stands; `whole` tells whether that is all of it (otherwise its tooltip shows it).
    QString shownText(int row, int column, bool* whole = nullptr) const;
    // The most characters a text column is made wide for: a wider field's texts end in "…".
    static constexpr int kMaxColumnChars = 30;
    // The view's row number shown in the grid's first row (model row r is view row
    // topRow() + r); -1 while the view's row numbers are not known.
    int topRow() const { return topNumber_; }

    // The find bar (Ctrl+F in the grid's window), made when the grid is first shown.
    TFindBar* findBar() const { return findBar_; }
    void openFind();

    // Rows are always within the window; only the columns scroll in the base class's way.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class Model;
    Model* model_;
    TDataSource* source_ = nullptr;
    QStringList columns_;
    QList<int> fields_;       // view field index per column
    pajak::TBookmark anchor_; // the record shown first; empty: the table's first
    int topNumber_ = -1;      // its row number, -1 while not known
    int visibleRows_ = 1;
    bool adjusting_ = false; // while the grid itself moves its window or scroll bar
    bool live_ = false;      // shown at least once
    TFindBar* findBar_ = nullptr;

    TTable* table() const;
    void rebind();
    void applyColumnWidths();
    // Reads the rows from the anchor on (fewer at the table's end are filled up from before).
    void readWindow();
    // Moves the window, if need be, so that the current record is shown, and selects it.
    void showCurrent();
    // Reads the window again and shows the current record (after the records changed).
    void refreshWindow();
    // Moves the window by `rows` rows by key, keeping the current record among them.
    void scrollByRows(int rows);
    void keepCurrentShown();
    void updateRowNumbers();
    void updateScrollBar();
    void syncSelectionToCurrent();
    void countVisibleRows();
    void layoutFindBar();
    void keepRowsInPlace();
    // The viewport's height that rows are shown in: above the find bar while it is open.
    int rowsHeight() const;
};

} // namespace pajak
