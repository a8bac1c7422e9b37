/*
 * Runs a render callback block by block on a thread of its own and passes each block to the sink,
 * pacing against absolute deadlines. The thread ends when stop() is called or when a failure
 * posted with fail() is picked up.
 */
#include "offline_output.h"

#include "synthesizer.h"

#include <chrono>
#include <vector>

OfflineOutput::OfflineOutput(double speed, Sink sink) : m_speed(speed), m_sink(std::move(sink)) { }

OfflineOutput::~OfflineOutput()
{
    stop();
}

bool OfflineOutput::start(Render render, Failed failed)
{
    // Joins any running thread first, so only one thread renders at a time.
    stop();
    m_failed = std::move(failed);
    m_stopping = false;
    m_failure = -1;
    m_thread = std::thread(&OfflineOutput::run, this, std::move(render));
    return true;
}

void OfflineOutput::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

void OfflineOutput::fail(Failure failure)
{
    m_failure = int(failure);
}

void OfflineOutput::run(Render render)
{
    std::vector<float> left(BlockFrames);
    std::vector<float> right(BlockFrames);
    const auto start = std::chrono::steady_clock::now();
    const double framesPerSecond = Synthesizer::SampleRate * m_speed;
    double frames = 0;
    while (!m_stopping) {
        // exchange consumes the failure, so it is reported once and the thread ends.
        if (const int failure = m_failure.exchange(-1); failure >= 0) {
            if (m_failed)
                m_failed(Failure(failure));
            return;
        }
        render(left.data(), right.data(), BlockFrames);
        if (m_sink)
            m_sink(left, right);
        frames += BlockFrames;
        // Each deadline counts from the start, so render time does not add up as drift; zero or
        // negative speed skips the sleep.
        if (framesPerSecond > 0)
            std::this_thread::sleep_until(
                start
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(frames / framesPerSecond)));
    }
}

std::function<std::unique_ptr<AudioOutput>()> OfflineOutputs(double speed, OfflineOutput::Sink sink)
{
    return [speed, sink] {
        return std::make_unique<OfflineOutput>(speed, sink);
    };
}
