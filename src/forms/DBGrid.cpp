#include "forms/DBGrid.h"

#include "data/Amount.h"
#include "forms/FindBar.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QHelpEvent>

namespace pajak {

// The rows in the grid's window, read from the view whenever the window moves or the view's
// records change. A few dozen rows at most.
class TDBGrid::Model : public QAbstractTableModel {
public:
    explicit Model(QObject* parent) : QAbstractTableModel(parent) {}

    void setTable(TTable* table, const QList<int>& fieldIndexes)
    {
        beginResetModel();
        table_ = table;
        fields_ = fieldIndexes;
        amounts_.clear();
        for (int field : fields_) amounts_ << (table_ && amount::isAmountField(table_->Fields(field)->FieldName()));
        rows_.clear();
        endResetModel();
    }

    // Shows `rows`. Rows are inserted or removed only where the count changes, so the
    // columns keep their widths and the view its scroll position.
    void setWindow(QVector<TRecord> rows)
    {
        const int old = int(rows_.size());
        const int now = int(rows.size());
        // The rows both windows hold change first: an insert or a removal may change no other row.
        for (int r = 0; r < std::min(old, now); ++r) rows_[r] = rows[r];
        if (now > old) {
            beginInsertRows({}, old, now - 1);
            rows_ = std::move(rows);
            endInsertRows();
        } else if (now < old) {
            beginRemoveRows({}, now, old - 1);
            rows_ = std::move(rows);
            endRemoveRows();
        } else {
            rows_ = std::move(rows);
        }
        if (now > 0 && !fields_.isEmpty()) emit dataChanged(index(0, 0), index(now - 1, int(fields_.size()) - 1), {Qt::DisplayRole});
    }

    const QVector<TRecord>& rows() const { return rows_; }

    // The model row of the record `bookmark` names among the first `limit` rows; -1 when not.
    int rowOf(const TBookmark& bookmark, int limit) const
    {
        if (bookmark.isEmpty()) return -1;
        for (int r = 0; r < std::min(limit, int(rows_.size())); ++r)
            if (rows_[r].bookmark == bookmark) return r;
        return -1;
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(fields_.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows_.size()) return {};
        // Amounts stand on the right edge, with thousands dots when they are digits.
        const bool amountColumn = amounts_.value(index.column(), false);
        if (role == Qt::TextAlignmentRole) return int((amountColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        const QStringList& row = rows_.at(index.row()).texts;
        const int field = fields_.value(index.column(), -1);
        if (field < 0 || field >= row.size()) return QVariant();
        return amountColumn ? amount::display(row.at(field)) : row.at(field);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (!table_) return {};
        if (orientation == Qt::Horizontal) {
            if (role == Qt::DisplayRole && section < fields_.size()) return table_->Fields(fields_[section])->FieldName();
            return {};
        }
        // The indicator column marks the current record.
        if (role == Qt::DisplayRole)
            return section < rows_.size() && !current_.isEmpty() && rows_[section].bookmark == current_ ? QStringLiteral("\u25B6")
                                                                                                        : QString();
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    TBookmark current_; // the view's current record, for the indicator

private:
    TTable* table_ = nullptr;
    QList<int> fields_;
    QList<bool> amounts_; // per column: the field holds amounts
    QVector<TRecord> rows_;
};

namespace {

// What a cell shows of `text` in `width` pixels: the whole text when it fits; a name or an
// NPWP cut short with "…" at its end; an amount only whole, or "…" alone, since any part of
// its digits reads as another amount.
QString fitted(const QFontMetrics& fm, const QString& text, bool amount, int width)
{
    if (fm.horizontalAdvance(text) <= width) return text;
    if (!amount) return fm.elidedText(text, Qt::ElideRight, std::max(0, width));
    const QString ellipsis(QChar(0x2026));
    return fm.horizontalAdvance(ellipsis) <= width ? ellipsis : QString();
}

// The room a cell's text has: 2 pixels in from its left edge and 1 from the line on its
// right (a column is its width's digits wide plus 4 pixels, the line included), within the
// part of the cell the grid shows (a column at the grid's edge shows in part).
QRect textRoom(const QRect& cell, const QWidget* viewport, int right = 1)
{
    const QRect room = cell.adjusted(2, 0, -right, 0);
    return viewport ? room.intersected(viewport->rect()) : room;
}

const QWidget* viewportOf(const QWidget* widget)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    return view ? view->viewport() : nullptr;
}

class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text drawn in the cell `index` at `cell`, and whether it is all of it.
    static QString shown(const QStyleOptionViewItem& opt, const QModelIndex& index, const QRect& cell, bool* whole = nullptr)
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool amount = index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
        const QString drawn = fitted(QFontMetrics(opt.font), text, amount, textRoom(cell, viewportOf(opt.widget)).width());
        if (whole) *whole = drawn == text;
        return drawn;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = shown(opt, index, opt.rect);
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        const Qt::Alignment align = (opt.displayAlignment & Qt::AlignRight) ? Qt::AlignRight : Qt::AlignLeft;
        // 2 pixels in from both edges where the text leaves them.
        const QRect inside = textRoom(opt.rect, viewportOf(widget), 2);
        const bool roomy = QFontMetrics(opt.font).horizontalAdvance(text) <= inside.width();
        painter->drawText(roomy ? inside : textRoom(opt.rect, viewportOf(widget)), align | Qt::AlignVCenter, text);
        painter->restore();
    }

    // A text the cell shows in part shows whole in a tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid()) return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        bool whole = true;
        shown(opt, index, opt.rect, &whole);
        if (whole) {
            QToolTip::hideText();
            event->ignore();
            return false;
        }
        QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view, view->visualRect(index));
        return true;
    }
};

} // namespace

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new Model(this))
{
    setModel(model_);
    setItemDelegate(new CellDelegate(this));
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setShowGrid(true);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setFixedWidth(12); // the narrow indicator column
}

