#include "forms/DBGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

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
        rows_.clear();
        top_ = 0;
        endResetModel();
    }

    // Shows `count` view rows from `top` on. Rows are inserted or removed only where the
    // count changes, so the columns keep their widths and the view its scroll position.
    void setWindow(int top, int count)
    {
        QVector<QStringList> rows = count > 0 && table_ ? table_->Rows(top, count) : QVector<QStringList>();
        const int old = int(rows_.size());
        const int now = int(rows.size());
        top_ = top;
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
        if (now > 0 && !fields_.isEmpty())
            emit dataChanged(index(0, 0), index(now - 1, int(fields_.size()) - 1), {Qt::DisplayRole});
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }

    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(fields_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rows_.size())
            return {};
        const QStringList& row = rows_.at(index.row());
        const int field = fields_.value(index.column(), -1);
        return field >= 0 && field < row.size() ? row.at(field) : QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (!table_)
            return {};
        if (orientation == Qt::Horizontal) {
            if (role == Qt::DisplayRole && section < fields_.size())
                return table_->Fields(fields_[section])->FieldName();
            return {};
        }
        // The indicator column marks the current record.
        if (role == Qt::DisplayRole)
            return top_ + section == currentRow_ ? QStringLiteral("\u25B6") : QString();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    int currentRow_ = -1;  // the view's current row, for the indicator

private:
    TTable* table_ = nullptr;
    QList<int> fields_;
    QVector<QStringList> rows_;
    int top_ = 0;
};

namespace {

// Cells draw their text 2 pixels in from the left, as the column width rule assumes; the
// style's wider margins would cut a full-width value short.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        painter->save();
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(opt.rect.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }
};

} // namespace

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent)
    , model_(new Model(this))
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
    verticalHeader()->setFixedWidth(12);  // the narrow indicator column
}

TDBGrid::~TDBGrid() = default;

TDataSource* TDBGrid::DataSource() const
{
    return source_;
}

void TDBGrid::setDataSource(TDataSource* source)
{
    if (source_ == source)
        return;
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &TDataSource::dataSetChanged, this, &TDBGrid::rebind);
        connect(source_, &TDataSource::recordsChanged, this, &TDBGrid::refreshWindow);
        connect(source_, &TDataSource::currentChanged, this, [this] {
            if (TTable* t = table(); live_ && t && t->Active())
                showRow(t->CurrentRow());
        });
    }
    rebind();
}

QStringList TDBGrid::Columns() const
{
    return columns_;
}

void TDBGrid::setColumns(const QStringList& fieldNames)
{
    columns_ = fieldNames;
    rebind();
}

