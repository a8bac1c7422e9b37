// The window's frame on X11 as window managers read it: the Motif hints alone (Xvfb with no
// window manager), and what icewm, a classic window manager, makes of them: its allowed
// actions, the frame's place, and fullscreen requests by message and by its Alt+F11.
#include <gtest/gtest.h>

// After GoogleTest, whose templates cannot take Xlib's None macro.
#include "client_window.h"
#include "icewm_session.h"
#include "program_run.h"
#include "x_server.h"

#include <algorithm>

namespace {

constexpr int ClientWidth = 981;
constexpr int ClientHeight = 479;
constexpr int FrameLeft = 178;
constexpr int FrameTop = 188;

// The Motif hints' bits: functions move and close; the decorations the frame must not carry,
// resize handles, minimise and maximise buttons, and the title bar it must.
constexpr unsigned long MotifHasFunctions = 1;
constexpr unsigned long MotifFunctionMove = 1 << 2;
constexpr unsigned long MotifFunctionClose = 1 << 5;
constexpr unsigned long MotifDecorSizing = (1 << 2) | (1 << 5) | (1 << 6);
constexpr unsigned long MotifDecorTitle = 1 << 3;

class X11Test : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << "Xvfb did not start"; }

    std::unique_ptr<ProgramRun> start()
    {
        return std::make_unique<ProgramRun>(With(NoSession(), {{"DISPLAY", server.displayName()}}));
    }

    std::optional<ClientWindow> waitForWindow(ProgramRun &run)
    {
        std::optional<ClientWindow> window;
        WaitUntil([&] {
            window = ClientWindow::find(server.display(), Caption);
            return window || run.process().status();
        });
        return window;
    }

    // Closes the window as a close box does; the program should then end with code 0.
    void closeAndExpectExitZero(ProgramRun &run, const ClientWindow &window)
    {
        SendDeleteWindow(server.display(), window.id());
        const std::optional<int> status = run.process().waitFor(Patience);
        ASSERT_TRUE(status) << "the program did not end when its window was closed";
        EXPECT_TRUE(EndedWithCode(*status, 0)) << Ending(*status) << "\n" << run.errors();
    }

    XServer server;
};

TEST_F(X11Test, MotifHintsAllowMoveAndCloseOnly)
{
    const auto run = start();
    const std::optional<ClientWindow> window = waitForWindow(*run);
    ASSERT_TRUE(window) << run->errors();
    const std::vector<unsigned long> hints = window->longs("_MOTIF_WM_HINTS");
    ASSERT_EQ(hints.size(), 5U);
    EXPECT_TRUE(hints[0] & MotifHasFunctions);
    EXPECT_EQ(hints[1], MotifFunctionMove | MotifFunctionClose);
    EXPECT_EQ(hints[2] & MotifDecorSizing, 0UL) << "decorations " << hints[2];
    EXPECT_TRUE(hints[2] & MotifDecorTitle) << "decorations " << hints[2];
    closeAndExpectExitZero(*run, *window);
}

// The ways icewm's user or another program asks for a fullscreen window.
struct FullscreenRequest
{
    const char *name;
    std::function<void(const XServer &, const ClientWindow &)> send;
};

void PrintTo(const FullscreenRequest &request, std::ostream *out)
{
    *out << request.name;
}

class IceWMTest : public X11Test, public testing::WithParamInterface<FullscreenRequest>
{
protected:
    void SetUp() override
    {
        X11Test::SetUp();
        icewm = std::make_unique<IceWMSession>(server.display(), server.displayName());
        ASSERT_TRUE(icewm->isRunning()) << "icewm did not start";
        run = start();
        window = waitForWindow(*run);
        ASSERT_TRUE(window) << run->errors();
        // icewm publishes what it allows once it has framed the window.
        ASSERT_TRUE(WaitUntil(
            [&] { return window->frame() && !window->longs("_NET_WM_ALLOWED_ACTIONS").empty(); }));
    }

    std::unique_ptr<IceWMSession> icewm;
    std::unique_ptr<ProgramRun> run;
    std::optional<ClientWindow> window;
};

TEST_F(IceWMTest, OffersNeitherSizeNorMaximiseNorMinimise)
{
    const std::vector<std::string> allowed = window->atomNames("_NET_WM_ALLOWED_ACTIONS");
    auto allows = [&](const char *action) {
        return std::find(allowed.begin(), allowed.end(), action) != allowed.end();
    };
    EXPECT_TRUE(allows("_NET_WM_ACTION_MOVE"));
    EXPECT_TRUE(allows("_NET_WM_ACTION_CLOSE"));
    for (const char *action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_MINIMIZE"})
        EXPECT_FALSE(allows(action)) << action;
}

TEST_F(IceWMTest, FrameOpensAtItsPlaceWithTheLayoutsSize)
{
    const ClientWindow::Geometry frame = *window->frame();
    EXPECT_EQ(frame.x, FrameLeft);
    EXPECT_EQ(frame.y, FrameTop);
    const ClientWindow::Geometry client = window->geometry();
    EXPECT_EQ(client.width, ClientWidth);
    EXPECT_EQ(client.height, ClientHeight);
    closeAndExpectExitZero(*run, *window);
}

TEST_P(IceWMTest, FullscreenRequestLeavesTheWindowAsItWas)
{
    const ClientWindow::Geometry before = window->geometry();
    const std::optional<ClientWindow::Geometry> frameBefore = window->frame();
    ASSERT_EQ(before.width, ClientWidth);
    ASSERT_EQ(before.height, ClientHeight);

    GetParam().send(server, *window);
    // icewm handles requests in order: once it has put the window above the others, it has
    // handled the fullscreen request too.
    RequestState(server.display(), window->id(), "_NET_WM_STATE_ABOVE");
    ASSERT_TRUE(WaitUntil([&] { return window->hasAtom("_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }));

    const bool normal = WaitUntil([&] {
        return !window->hasAtom("_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN")
               && window->geometry() == before && window->frame() == frameBefore;
    });
    const ClientWindow::Geometry after = window->geometry();
    EXPECT_TRUE(normal) << "now " << after.width << "x" << after.height << " at " << after.x << ","
                        << after.y;
    closeAndExpectExitZero(*run, *window);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, IceWMTest,
    testing::Values(FullscreenRequest{"NetWmStateMessage",
                                      [](const XServer &server, const ClientWindow &window) {
                                          RequestState(server.display(), window.id(),
                                                       "_NET_WM_STATE_FULLSCREEN");
                                      }},
                    FullscreenRequest{"AltF11",
                                      [](const XServer &server, const ClientWindow &window) {
                                          // icewm's key acts on the focused window.
                                          ASSERT_TRUE(
                                              server.xdotool({"windowactivate", "--sync",
                                                              std::to_string(window.id())}));
                                          ASSERT_TRUE(server.xdotool({"key", "alt+F11"}));
                                      }}),
    [](const testing::TestParamInfo<FullscreenRequest> &info) {
        return std::string(info.param.name);
    });

} // namespace
