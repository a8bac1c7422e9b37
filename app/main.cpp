// Starts Quarvelo: the application object, the sound system, the one window, the message loop.
#include "application.h"
#include "display_failure_guard.h"
#include "fixed_frame.h"
#include "fluidsynth_media_service.h"
#include "hint_dismissal.h"
#include "main_window.h"
#include "platform_choice.h"
#include "qt_translation.h"

#include <optional>

int main(int argc, char *argv[])
{
    if (!UsePlatformOfSession())
        return 1;
    // The desktop entry's name, so that a compositor matches the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.quarvelo"));
    std::optional<DisplayFailureGuard> displayGuard(std::in_place);
    Application app(argc, argv);
    displayGuard.reset();
    InstallQtTranslation(app);
    HintDismissal hintDismissal;
    app.installEventFilter(&hintDismissal);

    FluidSynthMediaService service;
    TForm1 window(service);
    new FixedFrame(window);
    Form1 = &window;
    window.FormCreate();
    window.show();
    return app.exec();
}
