#include "hint_dismissal.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

void HintDismissal::hideHint()
{
    if (!QToolTip::isVisible())
        return;
    // hideText() lets the hint linger for a fade of its own; the hint's window is hidden at once
    // and Qt then disposes of it as usual.
    QToolTip::hideText();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel"))
            widget->hide();
    }
}

bool HintDismissal::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        hideHint();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
