#include "display_failure_guard.h"

#include <QString>

#include <cstdio>
#include <unistd.h>
#include <vector>

const char DisplayFailedMessage[] =
    "Quarvelo: não foi possível abrir a janela, pois a tela gráfica da sessão não responde.\n";

namespace {

// A message held back, with what its context pointed to (Qt's own static texts).
struct HeldMessage
{
    QtMsgType type;
    const char *file;
    int line;
    const char *function;
    const char *category;
    QString text;
};

std::vector<HeldMessage> HeldMessages;

void HandleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        HeldMessages.push_back(
            {type, context.file, context.line, context.function, context.category, text});
        return;
    }
    std::fputs(DisplayFailedMessage, stderr);
    std::fflush(stderr);
    // The application object is half built: nothing of it may be torn down.
    _exit(1);
}

} // namespace

DisplayFailureGuard::DisplayFailureGuard() : m_previous(qInstallMessageHandler(HandleMessage)) { }

DisplayFailureGuard::~DisplayFailureGuard()
{
    qInstallMessageHandler(m_previous);
    for (const HeldMessage &message : HeldMessages) {
        const QMessageLogContext context(message.file, message.line, message.function,
                                         message.category);
        m_previous(message.type, context, message.text);
    }
    HeldMessages.clear();
}
