/*
 * Runs parec as a child with its output piped. A reader thread cuts the raw stream into blocks and
 * stores each block's arrival time and peak under a mutex, and the query methods scan that list
 * from the test's thread. The destructor stops and joins the reader before the members are
 * destroyed, so the thread never reads from a destroyed process.
 */
#include "monitor_recording.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A block of 64 stereo frames of 16 bits: 1.5 ms.
constexpr std::size_t BlockBytes = 256;
// Louder than any dither or rounding: something sounds.
constexpr int Audible = 100;
// How long after its first block the stream counts as settled, as long as blocks still come:
// the bursts of a new stream last a second or two.
constexpr auto Settled = 2500ms;
// The latest block must be younger than this for the stream to count as still flowing.
constexpr auto LargestGap = 250ms;

} // namespace

MonitorRecording::MonitorRecording(const std::string &serverAddress, const std::string &sink)
{
    m_parec = ChildProcess::start(
        {"parec", "--server=" + serverAddress, "--device=" + sink + ".monitor", "--raw",
         "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=2"},
        {}, {{"PULSE_CLIENTCONFIG", "/dev/null"}}, ChildProcess::Output::Pipe);
    if (m_parec)
        m_reader = std::thread(&MonitorRecording::read, this);
}

MonitorRecording::~MonitorRecording()
{
    m_stopping = true;
    if (m_reader.joinable())
        m_reader.join();
}

void MonitorRecording::read()
{
    std::vector<unsigned char> buffer(BlockBytes);
    std::size_t filled = 0;
    while (!m_stopping) {
        // The 50 ms poll timeout bounds how long a stop request waits to be seen.
        pollfd ready{m_parec->output(), POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        const ssize_t count =
            ::read(m_parec->output(), buffer.data() + filled, BlockBytes - filled);
        // End of file or a read error, as when parec has exited, ends the reader for good.
        if (count <= 0)
            return;
        filled += std::size_t(count);
        // Partial reads accumulate until a whole block is in the buffer.
        if (filled < BlockBytes)
            continue;
        int peak = 0;
        for (std::size_t i = 0; i + 1 < BlockBytes; i += 2) {
            // Samples are little-endian pairs: the bytes 0xFF, 0xFF make -1, a peak of 1. Both
            // channels' samples feed the one peak.
            const auto sample = std::int16_t(buffer[i] | (buffer[i + 1] << 8));
            peak = std::max(peak, std::abs(int(sample)));
        }
        filled = 0;
        std::lock_guard lock(m_mutex);
        m_blocks.push_back({Clock::now(), peak});
    }
}

bool MonitorRecording::waitUntilSteady(Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(m_mutex);
            const auto now = Clock::now();
            if (!m_blocks.empty() && now - m_blocks.front().arrived >= Settled
                && now - m_blocks.back().arrived < LargestGap)
                return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::optional<MonitorRecording::Clock::time_point>
MonitorRecording::soundAfter(Clock::time_point moment, Clock::duration limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            for (const Block &block : m_blocks)
                if (block.arrived > moment && block.peak >= Audible)
                    return block.arrived;
        }
        // The deadline is checked after a scan, so even a zero limit looks once.
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
}

bool MonitorRecording::silentSince(Clock::time_point moment) const
{
    std::lock_guard lock(m_mutex);
    bool any = false;
    for (const Block &block : m_blocks) {
        if (block.arrived <= moment)
            continue;
        any = true;
        if (block.peak >= Audible)
            return false;
    }
    // False when nothing arrived, so a stalled recorder is not taken for silence.
    return any;
}

int MonitorRecording::peakSince(Clock::time_point moment) const
{
    std::lock_guard lock(m_mutex);
    int peak = 0;
    for (const Block &block : m_blocks)
        if (block.arrived > moment)
            peak = std::max(peak, block.peak);
    return peak;
}
