// The boundary of an event handler: an error raised inside it ends the handler where it was
// raised (the steps before keep their effect) and goes to the application's error display.
// Nothing is let through to the toolkit's own signal and event delivery, where an exception
// has no defined behaviour.
#pragma once

#include <QString>

#include <exception>
#include <utility>

// Shows the message through the running Application's error display.
void ShowHandlerError(const QString &message);

template<typename Handler>
void RunHandler(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        ShowHandlerError(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowHandlerError(QStringLiteral("Erro desconhecido"));
    }
}
