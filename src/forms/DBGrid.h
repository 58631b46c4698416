#pragma once
// The data grid: a read-only table over a table view. It reads rows page by page and keeps
// a bounded cache, so it never loads a whole table. The selected row and the view's current
// record follow each other.

#include "data/DataSource.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

namespace pajak {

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Model;
    Model* model_;
    TDataSource* source_ = nullptr;
    QStringList columns_;
    QList<int> fields_;  // view field index per column
    void rebind();
    void syncSelectionToCurrent();
    void applyColumnWidths();
};

} // namespace pajak
