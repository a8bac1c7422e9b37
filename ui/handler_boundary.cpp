/*
 * Passes a handler's error message to the running Application's error display, if one runs.
 */
#include "handler_boundary.h"

#include "application.h"

void ShowHandlerError(const QString &message)
{
    if (auto *application = qobject_cast<Application *>(QCoreApplication::instance()))
        application->showError(message);
}
