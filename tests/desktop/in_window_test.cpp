// Qt's own texts in the window in Portuguese, and the grids' hints going at any key press or
// mouse-button press, on the real window over a scripted sound system.
#include "hint_dismissal.h"
#include "key_combo_box.h"
#include "main_window.h"
#include "string_grid.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The shown, active window of the window tests, with any hint hidden at the end.
class InWindowTest : public WindowTest
{
protected:
    void TearDown() override
    {
        QToolTip::hideText();
        WindowTest::TearDown();
    }

    // Rests the pointer on the grid as the hint timer does once it has waited: the grid's own
    // handling shows its hint.
    void showHint(StringGrid *grid)
    {
        const QPoint pos(40, 40);
        QHelpEvent help(QEvent::ToolTip, pos, grid->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(grid->viewport(), &help);
    }
};

// Texts without the keyboard accelerators' '&' and shortcut, as the menu shows them.
QStringList ActionTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0).remove(u'&');
    }
    return texts;
}

TEST_F(InWindowTest, KeyListFieldContextMenuIsPortuguese)
{
    QLineEdit *field = window->ComboBox1->lineEdit();
    ASSERT_NE(field, nullptr);
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    const QStringList texts = ActionTexts(*menu);
    const QStringList expected{"Desfazer", "Refazer", "Recortar",       "Copiar",
                               "Colar",    "Excluir", "Selecionar tudo"};
    EXPECT_EQ(texts, expected) << texts.join(u'|').toStdString();
}

TEST_F(InWindowTest, MessageBoxButtonsArePortuguese)
{
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), "Cancelar");
}

struct Press
{
    const char *name;
    // Presses a key or a mouse button somewhere in the window.
    void (*press)(TForm1 &window);
};

void PrintTo(const Press &press, std::ostream *out)
{
    *out << press.name;
}

class HintDismissalTest : public InWindowTest, public testing::WithParamInterface<Press>
{
};

TEST_P(HintDismissalTest, PressHidesTheShownHintAtOnce)
{
    HintDismissal dismissal;
    qApp->installEventFilter(&dismissal);
    showHint(window->StringGrid2);
    ASSERT_TRUE(QToolTip::isVisible());
    ASSERT_EQ(QToolTip::text(), window->StringGrid2->toolTip());

    GetParam().press(*window);

    // At once, not after a fade or the hint's 2.5 s.
    EXPECT_FALSE(QToolTip::isVisible());
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel")) {
            EXPECT_FALSE(widget->isVisible());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presses, HintDismissalTest,
    testing::Values(Press{"LetterOnGrid",
                          [](TForm1 &w) {
                              QTest::keyClick(w.StringGrid1, Qt::Key_A);
                          }},
                    Press{"ArrowOnGrid",
                          [](TForm1 &w) {
                              QTest::keyClick(w.StringGrid1, Qt::Key_Right);
                          }},
                    Press{"ShiftAlone",
                          [](TForm1 &w) {
                              QTest::keyPress(w.StringGrid1, Qt::Key_Shift);
                          }},
                    Press{"LetterInKeyList",
                          [](TForm1 &w) {
                              QTest::keyClick(w.ComboBox1->lineEdit(), Qt::Key_X);
                          }},
                    Press{"LeftButtonOnLabel",
                          [](TForm1 &w) {
                              QTest::mousePress(w.Label9, Qt::LeftButton);
                          }},
                    Press{"RightButtonOnGrid",
                          [](TForm1 &w) {
                              QTest::mousePress(w.StringGrid3->viewport(), Qt::RightButton);
                          }}),
    [](const testing::TestParamInfo<Press> &info) { return std::string(info.param.name); });

// What the dismissal is for: left to Qt, a key press keeps the hint up.
TEST_F(InWindowTest, WithoutDismissalKeyPressKeepsTheHint)
{
    showHint(window->StringGrid2);
    ASSERT_TRUE(QToolTip::isVisible());
    QTest::keyClick(window->StringGrid1, Qt::Key_A);
    EXPECT_TRUE(QToolTip::isVisible());
}

TEST_F(InWindowTest, HintShowsAgainAfterDismissal)
{
    HintDismissal dismissal;
    qApp->installEventFilter(&dismissal);
    showHint(window->StringGrid1);
    QTest::keyClick(window->StringGrid1, Qt::Key_A);
    ASSERT_FALSE(QToolTip::isVisible());
    showHint(window->StringGrid3);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), window->StringGrid3->toolTip());
}

} // namespace
