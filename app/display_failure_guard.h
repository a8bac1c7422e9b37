// Watches the construction of the application object: when no window-system plugin can start
// (a display that is set but does not answer), Qt gives up with a fatal message and aborts.
// While a guard lives, that fatal message is replaced by one in Portuguese and exit code 1, and
// Qt's other messages are held back: they are passed on when the guard ends, and dropped when
// the program ends for want of a display, so that the user reads only the Portuguese one.
#pragma once

#include <QtGlobal>

class DisplayFailureGuard
{
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard &) = delete;
    DisplayFailureGuard &operator=(const DisplayFailureGuard &) = delete;

private:
    QtMessageHandler m_previous;
};

// What the program says on stderr when its display does not answer.
extern const char DisplayFailedMessage[];
