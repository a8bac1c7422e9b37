// The real program against a real sound server that the test starts itself: a user-mode
// PulseAudio with a null sink, its monitor recorded with parec, the window under Xvfb and
// clicked with XTest. What is checked is what a listener meets: sound after a click, silence
// after a key change, the Play buttons coming back when the server dies or hangs, and a
// window that keeps answering and closes whatever the server does.
#include <gtest/gtest.h>

// After GoogleTest, whose templates cannot take Xlib's None macro.
#include "monitor_recording.h"
#include "program_window.h"
#include "pulse_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = ChildProcess::Clock;

// Bounds for what takes a moment; reaching one means the run failed.
constexpr auto Patience = 30s;
// A play lasts about eleven seconds.
constexpr auto PlayPatience = 30s;
// What a listener would take for "at once": far above what the program needs (see make bench
// for the figures), far below what a hang or a lost first note would give.
constexpr auto Promptly = 1s;

// A folder of the test's own, removed afterwards.
struct Scratch
{
    std::filesystem::path path;

    Scratch()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvelo-sound-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

long long Milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

class SoundServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_scratch.path.empty());
        m_pulse = std::make_unique<PulseServer>(m_scratch.path / "pulse");
        ASSERT_TRUE(m_pulse->isRunning()) << "the test's PulseAudio server starts";
        m_monitor = std::make_unique<MonitorRecording>(m_pulse->address(), PulseServer::Sink);
        ASSERT_TRUE(m_x.isRunning());

        ChildProcess::Environment environment = m_pulse->clientEnvironment();
        environment.emplace_back("DISPLAY", m_x.displayName());
        environment.emplace_back("QT_QPA_PLATFORM", "");
        environment.emplace_back("XDG_RUNTIME_DIR", (m_scratch.path / "pulse" / "run").string());
        m_program = ChildProcess::start({QUARVELO_PROGRAM}, QUARVELO_RECORDINGS_DIR, environment);
        const std::optional<Window> window = m_x.waitForWindow(ProgramWindow::Caption, Patience);
        ASSERT_TRUE(window.has_value()) << "the program's window is mapped";
        m_window = std::make_unique<ProgramWindow>(m_x, *m_program, *window);
        ASSERT_TRUE(m_monitor->waitUntilSteady(Patience)) << "the monitor recording settles";

        ASSERT_TRUE(m_window->nextKey());
        ASSERT_TRUE(WaitFor([this] {
            return m_window->playersShow({true, true, true});
        })) << "La menor's three recordings are ready to play";
    }

    void TearDown() override
    {
        if (m_pulse)
            m_pulse->thaw();
    }

    // Presses Play and returns when the sound came, after the press; none if it did not.
    std::optional<Clock::duration> playAndListen(int player)
    {
        const std::optional<Clock::time_point> pressed = m_window->pressPlay(player);
        if (!pressed)
            return std::nullopt;
        const auto sound = m_monitor->soundAfter(*pressed, Promptly);
        if (!sound)
            return std::nullopt;
        std::printf("measured: Play %d sounded %lld ms after the click\n", player + 1,
                    Milliseconds(*sound - *pressed));
        return *sound - *pressed;
    }

    // Presses the three Play buttons: all three show disabled, and the forms sound.
    void playAllThree()
    {
        for (int player = 0; player < 3; ++player)
            ASSERT_TRUE(m_window->pressPlay(player).has_value());
        ASSERT_TRUE(WaitFor([this] { return m_window->playersShow({false, false, false}); }));
        ASSERT_TRUE(m_monitor->soundAfter(Clock::now() - 1s, Patience)) << "the three forms sound";
    }

    void expectExitWithin(Clock::duration limit)
    {
        const auto closing = Clock::now();
        const std::optional<int> status = m_window->close(limit);
        ASSERT_TRUE(status.has_value()) << "the program ends when its window is closed";
        std::printf("measured: the program ended %lld ms after its window was closed\n",
                    Milliseconds(Clock::now() - closing));
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    }

    Scratch m_scratch;
    std::unique_ptr<PulseServer> m_pulse;
    std::unique_ptr<MonitorRecording> m_monitor;
    XServer m_x;
    std::unique_ptr<ChildProcess> m_program;
    std::unique_ptr<ProgramWindow> m_window;
};