QString TDBGrid::columnField(int column) const
{
    return model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

TTable* TDBGrid::table() const
{
    return source_ ? source_->DataSet() : nullptr;
}

void TDBGrid::rebind()
{
    TTable* t = table();
    fields_.clear();
    if (t) {
        for (int i = 0; i < t->FieldCount(); ++i) {
            if (columns_.isEmpty() || columns_.contains(t->Fields(i)->FieldName()))
                fields_.append(i);
        }
    }
    model_->setTable(t, fields_);
    top_ = 0;
    if (selectionModel()) {
        disconnect(selectionModel(), nullptr, this, nullptr);
        connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
            TTable* t = table();
            if (adjusting_ || !t || !current.isValid() || t->State() != TDataSetState::dsBrowse)
                return;
            if (t->CurrentRow() != top_ + current.row())
                t->MoveTo(top_ + current.row());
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
    if (!t)
        return;
    const QFontMetrics cells(font());
    const QFontMetrics titles(horizontalHeader()->font());
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QString name = columnField(column);
        // n times the width of "0", measured as one run so that fractional advances add up.
        const int byWidth = cells.horizontalAdvance(QString(t->Fields(fields_[column])->Size(), QLatin1Char('0'))) + 4;
        const int byTitle = titles.horizontalAdvance(name) + 4;
        setColumnWidth(column, std::max(byWidth, byTitle));
    }
}

void TDBGrid::countVisibleRows()
{
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    visibleRows_ = std::max(1, viewport()->height() / rowHeight);
}

void TDBGrid::refreshWindow()
{
    TTable* t = table();
    if (!live_ || !t || !t->Active())
        return;
    // Row numbers cost one pass over the table's key; a grid that has never been shown
    // asks for none, so that start-up stays as quick on a million rows as on ten.
    showRow(t->CurrentRow());
}

void TDBGrid::showRow(int row)
{
    TTable* t = table();
    if (!live_ || !t || !t->Active())
        return;
    const int total = t->RecordCount();
    if (row >= 0) {
        if (row < top_)
            top_ = row;
        else if (row >= top_ + visibleRows_)
            top_ = row - visibleRows_ + 1;
    }
    top_ = std::clamp(top_, 0, std::max(0, total - visibleRows_));
    adjusting_ = true;
    // One row more than fits, for the partly shown row at the bottom.
    model_->setWindow(top_, std::min(visibleRows_ + 1, total - top_));
    adjusting_ = false;
    updateScrollBar();
    syncSelectionToCurrent();
}

void TDBGrid::updateScrollBar()
{
    TTable* t = table();
    const int total = live_ && t && t->Active() ? t->RecordCount() : 0;
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker block(bar);
    bar->setRange(0, std::max(0, total - visibleRows_));
    bar->setPageStep(visibleRows_);
    bar->setSingleStep(1);
    bar->setValue(top_);
}

void TDBGrid::syncSelectionToCurrent()
{
    TTable* t = table();
    const int row = live_ && t && t->Active() ? t->CurrentRow() : -1;
    model_->currentRow_ = row;
    verticalHeader()->viewport()->update();
    if (!selectionModel())
        return;
    adjusting_ = true;
    if (row >= top_ && row < top_ + model_->rowCount()) {
        const QModelIndex index = model_->index(row - top_, std::max(0, currentIndex().column()));
        if (currentIndex() != index || !selectionModel()->isRowSelected(index.row(), {}))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clear();
    }
    adjusting_ = false;
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, 0);
    if (dy == 0 || adjusting_)
        return;
    // The scroll bar moves the window; the current record stays among the rows shown, as
    // the operator sees it.
    TTable* t = table();
    if (!live_ || !t || !t->Active())
        return;
    top_ = verticalScrollBar()->value();
    const int current = t->CurrentRow();
    const int last = std::min(top_ + visibleRows_, t->RecordCount()) - 1;
    if (current >= 0 && (current < top_ || current > last) && t->State() == TDataSetState::dsBrowse) {
        t->MoveTo(std::clamp(current, top_, std::max(top_, last)));  // its signal redraws the window
        return;
    }
    showRow(-1);
}

void TDBGrid::updateGeometries()
{
    // The base class sets the scroll bar for the rows it holds; the grid's own range is put
    // back right after.
    adjusting_ = true;
    QTableView::updateGeometries();
    adjusting_ = false;
    updateScrollBar();
}

void TDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    const int before = visibleRows_;
    countVisibleRows();
    if (visibleRows_ != before)
        refreshWindow();
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    adjusting_ = true;
    QTableView::scrollTo(index, hint);
    adjusting_ = false;
    updateScrollBar();
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    TTable* t = table();
    if (!live_ || !t || !t->Active() || t->IsEmpty())
        return QTableView::moveCursor(cursorAction, modifiers);
    const int total = t->RecordCount();
    const int current = std::max(0, t->CurrentRow());
    int target = -1;
    switch (cursorAction) {
    case MoveUp: target = current - 1; break;
    case MoveDown: target = current + 1; break;
    case MovePageUp: target = current - visibleRows_; break;
    case MovePageDown: target = current + visibleRows_; break;
    case MoveHome: if (modifiers & Qt::ControlModifier) target = 0; break;
    case MoveEnd: if (modifiers & Qt::ControlModifier) target = total - 1; break;
    default: break;
    }
    if (target < 0 && cursorAction != MoveUp && cursorAction != MovePageUp)
        return QTableView::moveCursor(cursorAction, modifiers);  // across the columns
    target = std::clamp(target, 0, total - 1);
    if (t->State() == TDataSetState::dsBrowse && target != t->CurrentRow())
        t->MoveTo(target);  // moves the window through currentChanged
    else
        showRow(target);
    const int column = std::max(0, currentIndex().column());
    return model_->index(std::clamp(t->CurrentRow() - top_, 0, std::max(0, model_->rowCount() - 1)), column);
}

void TDBGrid::showEvent(QShowEvent* event)
{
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
    case Qt::Key_F2:
        event->accept();
        return;
    default:
        break;
    }
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->accept();  // no type-to-search either
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace pajak
