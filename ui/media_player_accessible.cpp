/*
 * Describes a player to screen readers as a push button whose disabled state follows
 * isPlayEnabled(); a Press action, listed first and shown as bound to Space, calls press(), and
 * every other action name goes to QAccessibleWidget's defaults.
 */
#include "media_player_accessible.h"

#include "media_player.h"

#include <QKeySequence>

MediaPlayerAccessible::MediaPlayerAccessible(MediaPlayer *player)
    : QAccessibleWidget(player, QAccessible::Button)
{ }

MediaPlayer *MediaPlayerAccessible::player() const
{
    // The cast holds because the only constructor takes a MediaPlayer as the widget.
    return static_cast<MediaPlayer *>(widget());
}

QAccessible::State MediaPlayerAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.disabled = !player()->isPlayEnabled();
    return state;
}

QStringList MediaPlayerAccessible::actionNames() const
{
    // Press stays listed while Play shows disabled: it then does nothing, as a mouse press.
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void MediaPlayerAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction())
        player()->press();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList MediaPlayerAccessible::keyBindingsForAction(const QString &actionName) const
{
    // Shown in the platform's native key text.
    if (actionName == pressAction())
        return {QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
