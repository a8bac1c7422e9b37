// Where rendered sound goes: the desktop's sound server, or, in tests and benchmarks, an
// offline renderer. The output pulls blocks from its render function on a thread of its own
// while it runs; nothing in it ever makes the caller wait for the sound server.
#pragma once

#include <functional>

class AudioOutput
{
public:
    // Fills both buffers with the next frames (replacing what they held); on the output's thread.
    using Render = std::function<void(float *left, float *right, int frames)>;

    enum class Failure {
        NeverOpened, // the server could not be reached, or refused the stream
        Lost, // the server went away, or stopped taking sound
    };
    // Called once, on the output's thread, when the output stops taking sound by itself.
    using Failed = std::function<void(Failure)>;

    virtual ~AudioOutput() = default;

    // Begins opening and then rendering; returns at once. False when not even the attempt can
    // be made; otherwise a failure comes later through failed.
    virtual bool start(Render render, Failed failed) = 0;
    // Stops rendering and lets the server go, without waiting for it. Neither function given
    // to start is called once this returns.
    virtual void stop() = 0;
};
