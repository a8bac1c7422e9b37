// Runs the player tests headless. The errors a player raises come out of its errorRaised
// signal, which each test's player feeds into CapturedErrors.
#include "captured_errors.h"

#include <QApplication>

#include <gtest/gtest.h>

std::vector<std::string> &CapturedErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
