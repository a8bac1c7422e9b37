// What the window tells screen readers through Qt's accessibility interfaces: the players as
// push buttons whose state follows Play, the grids as plain tables described by their hints,
// the key list with its label, the window as a frame. (Qt sends accessibility events only to
// a screen reader that is there, so the events that announce changes are checked through
// AT-SPI on the running program, in tests/accessibility.)
#include "key_combo_box.h"
#include "media_player.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Qt creates the interface on first query; accessible_interfaces.cpp installs the factory for the
// program's own classes.
QAccessibleInterface *Accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

class AccessibilityTest : public WindowTest
{
protected:
    // The three players in screen order: Primitiva, Harmônica, Melódica.
    std::array<MediaPlayer *, 3> players() const
    {
        return {window->MediaPlayer1, window->MediaPlayer2, window->MediaPlayer3};
    }
    std::array<StringGrid *, 3> grids() const
    {
        return {window->StringGrid1, window->StringGrid2, window->StringGrid3};
    }

    // "Lá Menor - Nenhuma Alteração", typed into the list: the three recordings of La open.
    void chooseFirstKey()
    {
        window->ComboBox1->setFocus();
        // Selecting everything first makes the typed L replace the text, so the list completes to
        // the first key starting with L.
        window->ComboBox1->lineEdit()->selectAll();
        QTest::keyClick(window->ComboBox1, 'L');
        Settle();
    }

    static void press(MediaPlayer *player)
    {
        // Goes through the action interface the way a screen reader would, rather than through a
        // mouse or key event.
        QAccessibleActionInterface *actions = Accessible(player)->actionInterface();
        // An assertion failure leaves only this helper; the calling test goes on, already failed.
        ASSERT_NE(actions, nullptr);
        actions->doAction(QAccessibleActionInterface::pressAction());
        Settle();
    }
};

TEST_F(AccessibilityTest, TheWindowIsAFrameNamedByItsCaption)
{
    // The Window role, instead of a plain widget's pane, comes from the interface factory.
    QAccessibleInterface *frame = Accessible(window.get());
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Quarvelo - Versão 1.0"));
}

TEST_F(AccessibilityTest, EachPlayerIsANamedPushButtonWithPressAndSpace)
{
    const std::array names{QStringLiteral("Tocar Primitiva"), QStringLiteral("Tocar Harmônica"),
                           QStringLiteral("Tocar Melódica")};
    for (std::size_t i = 0; i < players().size(); ++i) {
        // Numbers the players from 1 in failure messages.
        SCOPED_TRACE(i + 1);
        QAccessibleInterface *button = Accessible(players()[i]);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), names[i]);
        QAccessibleActionInterface *actions = button->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
        // The press action is bound to Space, written as the platform writes key names.
        EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                  QStringList{QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText)});
    }
}

TEST_F(AccessibilityTest, PlayersShowDisabledUntilAKeyThenEnabled)
{
    for (MediaPlayer *player : players()) {
        // The widget stays enabled so keyboard focus and Space still reach it; only the accessible
        // state reports disabled.
        EXPECT_TRUE(player->isEnabled()) << "Space must still reach it";
        EXPECT_TRUE(Accessible(player)->state().disabled);
        // Focusable even while disabled, so a screen reader can still land on the player.
        EXPECT_TRUE(Accessible(player)->state().focusable);
    }
    chooseFirstKey();
    for (MediaPlayer *player : players())
        EXPECT_FALSE(Accessible(player)->state().disabled);
}

TEST_F(AccessibilityTest, PressWhilePlayShowsDisabledDoesNothing)
{
    // Before a key, where Space would report that nothing is open, a press is a mouse press:
    // the error display, which fails the test, stays away.
    press(window->MediaPlayer1);
    // No open and no play: the press before a key changed nothing in the service.
    EXPECT_TRUE(service.log.empty());
    chooseFirstKey();
    // Clears the three opens the key choice logged, so only plays are compared.
    service.log.clear();
    const std::vector<std::string> played{"play "
                                          + std::to_string(service.deviceOf("La Prim.MID"))};
    press(window->MediaPlayer1);
    ASSERT_EQ(service.log, played);
    // While it plays, Play shows disabled again.
    press(window->MediaPlayer1);
    EXPECT_EQ(service.log, played);
}

TEST_F(AccessibilityTest, PressPlaysAndTheStateFollowsThePlayToItsEnd)
{
    chooseFirstKey();
    service.log.clear();
    press(window->MediaPlayer2);
    const MediaDevice device = service.deviceOf("La Harm.MID");
    EXPECT_EQ(service.log, std::vector<std::string>{"play " + std::to_string(device)});
    // Only the playing player reports disabled; the others stay pressable.
    EXPECT_TRUE(Accessible(window->MediaPlayer2)->state().disabled);
    EXPECT_FALSE(Accessible(window->MediaPlayer1)->state().disabled);
    // Ends the fake play; Settle then delivers the notification that turns Play back on.
    service.finish(device);
    Settle();
    EXPECT_FALSE(Accessible(window->MediaPlayer2)->state().disabled);
}

