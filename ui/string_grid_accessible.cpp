/*
 * Exposes a StringGrid to screen readers as a 2 x 13 table of cell interfaces, each made the first
 * time child or cellAt asks for it and registered with QAccessible, which owns it until the
 * destructor deletes it. Focus and selection are read from the grid on every call rather than
 * stored.
 */
#include "string_grid_accessible.h"

#include "string_grid_cell_accessible.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

StringGridAccessible::StringGridAccessible(StringGrid *grid)
    : QAccessibleWidget(grid, QAccessible::Table)
{ }

StringGridAccessible::~StringGridAccessible()
{
    // Only cells that were ever asked for were registered; an id of 0 has nothing to delete.
    for (const QAccessible::Id id : m_cellIds) {
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    }
}

StringGrid *StringGridAccessible::grid() const
{
    return static_cast<StringGrid *>(widget());
}

void *StringGridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int StringGridAccessible::childCount() const
{
    return int(m_cellIds.size());
}

QAccessibleInterface *StringGridAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // A reference, so the id registered below is stored back into the mutable array.
    QAccessible::Id &id = m_cellIds[std::size_t(index)];
    if (id == 0) {
        // Index to (row, column) in row-major order: index 14 gives row 1, column 1.
        id = QAccessible::registerAccessibleInterface(new StringGridCellAccessible(
            grid(), index / StringGrid::ColCount, index % StringGrid::ColCount));
    }
    return QAccessible::accessibleInterface(id);
}

int StringGridAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (int index = 0; index < childCount(); ++index) {
        const QAccessible::Id id = m_cellIds[std::size_t(index)];
        // Interfaces not made yet are skipped, so a cell never asked for is never found and the
        // result is -1.
        if (id != 0 && QAccessible::accessibleInterface(id) == child)
            return index;
    }
    return -1;
}

QAccessibleInterface *StringGridAccessible::childAt(int x, int y) const
{
    for (int index = 0; index < childCount(); ++index) {
        // Each call to child makes that cell's interface if needed, so one hit test builds all of
        // them; the cell rectangles are in screen coordinates.
        QAccessibleInterface *cell = child(index);
        if (cell->rect().contains(x, y))
            return cell;
    }
    return nullptr;
}

QAccessibleInterface *StringGridAccessible::focusChild() const
{
    if (!grid()->hasFocus())
        return nullptr;
    return cellAt(StringGrid::NoteRow, grid()->col());
}

QAccessibleInterface *StringGridAccessible::cellAt(int row, int column) const
{
    if (row < 0 || row >= StringGrid::RowCount || column < 0 || column >= StringGrid::ColCount)
        return nullptr;
    return child(row * StringGrid::ColCount + column);
}

int StringGridAccessible::selectedCellCount() const
{
    const StringGrid::ColumnRange range = grid()->selection();
    // Inclusive range: first 2 and last 4 give 3 cells.
    return range.last - range.first + 1;
}

QList<QAccessibleInterface *> StringGridAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    const StringGrid::ColumnRange range = grid()->selection();
    for (int column = range.first; column <= range.last; ++column)
        cells << cellAt(StringGrid::NoteRow, column);
    return cells;
}

QString StringGridAccessible::columnDescription(int) const
{
    // Each cell names its own heading; a column has no description apart from it.
    return {};
}

QString StringGridAccessible::rowDescription(int) const
{
    return {};
}

int StringGridAccessible::columnCount() const
{
    return StringGrid::ColCount;
}

int StringGridAccessible::rowCount() const
{
    return StringGrid::RowCount;
}
