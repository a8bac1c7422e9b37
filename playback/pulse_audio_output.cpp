/*
 * Plays rendered sound through the desktop's PulseAudio server on libpulse's own thread. start()
 * builds a threaded main loop and a context, and connects without spawning a server; once the
 * context is ready a stereo float stream is opened, and every write request of the server calls
 * the render function for two separate channel buffers, which are interleaved into the stream. A
 * timer checks every interval that the server still answers. Every failure, whether a refusal, a
 * broken stream or silence, reaches the failed callback at most once, and release() tears
 * everything down under the loop's lock so that stop(), a new start() or the destructor may
 * follow.
 */
#include "pulse_audio_output.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <vector>

namespace {

// The watch runs this often, so a stall is noticed at most one interval after StallLimit has
// passed.
constexpr pa_usec_t WatchInterval = 100 * PA_USEC_PER_MSEC;
// The server asks for more sound when the buffer has room for this much: small enough that a
// note played now is rendered soon, large enough not to wake the output thread for every block.
constexpr pa_usec_t Request = 5 * PA_USEC_PER_MSEC;

// Converts to libpulse's microseconds: 5 ms gives 5 * 1000 = 5000.
constexpr pa_usec_t usec(std::chrono::milliseconds duration)
{
    return pa_usec_t(duration.count()) * PA_USEC_PER_MSEC;
}

} // namespace

struct PulseAudioOutput::Impl
{
    // All of these run on libpulse's thread, with its lock held.
    static void onContextState(pa_context *context, void *data);
    static void onStreamState(pa_stream *stream, void *data);
    static void onWrite(pa_stream *stream, size_t bytes, void *data);
    static void onWatch(pa_mainloop_api *, pa_time_event *event, const struct timeval *,
                        void *data);
    void openStream();
    void fail(Failure failure);

    void release();

    Render render;
    Failed failed;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *watch = nullptr;
    // At 44100 Hz, two channels and four bytes a sample, one frame is 8 bytes.
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, 44100, 2};
    bool opened = false;
    // Set by the first failure; every later failure is dropped and no more sound is rendered.
    bool reported = false;
    pa_usec_t started = 0;
    // Refreshed at readiness and at each write request; the watch measures silence from it.
    pa_usec_t lastRequest = 0;
    // Reused across write requests, growing to the largest request seen.
    std::vector<float> left;
    std::vector<float> right;
};

void PulseAudioOutput::Impl::fail(Failure failure)
{
    if (reported)
        return;
    reported = true;
    // Once the stream has been ready, any failure counts as a lost output: a stream that fails
    // after READY is reported as Lost, though onStreamState passes NeverOpened.
    if (failed)
        failed(opened ? Failure::Lost : failure);
}

void PulseAudioOutput::Impl::onContextState(pa_context *context, void *data)
{
    auto *impl = static_cast<Impl *>(data);
    switch (pa_context_get_state(context)) {
    // A stream needs a connected context, so it is only created here.
    case PA_CONTEXT_READY:
        impl->openStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        impl->fail(Failure::NeverOpened);
        break;
    default:
        break;
    }
}

void PulseAudioOutput::Impl::openStream()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    stream = pa_stream_new_with_proplist(context, "Escala", &format, nullptr, properties);
    pa_proplist_free(properties);
    if (stream == nullptr) {
        fail(Failure::NeverOpened);
        return;
    }
    pa_stream_set_state_callback(stream, &Impl::onStreamState, this);
    pa_stream_set_write_callback(stream, &Impl::onWrite, this);
    pa_buffer_attr buffer;
    // The fields set to -1 leave the choice to the server.
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = std::uint32_t(pa_usec_to_bytes(usec(Latency), &format));
    buffer.prebuf = std::uint32_t(-1);
    // 5000 µs at 44100 Hz is 220.5 frames; pa_usec_to_bytes keeps the 220 whole frames, which is
    // 1760 bytes.
    buffer.minreq = std::uint32_t(pa_usec_to_bytes(Request, &format));
    buffer.fragsize = std::uint32_t(-1);
    // The latency asked for is that of the whole path to the speakers, not only of our buffer.
    if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr)
        < 0)
        fail(Failure::NeverOpened);
}

void PulseAudioOutput::Impl::onStreamState(pa_stream *stream, void *data)
{
    auto *impl = static_cast<Impl *>(data);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        impl->opened = true;
        // Starts the silence measure at readiness, so the time spent connecting is not counted
        // against an opened stream.
        impl->lastRequest = pa_rtclock_now();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        impl->fail(Failure::NeverOpened);
        break;
    default:
        break;
    }
}

