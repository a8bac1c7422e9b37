/*
 * Switches the application's error display between keeping errors in a ShownErrors and failing the
 * running test; the Qt instance is cast to Application to do so.
 */
#include "shown_errors.h"

#include "application.h"

#include <gtest/gtest.h>

namespace {

Application &App()
{
    return *static_cast<Application *>(QCoreApplication::instance());
}

} // namespace

ShownErrors::ShownErrors()
{
    // The lambda captures this, so the destructor must install another display before the object
    // goes.
    App().setErrorDisplay([this](const QString &title, const QString &text) {
        errors.push_back({title, text});
    });
}

ShownErrors::~ShownErrors()
{
    FailOnShownErrors();
}

void FailOnShownErrors()
{
    App().setErrorDisplay([](const QString &title, const QString &text) {
        ADD_FAILURE() << "unexpected error shown: " << title.toStdString() << ": "
                      << text.toStdString();
    });
}
