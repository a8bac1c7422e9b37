// The output to the sound server, against a PulseAudio server of the test's own: it renders
// while the server takes sound, reports a server that dies or hangs, never makes its caller
// wait for the server, and calls nothing once stopped.
#include "pulse_audio_output.h"
#include "pulse_server.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()> &condition, Clock::duration limit)
{
    return QTest::qWaitFor(
        condition, int(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()));
}

// What the output did: how many frames it asked for, and how it failed.
struct Calls
{
    std::atomic<long> frames{0};
    std::atomic<int> failures{0};
    std::atomic<int> failure{-1};

    AudioOutput::Render render()
    {
        return [this](float *left, float *right, int count) {
            std::fill_n(left, count, 0.0f);
            std::fill_n(right, count, 0.0f);
            frames += count;
        };
    }
    AudioOutput::Failed failed()
    {
        return [this](AudioOutput::Failure why) {
            failure = int(why);
            ++failures;
        };
    }
};

class PulseAudioOutputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        server = std::make_unique<PulseServer>(scratch.filePath("pulse").toStdString());
        ASSERT_TRUE(server->isRunning());
        // libpulse reads these when the output makes its connection.
        for (const auto &[name, value] : server->clientEnvironment())
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    void TearDown() override { server.reset(); }

    QTemporaryDir scratch;
    std::unique_ptr<PulseServer> server;
    Calls calls;
};

TEST_F(PulseAudioOutputTest, RendersWhileTheServerTakesSoundAndNothingAfterStop)
{
    PulseAudioOutput output;
    ASSERT_TRUE(output.start(calls.render(), calls.failed()));
    // A second of sound asked for: the server takes it as it plays.
    ASSERT_TRUE(WaitUntil([this] { return calls.frames > 44100; }, 10s));
    output.stop();
    const long stopped = calls.frames;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls.frames, stopped);
    EXPECT_EQ(calls.failures, 0);
}

TEST_F(PulseAudioOutputTest, ReportsAServerThatDiesAsLost)
{
    PulseAudioOutput output;
    ASSERT_TRUE(output.start(calls.render(), calls.failed()));
    ASSERT_TRUE(WaitUntil([this] { return calls.frames > 0; }, 10s));
    server->kill();
    ASSERT_TRUE(WaitUntil([this] { return calls.failures > 0; }, 1s));
    EXPECT_EQ(calls.failure, int(AudioOutput::Failure::Lost));
    output.stop();
    EXPECT_EQ(calls.failures, 1) << "reported once";
}

TEST_F(PulseAudioOutputTest, ReportsAHungServerAndStopsWithoutWaitingForIt)
{
    PulseAudioOutput output;
    ASSERT_TRUE(output.start(calls.render(), calls.failed()));
    ASSERT_TRUE(WaitUntil([this] { return calls.frames > 0; }, 10s));
    server->freeze();
    ASSERT_TRUE(
        WaitUntil([this] { return calls.failures > 0; }, PulseAudioOutput::StallLimit + 2s));
    EXPECT_EQ(calls.failure, int(AudioOutput::Failure::Lost));
    const auto stopping = Clock::now();
    output.stop();
    EXPECT_LT(Clock::now() - stopping, 1s) << "stopping waited for the hung server";
    server->thaw();
}

TEST_F(PulseAudioOutputTest, WithNoServerNeverOpens)
{
    server->kill();
    PulseAudioOutput output;
    // Either refused at once, or reported once the connection fails.
    if (output.start(calls.render(), calls.failed())) {
        ASSERT_TRUE(WaitUntil([this] { return calls.failures > 0; }, 5s));
        EXPECT_EQ(calls.failure, int(AudioOutput::Failure::NeverOpened));
    }
    EXPECT_EQ(calls.frames, 0);
}

} // namespace
