// What a screen reader sees of a player: a push button named after the form it plays, with a
// Press action, whose enabled state is the Play button's as shown rather than the widget's
// (the widget itself stays enabled so that Space can report that nothing is open).
#pragma once

#include <QAccessibleWidget>

class MediaPlayer;

class MediaPlayerAccessible : public QAccessibleWidget
{
public:
    explicit MediaPlayerAccessible(MediaPlayer *player);

    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    MediaPlayer *player() const;
};
