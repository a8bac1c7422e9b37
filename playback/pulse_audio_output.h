// The output to the desktop's sound server, PulseAudio or PipeWire's PulseAudio server, through
// libpulse's asynchronous API on a thread of libpulse's own. Opening, writing and closing never
// wait for the server, so a server that hangs cannot freeze the window; a server that dies, or
// asks for no sound for a while, is reported as a failure.
#pragma once

#include "audio_output.h"

#include <chrono>
#include <memory>

class PulseAudioOutput : public AudioOutput
{
public:
    // How much sound is buffered ahead: a new note is heard about this much after it is played.
    static constexpr std::chrono::milliseconds Latency{15};
    // A server that asks for no sound for this long, or has not opened the stream by then, has
    // stalled. A sink may rightly wait a while between requests (PulseAudio's null sink
    // renders in blocks of up to two seconds, and pauses over half a second were seen while a
    // recording of its monitor starts), so only a longer silence counts.
    static constexpr std::chrono::milliseconds StallLimit{2500};

    PulseAudioOutput();
    ~PulseAudioOutput() override;
    PulseAudioOutput(const PulseAudioOutput &) = delete;
    PulseAudioOutput &operator=(const PulseAudioOutput &) = delete;

    bool start(Render render, Failed failed) override;
    void stop() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
