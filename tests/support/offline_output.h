// An output with no sound server behind it, for tests and benchmarks: a thread of its own
// renders blocks at a chosen pace (real time, faster, or as fast as it can) and hands each one
// to a sink, which may listen to it.
#pragma once

#include "audio_output.h"

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <thread>

class OfflineOutput : public AudioOutput
{
public:
    static constexpr int BlockFrames = 512;
    using Sink = std::function<void(std::span<const float> left, std::span<const float> right)>;

    // speed: how many times faster than real time (zero or less: as fast as it can).
    explicit OfflineOutput(double speed = 1.0, Sink sink = {});
    ~OfflineOutput() override;

    bool start(Render render, Failed failed) override;
    void stop() override;

    // Reports the output as failed from its own thread, as a server that went away would.
    void fail(Failure failure);

private:
    void run(Render render);

    const double m_speed;
    const Sink m_sink;
    Failed m_failed;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_failure{-1};
    std::thread m_thread;
};

// Makes offline outputs for a service's Options::makeOutput.
std::function<std::unique_ptr<AudioOutput>()> OfflineOutputs(double speed = 1.0,
                                                             OfflineOutput::Sink sink = {});
