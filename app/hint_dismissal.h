// Takes a shown hint away at any key press or mouse-button press anywhere in the program, as
// the hints of a classic desktop go. Qt's own hint goes at a mouse press and when the pointer
// leaves, but on Linux it stays up through key presses until its time is over.
#pragma once

#include <QObject>

class HintDismissal : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Hides the hint now, if one is shown.
    static void hideHint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
