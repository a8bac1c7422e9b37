// Qt's own texts (the text fields' context menus, the message box's buttons) in Brazilian
// Portuguese, like the rest of the window, whatever the language of the desktop.
#pragma once

class QCoreApplication;

// Loads qtbase_pt_BR from Qt's translations folder into the application; false when it is not
// there, and Qt's texts then stay in English.
bool InstallQtTranslation(QCoreApplication &application);
