// The program on Wayland (a headless Weston): it starts there when only a Wayland socket is
// given, falls back to it when the X11 display does not answer, and prefers X11 when both are
// there, as under XWayland, unless the user chose the platform.
#include <gtest/gtest.h>

// After GoogleTest, whose templates cannot take Xlib's None macro.
#include "program_run.h"
#include "weston_server.h"
#include "x_server.h"

namespace {

// What libwayland-client logs (WAYLAND_DEBUG=client) when the program makes its window.
const std::string WaylandTitle = std::string("set_title(\"") + Caption + "\")";
const std::string WaylandAppId = "set_app_id(\"org.example.quarvelo\")";

class WaylandTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(weston.isRunning()) << weston.log(); }

    ChildProcess::Environment waylandSession() const
    {
        // A Wayland desktop says so, and Qt alone would then choose Wayland over XWayland.
        return With(NoSession(), {{"XDG_RUNTIME_DIR", weston.runtimeFolder()},
                                  {"WAYLAND_DISPLAY", weston.socketName()},
                                  {"XDG_SESSION_TYPE", "wayland"},
                                  {"WAYLAND_DEBUG", "client"}});
    }

    WestonServer weston;
};

TEST_F(WaylandTest, StartsOnWaylandWhenThereIsNoX11Display)
{
    ProgramRun run(waylandSession());
    EXPECT_TRUE(run.waitForError(WaylandTitle)) << run.errors().substr(0, 4000);
    EXPECT_NE(run.errors().find(WaylandAppId), std::string::npos);
    EXPECT_FALSE(run.process().status()) << "the program ended";
}

TEST_F(WaylandTest, FallsBackToWaylandWhenTheX11DisplayDoesNotAnswer)
{
    ProgramRun run(With(waylandSession(), {{"DISPLAY", UnusedDisplay()}}));
    EXPECT_TRUE(run.waitForError(WaylandAppId)) << run.errors().substr(0, 4000);
    EXPECT_FALSE(run.process().status()) << "the program ended";
}

TEST_F(WaylandTest, PrefersX11WhenBothAreThere)
{
    const XServer server;
    ASSERT_TRUE(server.isRunning());
    ProgramRun run(With(waylandSession(), {{"DISPLAY", server.displayName()}}));
    const std::optional<Window> window = server.waitForWindow(Caption, Patience);
    ASSERT_TRUE(window) << run.errors();
    // Not one Wayland request: the program never connected to the compositor.
    EXPECT_EQ(run.errors().find("wl_display@"), std::string::npos) << run.errors();
    SendDeleteWindow(server.display(), *window);
    const std::optional<int> status = run.process().waitFor(Patience);
    ASSERT_TRUE(status);
    EXPECT_TRUE(EndedWithCode(*status, 0)) << Ending(*status) << "\n" << run.errors();
}

TEST_F(WaylandTest, UsersOwnPlatformIsKept)
{
    const XServer server;
    ASSERT_TRUE(server.isRunning());
    ProgramRun run(With(waylandSession(),
                        {{"DISPLAY", server.displayName()}, {"QT_QPA_PLATFORM", "wayland"}}));
    EXPECT_TRUE(run.waitForError(WaylandAppId)) << run.errors().substr(0, 4000);
    EXPECT_TRUE(server.mappedWindows(Caption).empty());
}

} // namespace
