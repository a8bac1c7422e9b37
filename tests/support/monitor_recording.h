// What the test's sound server plays, as a listener hears it: parec records the null sink's
// monitor in small blocks, and each block's arrival time and loudness are kept, so a test can
// ask when sound first came after a moment, and whether it is silent since.
#pragma once

#include "child_process.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class MonitorRecording
{
public:
    using Clock = ChildProcess::Clock;

    // Starts recording the sink's monitor on that server.
    MonitorRecording(const std::string &serverAddress, const std::string &sink);
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording &) = delete;
    MonitorRecording &operator=(const MonitorRecording &) = delete;

    // A new record stream delivers late and in bursts for its first second or two; a sound
    // timed before it settles would be timed wrong. True once that time has passed since the
    // first block and blocks still come.
    bool waitUntilSteady(Clock::duration limit);

    // When the first block louder than silence arrived after the moment, waiting at most that
    // long for one.
    std::optional<Clock::time_point> soundAfter(Clock::time_point moment, Clock::duration limit);
    // True when every block that arrived after the moment is silent, and some did arrive.
    bool silentSince(Clock::time_point moment) const;
    // The loudest sample that arrived after the moment, from 0 to 32767.
    int peakSince(Clock::time_point moment) const;

private:
    struct Block
    {
        Clock::time_point arrived;
        int peak;
    };

    void read();

    std::unique_ptr<ChildProcess> m_parec;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks;
    std::thread m_reader;
};