TDBGrid::~TDBGrid() = default;

TDataSource* TDBGrid::DataSource() const { return source_; }

void TDBGrid::setDataSource(TDataSource* source)
{
    if (source_ == source) return;
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &TDataSource::dataSetChanged, this, &TDBGrid::rebind);
        connect(source_, &TDataSource::recordsChanged, this, &TDBGrid::refreshWindow);
        connect(source_, &TDataSource::currentChanged, this, &TDBGrid::showCurrent);
        connect(source_, &TDataSource::rowNumbersChanged, this, &TDBGrid::updateRowNumbers);
    }
    rebind();
}

QStringList TDBGrid::Columns() const { return columns_; }

void TDBGrid::setColumns(const QStringList& fieldNames)
{
    columns_ = fieldNames;
    rebind();
}

QString TDBGrid::shownText(int row, int column, bool* whole) const
{
    const QModelIndex index = model_->index(row, column);
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.font = font();
    opt.widget = this;
    return CellDelegate::shown(opt, index, visualRect(index), whole);
}

QString TDBGrid::columnField(int column) const { return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(); }

TTable* TDBGrid::table() const { return source_ ? source_->DataSet() : nullptr; }

void TDBGrid::rebind()
{
    TTable* t = table();
    fields_.clear();
    if (t) {
        for (int i = 0; i < t->FieldCount(); ++i) {
            if (columns_.isEmpty() || columns_.contains(t->Fields(i)->FieldName())) fields_.append(i);
        }
    }
    model_->setTable(t, fields_);
    anchor_.clear();
    topNumber_ = -1;
    if (selectionModel()) {
        disconnect(selectionModel(), nullptr, this, nullptr);
        connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
            TTable* t = table();
            if (adjusting_ || !t || !current.isValid() || t->State() != TDataSetState::dsBrowse) return;
            const auto& rows = model_->rows();
            if (current.row() < rows.size() && rows[current.row()].bookmark != t->Bookmark()) t->GotoBookmark(rows[current.row()].bookmark);
        });
    }
    if (live_) {
        applyColumnWidths();
        refreshWindow();
    }
}

