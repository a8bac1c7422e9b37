/*
 * Describes one cell of a StringGrid for screen readers, reading its name, position and state from
 * the grid each time it is asked. A QPointer holds the grid, so once the grid is destroyed the
 * cell reports itself invalid and returns empty text and an empty rectangle.
 */
#include "string_grid_cell_accessible.h"

#include "string_grid.h"

#include <QWidget>

StringGridCellAccessible::StringGridCellAccessible(StringGrid *grid, int row, int column)
    : m_grid(grid), m_row(row), m_column(column)
{ }

bool StringGridCellAccessible::isValid() const
{
    return !m_grid.isNull();
}

QWindow *StringGridCellAccessible::window() const
{
    return m_grid ? m_grid->window()->windowHandle() : nullptr;
}

QAccessibleInterface *StringGridCellAccessible::parent() const
{
    return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
}

QString StringGridCellAccessible::text(QAccessible::Text type) const
{
    if (!m_grid || type != QAccessible::Name)
        return {};
    // The item's AccessibleTextRole carries the full spoken name; when it is empty the plain cell
    // text is read instead.
    const QString spoken = m_grid->item(m_row, m_column)->data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? m_grid->cell(m_column, m_row) : spoken;
}

QRect StringGridCellAccessible::rect() const
{
    if (!m_grid)
        return {};
    const QRect cell = m_grid->cellRect(m_column, m_row);
    // cellRect is in viewport coordinates; only the top-left corner is mapped to the screen, and
    // the size stays the same.
    return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::Role StringGridCellAccessible::role() const
{
    return QAccessible::Cell;
}

QAccessible::State StringGridCellAccessible::state() const
{
    QAccessible::State state;
    if (!m_grid) {
        state.invalid = true;
        return state;
    }
    state.readOnly = true;
    state.disabled = !m_grid->isEnabled();
    state.invisible = !m_grid->isVisible();
    // Only the note row takes the current cell and the highlighted range.
    if (m_row == StringGrid::NoteRow) {
        state.focusable = true;
        state.selectable = true;
        state.focused = m_grid->hasFocus() && m_column == m_grid->col();
        state.selected = isSelected();
    }
    return state;
}

void *StringGridCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface *>(this);
    // Only the cell interface is offered; every other interface type yields nullptr.
    return nullptr;
}

bool StringGridCellAccessible::isSelected() const
{
    if (!m_grid || m_row != StringGrid::NoteRow)
        return false;
    const StringGrid::ColumnRange range = m_grid->selection();
    // Inclusive on both ends: a range 3..5 marks columns 3, 4 and 5.
    return m_column >= range.first && m_column <= range.last;
}
