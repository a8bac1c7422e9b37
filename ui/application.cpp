#include "application.h"

#include "application_title.h"
#include "classic_style.h"
#include "program_icon.h"
#include "window_font.h"

#include <QToolTip>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv),
      m_title(ApplicationTitle(QCoreApplication::applicationFilePath())),
      m_errorDisplay(ShowErrorMessageBox)
{
    // The message box and the hints take the classic look as well as the window, so it is the
    // application's rather than the window's.
    auto *style = new ClassicStyle;
    setStyle(style);
    setPalette(style->standardPalette());
    QToolTip::setPalette(style->standardPalette());
    setFont(WindowFont());
    setWindowIcon(ProgramIcon());
}

void Application::showError(const QString &message)
{
    if (m_errorDisplay)
        m_errorDisplay(m_title, ErrorDisplayText(message));
}
