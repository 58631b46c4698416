#include "forms/DBGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QList>
#include <QMap>
#include <QPainter>
#include <QStyledItemDelegate>

namespace pajak {

// Rows come from the view in pages; only the most recently used pages are kept, so memory
// stays bounded however far the operator scrolls.
class TDBGrid::Model : public QAbstractTableModel {
public:
    static constexpr int kPageRows = 64;
    static constexpr int kMaxPages = 32;

    explicit Model(QObject* parent) : QAbstractTableModel(parent) {}

    void setTable(TTable* table, const QList<int>& fieldIndexes)
    {
        beginResetModel();
        table_ = table;
        fields_ = fieldIndexes;
        clearCache();
        endResetModel();
    }

    void reload()
    {
        beginResetModel();
        clearCache();
        endResetModel();
    }

    void currentMoved(int previous, int current)
    {
        for (int row : {previous, current})
            if (row >= 0 && row < rowCount())
                emit headerDataChanged(Qt::Vertical, row, row);
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (parent.isValid() || !live_ || !table_ || !table_->Active())
            return 0;
        return table_->RecordCount();
    }

    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : fields_.size();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const QStringList* row = cachedRow(index.row());
        const int field = fields_.value(index.column(), -1);
        if (!row || field < 0 || field >= row->size())
            return {};
        return row->at(field);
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
            return section == currentRow_ ? QStringLiteral("\u25B6") : QString();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    int currentRow_ = -1;
    // Row numbers cost one pass over the table's key; a grid that has never been shown
    // asks for none, so that start-up stays as quick on a million rows as on ten.
    bool live_ = false;

private:
    void clearCache() const
    {
        pages_.clear();
        lru_.clear();
    }

    const QStringList* cachedRow(int row) const
    {
        const int page = row / kPageRows;
        auto it = pages_.find(page);
        if (it == pages_.end()) {
            if (pages_.size() >= kMaxPages) {
                pages_.remove(lru_.takeFirst());
            }
            it = pages_.insert(page, table_->Rows(page * kPageRows, kPageRows));
        } else {
            lru_.removeOne(page);
        }
        lru_.append(page);
        const int offset = row - page * kPageRows;
        return offset < it->size() ? &it->at(offset) : nullptr;
    }

    TTable* table_ = nullptr;
    QList<int> fields_;
    mutable QMap<int, QVector<QStringList>> pages_;
    mutable QList<int> lru_;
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
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionsClickable(false);
    // A fixed, narrow indicator column: measuring a million header sections would stall.
    verticalHeader()->setFixedWidth(12);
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
        connect(source_, &TDataSource::recordsChanged, this, [this] {
            model_->reload();
            syncSelectionToCurrent();
        });
        connect(source_, &TDataSource::currentChanged, this, &TDBGrid::syncSelectionToCurrent);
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

void TDBGrid::rebind()
{
    TTable* table = source_ ? source_->DataSet() : nullptr;
    QList<int> fields;
    if (table) {
        for (int i = 0; i < table->FieldCount(); ++i) {
            if (columns_.isEmpty() || columns_.contains(table->Fields(i)->FieldName()))
                fields.append(i);
        }
    }
    fields_ = fields;
    model_->setTable(table, fields);
    if (selectionModel()) {
        disconnect(selectionModel(), nullptr, this, nullptr);
        connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    TTable* t = source_ ? source_->DataSet() : nullptr;
                    if (t && current.isValid() && t->State() == TDataSetState::dsBrowse && t->CurrentRow() != current.row())
                        t->MoveTo(current.row());
                });
    }
    if (model_->live_)
        applyColumnWidths();
    syncSelectionToCurrent();
}

void TDBGrid::applyColumnWidths()
{
    TTable* table = source_ ? source_->DataSet() : nullptr;
    if (!table)
        return;
    const QFontMetrics cells(font());
    const QFontMetrics titles(horizontalHeader()->font());
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QString name = columnField(column);
        // n times the width of "0", measured as one run so that fractional advances add up.
        const int byWidth = cells.horizontalAdvance(QString(table->Fields(fields_[column])->Size(), QLatin1Char('0'))) + 4;
        const int byTitle = titles.horizontalAdvance(name) + 4;
        setColumnWidth(column, std::max(byWidth, byTitle));
    }
}

void TDBGrid::syncSelectionToCurrent()
{
    TTable* table = source_ ? source_->DataSet() : nullptr;
    const int previous = model_->currentRow_;
    const int row = model_->live_ && table && table->Active() ? table->CurrentRow() : -1;
    model_->currentRow_ = row;
    model_->currentMoved(previous, row);
    if (row < 0 || !selectionModel())
        return;
    const QModelIndex index = model_->index(row, std::max(0, currentIndex().column()));
    if (currentIndex().row() != row) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
}

void TDBGrid::showEvent(QShowEvent* event)
{
    if (!model_->live_) {
        // Measuring loads the grid's font: not before it is needed. The row height is set
        // while the grid still has no rows, since setting it later resizes every row.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        model_->live_ = true;
        model_->reload();
        applyColumnWidths();
        syncSelectionToCurrent();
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
        event->accept();  // no type-to-search either: on a large table it would scan every row
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace pajak