void TDBGrid::applyColumnWidths()
{
    TTable* t = table();
    if (!t) return;
    const QFontMetrics cells(font());
    const QFontMetrics titles(horizontalHeader()->font());
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QString name = columnField(column);
        const TField* field = t->Fields(fields_[column]);
        // n times the width of "0", measured as one run so that fractional advances add up;
        // an amount's column holds the widest amount with its thousands dots, and a wide text
        // column shows its first kMaxColumnChars characters' room and the rest in a tooltip.
        const bool amount = amount::isAmountField(field->FieldName());
        const int chars = amount ? field->Size() : std::min(field->Size(), kMaxColumnChars);
        int byWidth = cells.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 4;
        if (amount) byWidth = std::max(byWidth, cells.horizontalAdvance(amount::display(QString(chars, QLatin1Char('9')))) + 4);
        const int byTitle = titles.horizontalAdvance(name) + 4;
        setColumnWidth(column, std::max(byWidth, byTitle));
    }
}

void TDBGrid::countVisibleRows()
{
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    visibleRows_ = std::max(1, rowsHeight() / rowHeight);
}

int TDBGrid::rowsHeight() const { return viewport()->height() - (findBar_ && findBar_->isVisible() ? findBar_->height() : 0); }

void TDBGrid::layoutFindBar()
{
    if (!findBar_) return;
    // Over the grid's bottom rows, from the indicator column to the scroll bar.
    const QRect inside = contentsRect();
    const QRect rows = viewport()->geometry();
    const int height = findBar_->sizeHint().height();
    findBar_->setGeometry(inside.left(), rows.bottom() + 1 - height, rows.right() + 1 - inside.left(), height);
}

void TDBGrid::openFind()
{
    if (!findBar_) return;
    const bool wasOpen = findBar_->isVisible();
    layoutFindBar();
    findBar_->open();
    if (!wasOpen) {
        countVisibleRows();
        refreshWindow(); // the current record stays above the bar
    }
}

void TDBGrid::readWindow()
{
    TTable* t = table();
    if (!live_ || !t || !t->Active()) return;
    // One row more than fits, for the partly shown row at the bottom.
    QVector<TRecord> rows = t->RecordsFrom(anchor_, true, visibleRows_ + 1);
    if (rows.size() < visibleRows_) {
        // At the table's end the window ends with the last record, filled up from before.
        const TBookmark first = rows.isEmpty() ? TBookmark() : rows.first().bookmark;
        QVector<TRecord> before = t->RecordsBefore(first, visibleRows_ - int(rows.size()));
        if (!before.isEmpty()) {
            before += rows;
            rows = std::move(before);
        }
    }
    anchor_ = rows.isEmpty() ? TBookmark() : rows.first().bookmark;
    adjusting_ = true;
    model_->setWindow(std::move(rows));
    adjusting_ = false;
    topNumber_ = anchor_.isEmpty() ? 0 : t->KnownRowOf(anchor_);
    updateScrollBar();
}

void TDBGrid::refreshWindow()
{
    TTable* t = table();
    if (!live_ || !t || !t->Active()) return;
    readWindow();
    showCurrent();
}

void TDBGrid::showCurrent()
{
    TTable* t = table();
    if (!live_ || !t || !t->Active()) return;
    const TBookmark current = t->Bookmark();
    if (!current.isEmpty() && model_->rowOf(current, visibleRows_) < 0) {
        const auto& rows = model_->rows();
        if (rows.isEmpty() || t->BookmarkLess(current, rows.first().bookmark)) {
            anchor_ = current; // above the window: it becomes the top row
        } else {
            // Below it: it becomes the bottom row.
            const QVector<TRecord> before = t->RecordsBefore(current, visibleRows_ - 1);
            anchor_ = before.isEmpty() ? current : before.first().bookmark;
        }
        readWindow();
    }
    syncSelectionToCurrent();
}

void TDBGrid::scrollByRows(int rows)
{
    TTable* t = table();
    if (!live_ || !t || !t->Active() || rows == 0) return;
    const auto& shown = model_->rows();
    if (rows > 0 && !shown.isEmpty()) {
        const QVector<TRecord> after = t->RecordsFrom(shown.first().bookmark, false, rows);
        if (!after.isEmpty()) anchor_ = after.last().bookmark;
    } else if (rows < 0) {
        const QVector<TRecord> before = t->RecordsBefore(anchor_, -rows);
        if (!before.isEmpty()) anchor_ = before.first().bookmark;
    }
    readWindow();
    keepCurrentShown();
}

