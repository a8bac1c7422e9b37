/*
 * Plays MIDI recordings for numbered devices through one shared synthesizer and one audio output.
 * open reads and parses a file into a Device, and play takes a free synthesizer slot, opens the
 * output if it is closed and starts the sequence from the device's position. A play that runs out,
 * a seek, a close and an output failure all go through endPlay, which frees the slot, queues the
 * caller's notice and arms the close timer once nothing plays. The soundfont loads on a background
 * thread started from the event loop, and the first call that needs the synthesizer waits for it.
 * Ends and failures reported on the output's thread are posted to home, so the device map and the
 * slots change only on the service's thread.
 */
#include "fluidsynth_media_service.h"

#include "pulse_audio_output.h"
#include "recording_file.h"
#include "standard_midi_file.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <array>
#include <future>
#include <limits>
#include <map>
#include <utility>

struct FluidSynthMediaService::Impl
{
    struct Device
    {
        MidiSequence sequence;
        int slot = -1; // the synthesizer's slot while it plays, else -1
        std::uint64_t play = 0; // which play the slot's end belongs to
        // The position the current play began at; positionOf adds the slot's elapsed time to it.
        std::int64_t startedFrom = 0;
        std::int64_t position = 0; // while it does not play
        // The caller's notice for the current play, taken out by endPlay or swapped by a later
        // play() while this one still runs.
        EndNotice notice;
    };

    explicit Impl(Options chosen);
    ~Impl();

