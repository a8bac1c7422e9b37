// The application object: runs the message loop, owns the error display that shows an error
// raised in an event handler, and gives the whole program its classic look.
#pragma once

#include "error_display.h"

#include <QApplication>

class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    // Derived from the program file's name (ApplicationTitle); captions the error display.
    QString title() const { return m_title; }

    // Replaces the error display, for instance to watch it without a modal loop.
    void setErrorDisplay(ErrorDisplay display) { m_errorDisplay = std::move(display); }

    // Shows an error that ended a handler: the display's modal box, captioned with the title,
    // the message completed by ErrorDisplayText. The program then goes on with the next event.
    void showError(const QString &message);

private:
    QString m_title;
    ErrorDisplay m_errorDisplay;
};