// The current record stays among the rows shown, as the operator sees it.
void TDBGrid::keepCurrentShown()
{
    TTable* t = table();
    const auto& rows = model_->rows();
    const int shown = std::min(visibleRows_, int(rows.size()));
    if (!t || shown == 0) {
        syncSelectionToCurrent();
        return;
    }
    const TBookmark current = t->Bookmark();
    if (!current.isEmpty() && model_->rowOf(current, shown) < 0 && t->State() == TDataSetState::dsBrowse) {
        const bool above = t->BookmarkLess(current, rows.first().bookmark);
        t->GotoBookmark(rows[above ? 0 : shown - 1].bookmark); // its signal selects it
        return;
    }
    syncSelectionToCurrent();
}

void TDBGrid::updateRowNumbers()
{
    TTable* t = table();
    if (!live_ || !t || !t->Active()) return;
    topNumber_ = anchor_.isEmpty() ? 0 : t->KnownRowOf(anchor_);
    updateScrollBar();
}

void TDBGrid::updateScrollBar()
{
    TTable* t = table();
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker block(bar);
    const int total = live_ && t && t->Active() ? t->KnownRecordCount() : 0;
    if (total < 0 || topNumber_ < 0) {
        // Row numbers still being read: no size or place to show yet.
        bar->setRange(0, 0);
        bar->setEnabled(false);
        return;
    }
    bar->setEnabled(true);
    bar->setRange(0, std::max(0, total - visibleRows_));
    bar->setPageStep(visibleRows_);
    bar->setSingleStep(1);
    bar->setValue(topNumber_);
}

void TDBGrid::syncSelectionToCurrent()
{
    TTable* t = table();
    const TBookmark current = live_ && t && t->Active() ? t->Bookmark() : TBookmark();
    model_->current_ = current;
    verticalHeader()->viewport()->update();
    if (!selectionModel()) return;
    adjusting_ = true;
    const int row = model_->rowOf(current, int(model_->rows().size()));
    if (row >= 0) {
        const QModelIndex index = model_->index(row, std::max(0, currentIndex().column()));
        if (currentIndex() != index || !selectionModel()->isRowSelected(index.row(), {}))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clear();
    }
    adjusting_ = false;
    keepRowsInPlace();
    // The rows under a fixed window change meaning when the window moves, and a selection
    // set from inside a key's move is not repainted by the base class: the few rows held
    // are drawn again, so that the highlight is never left on a row that is not current.
    viewport()->update();
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, 0);
    // A cell draws what fits of it in the part the grid shows (a name cut with "…", an amount
    // whole or as "…" alone), so the pixels a sideways scroll moves are stale: all is drawn again.
    if (dx != 0) viewport()->update();
    if (dy == 0 || adjusting_) return;
    // The scroll bar moves the window: its value is a row number, so it moves only once the
    // row numbers are known.
    TTable* t = table();
    if (!live_ || !t || !t->Active()) return;
    const QVector<TRecord> top = t->KnownRecordsAt(verticalScrollBar()->value(), 1);
    if (top.isEmpty()) return;
    anchor_ = top.first().bookmark;
    readWindow();
    keepCurrentShown();
}

