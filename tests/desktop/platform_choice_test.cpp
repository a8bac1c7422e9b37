// The window system the program asks Qt for, from the session's variables.
#include "platform_choice.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// One table row: the test's name, the three strings the cases fill as the user's platform, the X11
// display and the Wayland display, and the decision and platform that ChoosePlatform must return.
struct Case
{
    const char *name;
    SessionDisplays session;
    PlatformChoice expected;
};

// Lets GoogleTest name a failing case by its name instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class PlatformChoiceTest : public testing::TestWithParam<Case>
{
};

TEST_P(PlatformChoiceTest, ChoosesFromTheSession)
{
    const Case &c = GetParam();
    const PlatformChoice choice = ChoosePlatform(c.session);
    // The enum is compared as int so that GoogleTest can print both sides on failure without a
    // printer for PlatformDecision.
    EXPECT_EQ(int(choice.decision), int(c.expected.decision));
    EXPECT_EQ(choice.platform, c.expected.platform);
}

// XWayland sessions have both displays; X11 comes first there, Wayland stays as the fallback.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PlatformChoiceTest,
    testing::Values(
        Case{"X11Only", {"", ":0", ""}, {PlatformDecision::Chosen, "xcb"}},
        Case{"WaylandOnly", {"", "", "wayland-0"}, {PlatformDecision::Chosen, "wayland"}},
        Case{"XWayland", {"", ":0", "wayland-0"}, {PlatformDecision::Chosen, "xcb;wayland"}},
        Case{"NoDisplay", {"", "", ""}, {PlatformDecision::NoDisplay, ""}},
        Case{"UsersWayland",
             {"wayland", ":0", "wayland-0"},
             {PlatformDecision::UsersOwn, "wayland"}},
        Case{"UsersOffscreen", {"offscreen", "", ""}, {PlatformDecision::UsersOwn, "offscreen"}},
        Case{"UsersXcbWithoutDisplay", {"xcb", "", ""}, {PlatformDecision::UsersOwn, "xcb"}}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// Only fragments are checked, so the wording around them is free. The final newline is required
// because the no-display tests expect standard error to equal this message exactly.
TEST(NoDisplayMessage, IsPortugueseAndNamesTheVariables)
{
    const std::string message = NoDisplayMessage;
    EXPECT_NE(message.find("não há tela gráfica"), std::string::npos);
    EXPECT_NE(message.find("DISPLAY"), std::string::npos);
    EXPECT_NE(message.find("WAYLAND_DISPLAY"), std::string::npos);
    EXPECT_EQ(message.back(), '\n');
}

} // namespace