    const Synthesizer::Created &synthesizer();
    void startLoading();
    // Never blocks: the zero wait only asks whether the background load has finished, so this can
    // be true before synthesizer() has moved the result into loaded.
    bool isLoaded() const
    {
        return loaded
               || (loading.valid()
                   && loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    }
    Device *find(MediaDevice device);
    std::int64_t positionOf(const Device &device);

    bool openOutput();
    void closeOutput();
    void closeOutputWhenIdle();
    bool anyPlaying() const;

    enum class Ending { RanOut, Cut };
    void endPlay(Device &device, MediaError error, Ending ending);
    void deliver(EndNotice notice, MediaError error);
    // Both come from other threads through the event loop.
    void onFinished(int slot, std::uint64_t play);
    void onOutputFailed(std::uint64_t output, AudioOutput::Failure failure);

    const Options options;
    const RecordingFile recordings;
    // Lives on the service's thread: what other threads post arrives there.
    std::unique_ptr<QObject> home = std::make_unique<QObject>();
    // Owned by home, so it is destroyed with home; it closes the output closeOutputAfter after the
    // last play ended, unless a play starts first.
    QTimer *closeTimer = nullptr;

    std::future<Synthesizer::Created> loading;
    std::optional<Synthesizer::Created> loaded;

    std::unique_ptr<AudioOutput> output;
    std::uint64_t outputCount = 0; // tells a failure of an output closed since from the open one

    std::map<MediaDevice, Device> devices;
    MediaDevice lastDevice = 0;
    // One entry per synthesizer slot; a slot is marked only after the synthesizer has accepted the
    // play.
    std::array<bool, Synthesizer::Slots> slotInUse{};
    // Numbers each started play from 1, so that a slot's end report can be matched to the play
    // that holds it.
    std::uint64_t playCount = 0;
};

FluidSynthMediaService::Impl::Impl(Options chosen)
    : options(std::move(chosen)), recordings(options.recordingFolders)
{
    closeTimer = new QTimer(home.get());
    closeTimer->setSingleShot(true);
    closeTimer->setInterval(options.closeOutputAfter);
    QObject::connect(closeTimer, &QTimer::timeout, home.get(), [this] {
        if (!anyPlaying())
            closeOutput();
    });
    // Once the window is up: loading the soundfont would otherwise delay it.
    QTimer::singleShot(0, home.get(), [this] { startLoading(); });
}

FluidSynthMediaService::Impl::~Impl()
{
    // The output's thread goes first: after this nothing renders or posts any more.
    output.reset();
    // Resetting home next drops the calls to onFinished and onOutputFailed that are still queued
    // for it.
    home.reset();
    // Blocks until a load still running on its own thread has finished.
    if (loading.valid())
        loading.wait();
}

void FluidSynthMediaService::Impl::startLoading()
{
    // Runs once: a later call, from the timer or from synthesizer(), finds the future or the
    // result already there and returns.
    if (loading.valid() || loaded)
        return;
    // The synthesizer tells of a play's end while it renders, on the output's thread.
    QObject *receiver = home.get();
    auto finished = [this, receiver](int slot, std::uint64_t play) {
        QMetaObject::invokeMethod(
            receiver, [this, slot, play] { onFinished(slot, play); }, Qt::QueuedConnection);
    };
    loading = std::async(std::launch::async,
                         [soundFonts = options.soundFonts, gain = options.gain, finished] {
                             return Synthesizer::Create({soundFonts, gain}, finished);
                         });
}

const Synthesizer::Created &FluidSynthMediaService::Impl::synthesizer()
{
    // The first caller may block here until the soundfont has loaded, and if the timer has not
    // fired yet the load starts now. get() empties the future, so from then on the result is kept
    // in loaded.
    if (!loaded) {
        startLoading();
        loaded = loading.get();
    }
    return *loaded;
}

FluidSynthMediaService::Impl::Device *FluidSynthMediaService::Impl::find(MediaDevice device)
{
    const auto found = devices.find(device);
    return found == devices.end() ? nullptr : &found->second;
}

std::int64_t FluidSynthMediaService::Impl::positionOf(const Device &device)
{
    // A device that is not playing keeps its own position.
    if (device.slot < 0)
        return device.position;
    const std::int64_t elapsed = loaded->synthesizer->elapsed(device.slot);
    // Clamped to the length: a sequence of length 90000 started from 80000 with 15000 elapsed
    // reads 90000, not 95000, while its last release still rings.
    return std::min(device.sequence.length, device.startedFrom + elapsed);
}

bool FluidSynthMediaService::Impl::openOutput()
{
    // Stopping the timer first keeps an idle close from taking away the output that a play is
    // about to use.
    closeTimer->stop();
    if (output)
        return true;
    // Tests and benchmarks can supply their own output, and makeOutput may return none, which
    // counts as a failed start.
    output = options.makeOutput ? options.makeOutput() : std::make_unique<PulseAudioOutput>();
    // The number is taken before start, so a failure of this output carries its own number and can
    // be told from the failure of an output closed since.
    const std::uint64_t opened = ++outputCount;
    // loaded is set by now, because play() calls synthesizer() before it calls openOutput.
    Synthesizer *synth = loaded->synthesizer.get();
    QObject *receiver = home.get();
    const bool started =
        output
        && output->start(
            [synth](float *left, float *right, int frames) { synth->render(left, right, frames); },
            [this, receiver, opened](AudioOutput::Failure failure) {
                QMetaObject::invokeMethod(
                    receiver, [this, opened, failure] { onOutputFailed(opened, failure); },
                    Qt::QueuedConnection);
            });
    // A failed start leaves no output behind, so the next play tries a new one.
    if (!started)
        output.reset();
    return started;
}

void FluidSynthMediaService::Impl::closeOutput()
{
    closeTimer->stop();
    output.reset();
}

bool FluidSynthMediaService::Impl::anyPlaying() const
{
    return std::any_of(devices.begin(), devices.end(),
                       [](const auto &entry) { return entry.second.slot >= 0; });
}

void FluidSynthMediaService::Impl::closeOutputWhenIdle()
{
    // Only arms the timer: the output stays open through short gaps between plays, and a play in
    // the meantime stops the timer in openOutput.
    if (output && !anyPlaying())
        closeTimer->start();
}

void FluidSynthMediaService::Impl::deliver(EndNotice notice, MediaError error)
{
    // Empty notices are skipped. The rest run from the event loop, so the caller's handler runs
    // after the service call that ended the play has returned.
    if (!notice)
        return;
    QMetaObject::invokeMethod(
        home.get(), [notice = std::move(notice), error] { notice(error); }, Qt::QueuedConnection);
}

void FluidSynthMediaService::Impl::endPlay(Device &device, MediaError error, Ending ending)
{
    // A play that ran out keeps its last note's release ringing; any other is cut.
    if (ending == Ending::Cut)
        loaded->synthesizer->stop(device.slot);
    slotInUse[std::size_t(device.slot)] = false;
    device.slot = -1;
    deliver(std::exchange(device.notice, nullptr), error);
    // This closes the output later if that was the last play.
    closeOutputWhenIdle();
}

void FluidSynthMediaService::Impl::onFinished(int slot, std::uint64_t play)
{
    for (auto &[id, device] : devices) {
        // Matching the play number as well as the slot ignores an end reported for a cut play
        // whose slot has since gone to another play.
        if (device.slot == slot && device.play == play) {
            // A play that ran out leaves the device at its end, so until seekToStart a later
            // play() delivers its notice at once.
            device.position = device.sequence.length;
            endPlay(device, MediaError::None, Ending::RanOut);
            return;
        }
    }
}

void FluidSynthMediaService::Impl::onOutputFailed(std::uint64_t failed,
                                                  AudioOutput::Failure failure)
{
    if (failed != outputCount || !output)
        return; // an output closed since
    // A Lost output ends the plays without an error; only an output that never opened reports
    // NoAudioOutput.
    const MediaError error =
        failure == AudioOutput::Failure::NeverOpened ? MediaError::NoAudioOutput : MediaError::None;
    for (auto &[id, device] : devices) {
        if (device.slot >= 0) {
            // The position is read before endPlay clears the slot, so a later play resumes where
            // the sound stopped.
            device.position = positionOf(device);
            endPlay(device, error, Ending::Cut);
        }
    }
    // endPlay may already have armed the timer; closing here stops the timer and drops the output
    // at once.
    closeOutput();
}

FluidSynthMediaService::FluidSynthMediaService() : FluidSynthMediaService(Options{}) { }

FluidSynthMediaService::FluidSynthMediaService(Options options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{ }

FluidSynthMediaService::~FluidSynthMediaService() = default;

MediaError FluidSynthMediaService::open(const std::string &fileName, MediaDevice &device)
{
    std::vector<unsigned char> bytes;
    // The file is read and parsed before an id is taken, so a failed open leaves no device behind.
    if (const MediaError error = m_impl->recordings.read(fileName, bytes);
        error != MediaError::None)
        return error;
    std::optional<MidiSequence> sequence = ReadStandardMidiFile(bytes);
    if (!sequence)
        return MediaError::NotMidiFile;

    MediaDevice &last = m_impl->lastDevice;
    // Ids count up from 1, wrap back to 1 after the type's maximum and skip ids that are still
    // open, so 0 is never handed out.
    do
        last = last == std::numeric_limits<MediaDevice>::max() ? 1 : last + 1;
    while (m_impl->devices.contains(last));
    m_impl->devices[last].sequence = std::move(*sequence);
    device = last;
    return MediaError::None;
}

MediaError FluidSynthMediaService::close(MediaDevice device)
{
    Impl::Device *closing = m_impl->find(device);
    if (closing == nullptr)
        return MediaError::NoDevice;
    // Closing a device that is playing cuts the sound and tells its notice None.
    if (closing->slot >= 0)
        m_impl->endPlay(*closing, MediaError::None, Impl::Ending::Cut);
    m_impl->devices.erase(device);
    return MediaError::None;
}

MediaError FluidSynthMediaService::play(MediaDevice device, EndNotice endNotice)
{
    Impl::Device *playing = m_impl->find(device);
    if (playing == nullptr)
        return MediaError::NoDevice;
    // A Play made while the soundfont still loads waits here, and a failed load returns its error
    // on every play.
    const Synthesizer::Created &synth = m_impl->synthesizer();
    if (!synth.synthesizer)
        return synth.error;
    // A play() on a device that is already playing keeps the sound going and only swaps notices:
    // the old notice is told None and the new one waits for the end.
    if (playing->slot >= 0) {
        m_impl->deliver(std::exchange(playing->notice, std::move(endNotice)), MediaError::None);
        return MediaError::None;
    }
    if (playing->position >= playing->sequence.length) {
        m_impl->deliver(std::move(endNotice), MediaError::None); // nothing left to play
        return MediaError::None;
    }
    auto &inUse = m_impl->slotInUse;
    // The first free slot by index; with all slots in use, the play fails as NoAudioOutput.
    const auto free = std::find(inUse.begin(), inUse.end(), false);
    if (free == inUse.end() || !m_impl->openOutput())
        return MediaError::NoAudioOutput;
    const int slot = int(free - inUse.begin());
    const std::uint64_t play = ++m_impl->playCount;
    // If the synthesizer refuses the sequence, the output opened for it is left to the idle timer.
    if (!synth.synthesizer->start(slot, playing->sequence, playing->position, play)) {
        m_impl->closeOutputWhenIdle();
        return MediaError::NotMidiFile;
    }
    *free = true;
    playing->slot = slot;
    playing->play = play;
    playing->startedFrom = playing->position;
    playing->notice = std::move(endNotice);
    return MediaError::None;
}

void FluidSynthMediaService::prepare(MediaDevice device)
{
    const Impl::Device *found = m_impl->find(device);
    // A hint never makes the window wait: with the soundfont still loading, the play will.
    if (found == nullptr || !m_impl->isLoaded())
        return;
    if (const Synthesizer::Created &synth = m_impl->synthesizer(); synth.synthesizer)
        synth.synthesizer->prepare(found->sequence);
}

MediaMode FluidSynthMediaService::mode(MediaDevice device) const
{
    const Impl::Device *found = m_impl->find(device);
    if (found == nullptr)
        return MediaMode::NotReady;
    // A device that finished or was cut reads Stopped, even at its end.
    return found->slot >= 0 ? MediaMode::Playing : MediaMode::Stopped;
}

std::int64_t FluidSynthMediaService::position(MediaDevice device) const
{
    const Impl::Device *found = m_impl->find(device);
    // An unknown device reads 0, as it does for length.
    return found == nullptr ? 0 : m_impl->positionOf(*found);
}

std::int64_t FluidSynthMediaService::length(MediaDevice device) const
{
    const Impl::Device *found = m_impl->find(device);
    return found == nullptr ? 0 : found->sequence.length;
}

MediaError FluidSynthMediaService::seekToStart(MediaDevice device)
{
    Impl::Device *found = m_impl->find(device);
    if (found == nullptr)
        return MediaError::NoDevice;
    if (found->slot >= 0)
        m_impl->endPlay(*found, MediaError::None, Impl::Ending::Cut);
    found->position = 0;
    return MediaError::None;
}

bool FluidSynthMediaService::canPlay(MediaDevice device) const
{
    return m_impl->find(device) != nullptr;
}

std::optional<std::string> FluidSynthMediaService::errorText(MediaError error,
                                                             const std::string &fileName) const
{
    // Each text quotes the file name; None gives no text.
    const std::string quoted = "\"" + fileName + "\"";
    switch (error) {
    case MediaError::FileNotFound: {
        // A name with a slash is a path, so the searched folders are not listed.
        if (fileName.find('/') != std::string::npos)
            return "A gravação " + quoted + " não foi encontrada.";
        std::string folders;
        for (const std::string &folder : m_impl->recordings.searchedFolders())
            folders += (folders.empty() ? "" : ", ") + folder;
        return "A gravação " + quoted + " não foi encontrada nas pastas " + folders + ".";
    }
    case MediaError::NotMidiFile:
        return "A gravação " + quoted + " não é um arquivo MIDI ou está danificada.";
    case MediaError::Unreadable:
        return "A gravação " + quoted
               + " não pode ser lida (pasta, dispositivo, sem permissão ou grande demais).";
    case MediaError::NoSoundFont:
        return "Nenhum banco de sons General MIDI (SoundFont) está instalado para tocar " + quoted
               + ".";
    case MediaError::NoAudioOutput:
        return "Nenhuma saída de áudio disponível para tocar " + quoted
               + ": o servidor de som (PulseAudio ou PipeWire) não responde.";
    case MediaError::NoDevice:
        return "A gravação " + quoted + " não está aberta.";
    case MediaError::None:
        break;
    }
    return std::nullopt;
}

std::string FluidSynthMediaService::soundFont() const
{
    // Like play, this may block until the soundfont has loaded.
    const Synthesizer::Created &synth = m_impl->synthesizer();
    return synth.synthesizer ? synth.synthesizer->soundFont() : std::string();
}

bool FluidSynthMediaService::isOutputOpen() const
{
    // False again once the idle timer or an output failure has closed the output.
    return m_impl->output != nullptr;
}
