// What a screen reader sees of a grid: a table of its 2 x 13 cells, named after its form and
// described by its hint, with no row or column headers of its own: the heading of a note is
// already part of the note cell's name, and the item view's hidden section headers are not
// shown to anyone.
#pragma once

#include "string_grid.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <array>

class StringGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit StringGridAccessible(StringGrid *grid);
    ~StringGridAccessible() override;

    void *interface_cast(QAccessible::InterfaceType type) override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // The table, row by row: child index row * ColCount + column.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The cells read the grid whenever asked, so a change of the model leaves nothing stale.
    void modelChange(QAccessibleTableModelChangeEvent *) override { }

private:
    StringGrid *grid() const;

    // The cells' interfaces, made when first asked for and registered with Qt, which hands out
    // their ids; they go with the table.
    mutable std::array<QAccessible::Id, StringGrid::RowCount * StringGrid::ColCount> m_cellIds{};
};
