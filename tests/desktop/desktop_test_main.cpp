// Runs the in-process desktop tests headless, inside the program's own application object with
// Qt's texts in Portuguese, as the program sets them up.
#include "application.h"
#include "qt_translation.h"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The translation is loaded whatever the desktop's language.
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    Application app(argc, argv);
    if (!InstallQtTranslation(app)) {
        std::fprintf(stderr, "qtbase_pt_BR could not be loaded\n");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