void TDBGrid::wheelEvent(QWheelEvent* event)
{
    // By key, so that the wheel works before the row numbers are known too.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    scrollByRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void TDBGrid::mousePressEvent(QMouseEvent* event)
{
    // A click makes the record under it current, and the grid then selects the current
    // record itself: left to the base class, a click on the partly shown bottom row would
    // select the row that the window's move brought under the pointer instead.
    TTable* t = table();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!live_ || !t || !t->Active()) {
        QTableView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    event->accept();
    if (!index.isValid()) return; // below the last row: the base class would clear the selection
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    const auto& rows = model_->rows();
    if (index.row() >= rows.size()) return;
    // Only the column is the cell's; the row is always the current record's.
    adjusting_ = true;
    if (selectionModel())
        selectionModel()->setCurrentIndex(model_->index(currentIndex().isValid() ? currentIndex().row() : index.row(), index.column()),
                                          QItemSelectionModel::NoUpdate);
    adjusting_ = false;
    if (t->State() == TDataSetState::dsBrowse && rows[index.row()].bookmark != t->Bookmark())
        t->GotoBookmark(rows[index.row()].bookmark); // its signal shows and selects it
    showCurrent();
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TDBGrid::mouseMoveEvent(QMouseEvent* event)
{
    // No selection by dragging: the one selected row is the current record.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void TDBGrid::updateGeometries()
{
    // The base class sets the scroll bar for the rows it holds; the grid's own range is put
    // back right after.
    adjusting_ = true;
    QTableView::updateGeometries();
    adjusting_ = false;
    updateScrollBar();
    keepRowsInPlace();
}

void TDBGrid::keepRowsInPlace()
{
    // The window's first row is always drawn at the top: the base class, left to itself,
    // offsets the rows by what it takes its scroll bar's value to be, and leaves the top
    // row half hidden.
    if (verticalHeader()->offset() != 0) {
        verticalHeader()->setOffset(0);
        viewport()->update();
    }
}

void TDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    layoutFindBar();
    const int before = visibleRows_;
    countVisibleRows();
    if (visibleRows_ != before) refreshWindow();
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    adjusting_ = true;
    QTableView::scrollTo(index, hint);
    adjusting_ = false;
    updateScrollBar();
    keepRowsInPlace();
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    TTable* t = table();
    if (!live_ || !t || !t->Active() || t->IsEmpty()) return QTableView::moveCursor(cursorAction, modifiers);
    const bool browsing = t->State() == TDataSetState::dsBrowse;
    const TBookmark current = t->Bookmark();
    bool vertical = true;
    // Every move goes by key: none of them waits for the row numbers.
    switch (cursorAction) {
    case MoveUp:
        if (browsing) t->Prior();
        break;
    case MoveDown:
        if (browsing) t->Next();
        break;
    case MovePageUp:
        if (browsing) {
            const QVector<TRecord> before = t->RecordsBefore(current, visibleRows_);
            if (!before.isEmpty()) t->GotoBookmark(before.first().bookmark);
        }
        break;
    case MovePageDown:
        if (browsing) {
            const QVector<TRecord> after = t->RecordsFrom(current, false, visibleRows_);
            if (!after.isEmpty()) t->GotoBookmark(after.last().bookmark);
        }
        break;
    case MoveHome:
        if (!(modifiers & Qt::ControlModifier)) {
            vertical = false;
            break;
        }
        if (browsing) t->First();
        break;
    case MoveEnd:
        if (!(modifiers & Qt::ControlModifier)) {
            vertical = false;
            break;
        }
        if (browsing) t->Last();
        break;
    default: vertical = false; break;
    }
    if (!vertical) return QTableView::moveCursor(cursorAction, modifiers); // across the columns
    showCurrent();
    const int column = std::max(0, currentIndex().column());
    const int row = model_->rowOf(t->Bookmark(), int(model_->rows().size()));
    return model_->index(std::max(0, row), column);
}

void TDBGrid::hideEvent(QHideEvent* event)
{
    // Leaving the window closes the find bar.
    if (findBar_) findBar_->close(nullptr);
    QTableView::hideEvent(event);
}

void TDBGrid::showEvent(QShowEvent* event)
{
    if (!findBar_) {
        findBar_ = new TFindBar(this, [this] { return table(); });
        connect(findBar_, &TFindBar::closed, this, [this] {
            countVisibleRows();
            refreshWindow();
        });
        // Ctrl+F anywhere in the grid's window, whichever control has the focus.
        auto* shortcut = new QShortcut(QKeySequence::Find, window());
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &TDBGrid::openFind);
    }
    if (!live_) {
        // Measuring loads the grid's font: not before it is needed.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        live_ = true;
        applyColumnWidths();
        countVisibleRows();
        refreshWindow();
    }
    QTableView::showEvent(event);
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    // Read-only: the keys that would begin or delete a record, or edit a cell, do nothing.
    switch (event->key()) {
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_F2: event->accept(); return;
    default: break;
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->accept(); // no type-to-search either
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace pajak