TEST_F(SoundServerTest, PlaysSoundAtOnceFirstAndLaterAndStopAtAKeyChange)
{
    ASSERT_TRUE(playAndListen(0).has_value()) << "the first Play after start sounds";
    EXPECT_TRUE(WaitFor([this] { return !m_window->playEnabled(0); }, Promptly))
        << "Play shows disabled while the recording plays";
    ASSERT_TRUE(WaitFor([this] { return m_window->playEnabled(0); }, PlayPatience))
        << "Play is enabled again at the recording's end";

    // The output is still open from the first play.
    ASSERT_TRUE(playAndListen(1).has_value()) << "a later Play sounds";
    ASSERT_TRUE(m_window->nextKey());
    const auto changed = Clock::now();
    ASSERT_TRUE(WaitFor([this] { return m_window->playersShow({true, true, true}); }, Promptly));
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(m_monitor->silentSince(changed + 100ms)) << "a key change silences the play";

    // Long enough idle for the output to have closed: a Play opens it again.
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(playAndListen(2).has_value()) << "a Play that reopens the output sounds";
    expectExitWithin(Promptly);
}

TEST_F(SoundServerTest, ServerKilledWhilePlayingGivesThePlayButtonsBack)
{
    ASSERT_NO_FATAL_FAILURE(playAllThree());

    m_pulse->kill();
    const auto killed = Clock::now();
    ASSERT_TRUE(WaitFor(
        [this] {
            return m_window->playersShow({true, true, true});
        },
        1s))
        << "every player gets its end notice";
    std::printf("measured: the Play buttons came back %lld ms after the server died\n",
                Milliseconds(Clock::now() - killed));
    EXPECT_TRUE(m_window->messageBoxes().empty()) << "a play cut short is no error";

    // With no server, Play says why nothing sounds, and stays playable.
    ASSERT_TRUE(m_window->pressPlay(0).has_value());
    ASSERT_TRUE(WaitFor([this] { return !m_window->messageBoxes().empty(); }, Patience))
        << "the no-output message is shown";
    m_x.sendDeleteWindow(m_window->messageBoxes().front());
    ASSERT_TRUE(WaitFor([this] { return m_window->messageBoxes().empty(); }));
    EXPECT_TRUE(WaitFor([this] { return m_window->playEnabled(0); }, Promptly));

    // The server comes back: the next Play sounds through it.
    ASSERT_TRUE(m_pulse->restart());
    m_monitor = std::make_unique<MonitorRecording>(m_pulse->address(), PulseServer::Sink);
    ASSERT_TRUE(m_monitor->waitUntilSteady(Patience));
    EXPECT_TRUE(playAndListen(0).has_value()) << "Play sounds on the restarted server";
    expectExitWithin(Promptly);
}

TEST_F(SoundServerTest, ServerFrozenWhilePlayingLeavesTheWindowAnswering)
{
    ASSERT_NO_FATAL_FAILURE(playAllThree());

    m_pulse->freeze();
    const auto before = m_window->firstGrid();
    ASSERT_TRUE(m_window->nextKey());
    const auto pressed = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return m_window->firstGrid() != before; }, 100ms))
        << "the key change repaints the grids within 100 ms";
    std::printf("measured: the grids showed the new key %lld ms after the key press\n",
                Milliseconds(Clock::now() - pressed));

    const auto notes = m_window->firstGrid();
    ASSERT_TRUE(m_window->clickFirstGrid());
    const auto clicked = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return m_window->firstGrid() != notes; }, 100ms))
        << "a grid click repaints its header within 100 ms";
    std::printf("measured: the header toggled %lld ms after the click\n",
                Milliseconds(Clock::now() - clicked));

    // A play on the hung server ends by itself once the output sees that nothing is taken.
    ASSERT_TRUE(WaitFor([this] { return m_window->playersShow({true, true, true}); }));
    ASSERT_TRUE(m_window->pressPlay(1).has_value());
    const auto played = Clock::now();
    ASSERT_TRUE(WaitFor([this] { return !m_window->playEnabled(1); }, Promptly));
    EXPECT_TRUE(WaitFor([this] { return m_window->playEnabled(1); }, 5s))
        << "the play on a hung server ends and Play comes back";
    std::printf("measured: Play came back %lld ms after a play on the hung server\n",
                Milliseconds(Clock::now() - played));
    expectExitWithin(1s);
}

} // namespace