TEST_F(AccessibilityTest, EachGridIsATableDescribedByItsHintWithNoHeaders)
{
    // A key is chosen so the cells hold text to name.
    chooseFirstKey();
    const std::array forms{QStringLiteral("Primitiva"), QStringLiteral("Harmônica"),
                           QStringLiteral("Melódica")};
    for (std::size_t i = 0; i < grids().size(); ++i) {
        SCOPED_TRACE(i + 1);
        StringGrid *grid = grids()[i];
        QAccessibleInterface *table = Accessible(grid);
        EXPECT_EQ(table->role(), QAccessible::Table);
        EXPECT_EQ(table->text(QAccessible::Name), forms[i]);
        EXPECT_EQ(table->text(QAccessible::Description), grid->toolTip());
        EXPECT_FALSE(grid->toolTip().isEmpty());
        // Every cell is a child, header row included; 13 columns times the rows.
        ASSERT_EQ(table->childCount(), StringGrid::RowCount * StringGrid::ColCount);
        QAccessibleTableInterface *cells = table->tableInterface();
        ASSERT_NE(cells, nullptr);
        EXPECT_EQ(cells->rowCount(), StringGrid::RowCount);
        EXPECT_EQ(cells->columnCount(), StringGrid::ColCount);
        for (int index = 0; index < table->childCount(); ++index) {
            QAccessibleInterface *cell = table->child(index);
            EXPECT_EQ(cell->role(), QAccessible::Cell) << index;
            EXPECT_EQ(table->indexOfChild(cell), index);
            EXPECT_EQ(cell->parent(), table);
            QAccessibleTableCellInterface *place = cell->tableCellInterface();
            ASSERT_NE(place, nullptr);
            // Children go row by row: row 1, column 2 is child 13 + 2 = 15.
            EXPECT_EQ(place->rowIndex() * StringGrid::ColCount + place->columnIndex(), index);
            EXPECT_TRUE(place->columnHeaderCells().isEmpty());
            EXPECT_TRUE(place->rowHeaderCells().isEmpty());
        }
        // The cell in row 1 adds the note after its column's label; the one in row 0 holds the
        // label alone.
        EXPECT_EQ(cells->cellAt(1, 0)->text(QAccessible::Name), forms[i] + ", Tônica: Lá");
        EXPECT_EQ(cells->cellAt(0, 0)->text(QAccessible::Name), forms[i] + ", Tônica");
    }
}

TEST_F(AccessibilityTest, GridCellsShowTheCurrentCellAndTheRange)
{
    StringGrid *grid = window->StringGrid1;
    grid->setFocus();
    // Right moves from column 0 to 1; Shift+Right extends to 2, keeping column 1 as the anchor.
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QAccessibleInterface *table = Accessible(grid);
    QAccessibleTableInterface *cells = table->tableInterface();
    struct Expected
    {
        int row, column;
        bool focused, selected;
    };
    // Right, then Shift+Right: the current cell in column 2, the range from column 1.
    for (const Expected &cell : {Expected{1, 0, false, false}, Expected{1, 1, false, true},
                                 Expected{1, 2, true, true}, Expected{0, 2, false, false}}) {
        SCOPED_TRACE(testing::Message() << cell.row << ", " << cell.column);
        const QAccessible::State state = cells->cellAt(cell.row, cell.column)->state();
        EXPECT_EQ(bool(state.focused), cell.focused);
        EXPECT_EQ(bool(state.selected), cell.selected);
        // Only the note row is selectable; row 0, the labels, never is.
        EXPECT_EQ(bool(state.selectable), cell.row == StringGrid::NoteRow);
    }
    EXPECT_EQ(table->focusChild(), cells->cellAt(1, 2));
    // The two selected cells are columns 1 and 2 of the note row.
    EXPECT_EQ(cells->selectedCellCount(), 2);
    // The cell lies on the screen where the item view has its cell.
    QAccessibleInterface *current = cells->cellAt(1, 2);
    // The rectangle is in global coordinates, hence the map back to the viewport below.
    const QRect onScreen = current->rect();
    EXPECT_EQ(onScreen.size(), QSize(StringGrid::DefaultColWidth, StringGrid::DefaultRowHeight));
    const QModelIndex under = grid->indexAt(grid->viewport()->mapFromGlobal(onScreen.center()));
    EXPECT_EQ(under.row(), 1);
    EXPECT_EQ(under.column(), 2);
    // childAt takes global coordinates too, and must give back the same cell interface.
    EXPECT_EQ(table->childAt(onScreen.center().x(), onScreen.center().y()), current);
}

TEST_F(AccessibilityTest, TheKeyListIsLabelledAndItsValueIsItsText)
{
    QAccessibleInterface *list = Accessible(window->ComboBox1);
    // The relation comes from Label6 having the combo box as its buddy.
    const auto labels = list->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->object(), window->Label6);
    EXPECT_EQ(window->Label6->buddy(), window->ComboBox1);
    // The value is the list's text: the prompt before any choice.
    EXPECT_EQ(list->text(QAccessible::Value), QStringLiteral("Escala Menor"));
    EXPECT_EQ(Accessible(window->ComboBox1->lineEdit())->text(QAccessible::Name),
              QStringLiteral("Escolha a escala"));
    chooseFirstKey();
    EXPECT_EQ(list->text(QAccessible::Value), QStringLiteral("Lá Menor - Nenhuma Alteração"));
    // Choosing a key changes the value but must not add a second label relation.
    EXPECT_EQ(list->relations(QAccessible::Label).size(), 1);
}

} // namespace