void PulseAudioOutput::Impl::onWrite(pa_stream *stream, size_t bytes, void *data)
{
    auto *impl = static_cast<Impl *>(data);
    impl->lastRequest = pa_rtclock_now();
    if (impl->reported)
        return;
    const size_t frameBytes = pa_frame_size(&impl->format);
    // The server may grant less than was asked, so writing repeats until less than one frame
    // remains.
    while (bytes >= frameBytes) {
        void *buffer = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || buffer == nullptr) {
            impl->fail(Failure::Lost);
            return;
        }
        // A grant of 1760 bytes gives 220 frames.
        const int frames = int(size / frameBytes);
        impl->left.resize(std::size_t(frames));
        impl->right.resize(std::size_t(frames));
        impl->render(impl->left.data(), impl->right.data(), frames);
        auto *samples = static_cast<float *>(buffer);
        // The stream takes interleaved samples: left, right, left, right.
        for (int i = 0; i < frames; ++i) {
            samples[2 * i] = impl->left[std::size_t(i)];
            samples[2 * i + 1] = impl->right[std::size_t(i)];
        }
        if (pa_stream_write(stream, buffer, std::size_t(frames) * frameBytes, nullptr, 0,
                            PA_SEEK_RELATIVE)
            < 0) {
            impl->fail(Failure::Lost);
            return;
        }
        bytes -= std::size_t(frames) * frameBytes;
    }
}

// A server that is stopped or hangs says nothing at all, so silence is watched for.
void PulseAudioOutput::Impl::onWatch(pa_mainloop_api *, pa_time_event *event,
                                     const struct timeval *, void *data)
{
    auto *impl = static_cast<Impl *>(data);
    const pa_usec_t now = pa_rtclock_now();
    const pa_usec_t limit = usec(StallLimit);
    // Before readiness, time counts from the connect; after it, from the last write request.
    if (!impl->opened && now - impl->started > limit)
        impl->fail(Failure::NeverOpened);
    else if (impl->opened && now - impl->lastRequest > limit)
        impl->fail(Failure::Lost);
    // A time event fires once, so it is re-armed at every run.
    pa_context_rttime_restart(impl->context, event, now + WatchInterval);
}

void PulseAudioOutput::Impl::release()
{
    // Doing nothing without a loop lets stop(), start() and the destructor each call this.
    if (loop == nullptr)
        return;
    // With the lock held, no callback can run while the objects go away; detaching the callbacks
    // keeps the disconnect from calling back into this Impl.
    pa_threaded_mainloop_lock(loop);
    if (watch != nullptr)
        pa_threaded_mainloop_get_api(loop)->time_free(watch);
    // Disconnecting only queues a message for the server and closes the socket: nothing here
    // waits for an answer, so a stopped server cannot hold the window.
    if (stream != nullptr) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // libpulse forbids stopping the loop with its lock held, since stopping waits for its thread.
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    // Cleared so that a second call returns at once.
    watch = nullptr;
    stream = nullptr;
    context = nullptr;
    loop = nullptr;
}

PulseAudioOutput::PulseAudioOutput() : m_impl(std::make_unique<Impl>()) { }

PulseAudioOutput::~PulseAudioOutput()
{
    m_impl->release();
}

bool PulseAudioOutput::start(Render render, Failed failed)
{
    Impl &impl = *m_impl;
    // Any earlier output is torn down and every flag reset, so start may be called again on the
    // same object.
    impl.release();
    impl = Impl{};
    impl.render = std::move(render);
    impl.failed = std::move(failed);
    impl.loop = pa_threaded_mainloop_new();
    if (impl.loop == nullptr)
        return false;
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Quarvelo");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.example.quarvelo");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "org.example.quarvelo");
    impl.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(impl.loop), "Quarvelo",
                                                properties);
    pa_proplist_free(properties);
    if (impl.context == nullptr) {
        impl.release();
        return false;
    }
    // The callbacks get the Impl held by m_impl, whose address stays fixed for the output's life.
    pa_context_set_state_callback(impl.context, &Impl::onContextState, &impl);
    // Never starts a server of its own: on a desktop one runs, and starting one would wait.
    if (pa_context_connect(impl.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        impl.release();
        return false;
    }
    // Set before the watch is armed, since the first check already measures from it.
    impl.started = pa_rtclock_now();
    impl.watch =
        pa_context_rttime_new(impl.context, impl.started + WatchInterval, &Impl::onWatch, &impl);
    if (impl.watch == nullptr || pa_threaded_mainloop_start(impl.loop) < 0) {
        impl.release();
        return false;
    }
    // True only means connecting has begun; a refusal that comes later arrives through failed.
    return true;
}

void PulseAudioOutput::stop()
{
    m_impl->release();
}
