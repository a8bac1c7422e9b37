#include "synthesizer.h"

#include <algorithm>
#include <array>
#include <fluidsynth.h>
#include <mutex>
#include <set>

namespace {

using SettingsHandle = std::unique_ptr<fluid_settings_t, decltype(&delete_fluid_settings)>;
using SynthHandle = std::unique_ptr<fluid_synth_t, decltype(&delete_fluid_synth)>;
using SequencerHandle = std::unique_ptr<fluid_sequencer_t, decltype(&delete_fluid_sequencer)>;
using EventHandle = std::unique_ptr<fluid_event_t, decltype(&delete_fluid_event)>;

constexpr int ChannelsPerSlot = 16;
constexpr int DrumChannel = 9; // General MIDI's percussion channel, in every slot
// A scale sounds a few voices at a time (a stereo piano note is two, and a note rings on for a
// while after the next starts); FluidSynth's 256 would cost memory for nothing.
constexpr int Polyphony = 64;
constexpr int ResetAllControllers = 121;
constexpr int SustainPedal = 64;
constexpr int SostenutoPedal = 66;

const char *const SystemSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

bool ok(int result)
{
    return result == FLUID_OK;
}

// FluidSynth's log is process-wide; the program writes nothing, so it goes nowhere.
void silenceFluidSynthLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

std::vector<std::string> soundFontCandidates(const Synthesizer::Options &options,
                                             fluid_settings_t *settings)
{
    if (!options.soundFonts.empty())
        return options.soundFonts;
    std::vector<std::string> candidates;
    char *systemDefault = nullptr;
    if (ok(fluid_settings_dupstr(settings, "synth.default-soundfont", &systemDefault))
        && systemDefault != nullptr) {
        candidates.emplace_back(systemDefault);
        fluid_free(systemDefault);
    }
    candidates.insert(candidates.end(), std::begin(SystemSoundFonts), std::end(SystemSoundFonts));
    return candidates;
}

} // namespace

struct Synthesizer::Impl
{
    // What the sequencer's end event points at: which slot, and which of its plays.
    struct Slot
    {
        Impl *impl = nullptr;
        int index = 0;
        fluid_seq_id_t source = FLUID_FAILED;
        unsigned int startTick = 0;
        std::uint64_t play = 0;
        bool active = false; // its play has neither ended nor been stopped
    };

    static void onEnd(unsigned int, fluid_event_t *event, fluid_sequencer_t *, void *)
    {
        // The sequencer also tells a client that it is being unregistered.
        if (fluid_event_get_type(event) != FLUID_SEQ_TIMER)
            return;
        auto *slot = static_cast<Slot *>(fluid_event_get_data(event));
        slot->active = false;
        if (slot->impl->finished)
            slot->impl->finished(slot->index, slot->play);
    }

    bool schedule(Slot &slot, const MidiSequence &sequence, std::int64_t fromMs);
    bool setEvent(const MidiEvent &midi, int base);
    void silence(int slot);
    void setEffectLevels(bool audible);

    Finished finished;
    std::string soundFont;
    mutable std::mutex lock; // held while rendering and around every other FluidSynth call
    SettingsHandle settings{nullptr, &delete_fluid_settings};
    SynthHandle synth{nullptr, &delete_fluid_synth};
    SequencerHandle sequencer{nullptr, &delete_fluid_sequencer};
    EventHandle event{nullptr, &delete_fluid_event};
    fluid_seq_id_t synthClient = FLUID_FAILED;
    fluid_seq_id_t endClient = FLUID_FAILED;
    std::array<Slot, Slots> slots;
    double reverbLevel = 0;
    double chorusLevel = 0;
};

Synthesizer::Created Synthesizer::Create(const Options &options, Finished finished)
{
    silenceFluidSynthLog();
    auto impl = std::make_unique<Impl>();
    impl->finished = std::move(finished);
    impl->settings.reset(new_fluid_settings());
    fluid_settings_t *settings = impl->settings.get();
    // Only the instruments a recording selects are read from the soundfont, so a large one
    // (FluidR3_GM) does not take a hundred megabytes.
    if (!settings || !ok(fluid_settings_setnum(settings, "synth.sample-rate", SampleRate))
        || !ok(
            fluid_settings_setint(settings, "synth.midi-channels", (Slots + 1) * ChannelsPerSlot))
        || !ok(fluid_settings_setint(settings, "synth.polyphony", Polyphony))
        || !ok(fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1))
        || !ok(fluid_settings_setnum(settings, "synth.gain", options.gain)))
        return {nullptr, MediaError::NoAudioOutput};

    impl->synth.reset(new_fluid_synth(settings));
    fluid_synth_t *synth = impl->synth.get();
    if (!synth || !ok(fluid_settings_getnum(settings, "synth.reverb.level", &impl->reverbLevel))
        || !ok(fluid_settings_getnum(settings, "synth.chorus.level", &impl->chorusLevel)))
        return {nullptr, MediaError::NoAudioOutput};
    // Loaded without selecting an instrument on any channel, so none of its samples is read
    // yet: a play selects the instruments of the channels it uses, and their samples are read
    // then, once (FluidR3_GM's piano alone takes 16 MB, a few milliseconds to read).
    for (const std::string &path : soundFontCandidates(options, settings)) {
        if (fluid_is_soundfont(path.c_str())
            && fluid_synth_sfload(synth, path.c_str(), 0) != FLUID_FAILED) {
            impl->soundFont = path;
            break;
        }
    }
    if (impl->soundFont.empty())
        return {nullptr, MediaError::NoSoundFont};
    // Channel 9 of every slot plays drums, as channel 9 does in General MIDI (FluidSynth makes
    // only the synthesizer's own channel 9 one).
    for (int channel = DrumChannel; channel < (Slots + 1) * ChannelsPerSlot;
         channel += ChannelsPerSlot)
        if (!ok(fluid_synth_set_channel_type(synth, channel, CHANNEL_TYPE_DRUM)))
            return {nullptr, MediaError::NoAudioOutput};

    // The sequencer's clock advances with what the synthesizer renders, not with the wall.
    impl->sequencer.reset(new_fluid_sequencer2(0));
    impl->event.reset(new_fluid_event());
    if (!impl->sequencer || !impl->event)
        return {nullptr, MediaError::NoAudioOutput};
    fluid_sequencer_t *sequencer = impl->sequencer.get();
    impl->synthClient = fluid_sequencer_register_fluidsynth(sequencer, synth);
    impl->endClient = fluid_sequencer_register_client(sequencer, "end", &Impl::onEnd, nullptr);
    if (impl->synthClient == FLUID_FAILED || impl->endClient == FLUID_FAILED)
        return {nullptr, MediaError::NoAudioOutput};
    for (int index = 0; index < Slots; ++index) {
        Impl::Slot &slot = impl->slots[std::size_t(index)];
        slot.impl = impl.get();
        slot.index = index;
        // A client that receives nothing: it marks the slot's events, to cancel them together.
        slot.source = fluid_sequencer_register_client(sequencer, "slot", nullptr, nullptr);
        if (slot.source == FLUID_FAILED)
            return {nullptr, MediaError::NoAudioOutput};
    }
    return {std::unique_ptr<Synthesizer>(new Synthesizer(std::move(impl))), MediaError::None};
}

Synthesizer::Synthesizer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) { }

Synthesizer::~Synthesizer() = default;

bool Synthesizer::Impl::setEvent(const MidiEvent &midi, int base)
{
    fluid_event_t *e = event.get();
    const int channel = base + midi.channel();
    switch (midi.kind()) {
    case 0x80:
        fluid_event_noteoff(e, channel, midi.data1);
        return true;
    case 0x90:
        if (midi.data2 == 0)
            fluid_event_noteoff(e, channel, midi.data1);
        else
            fluid_event_noteon(e, channel, midi.data1, midi.data2);
        return true;
    case 0xA0:
        fluid_event_key_pressure(e, channel, midi.data1, midi.data2);
        return true;
    case 0xB0:
        fluid_event_control_change(e, channel, midi.data1, midi.data2);
        return true;
    case 0xC0:
        fluid_event_program_change(e, channel, midi.data1);
        return true;
    case 0xD0:
        fluid_event_channel_pressure(e, channel, midi.data1);
        return true;
    case 0xE0:
        fluid_event_pitch_bend(e, channel, (midi.data2 << 7) | midi.data1);
        return true;
    }
    return false;
}

bool Synthesizer::Impl::schedule(Slot &slot, const MidiSequence &sequence, std::int64_t fromMs)
{
    fluid_synth_t *fluid = synth.get();
    fluid_sequencer_t *seq = sequencer.get();
    const int base = slot.index * ChannelsPerSlot;
    // Each play starts from General MIDI's defaults on the channels it uses (the drum channel
    // gets the drum kit), whatever an earlier play on this slot left there.
    std::set<int> used;
    for (const MidiEvent &midi : sequence.events)
        used.insert(midi.channel());
    for (const int channel : used)
        if (!ok(fluid_synth_cc(fluid, base + channel, ResetAllControllers, 0))
            || !ok(fluid_synth_program_change(fluid, base + channel, 0)))
            return false;

    const unsigned int now = fluid_sequencer_get_tick(seq);
    fluid_event_t *e = event.get();
    fluid_event_set_source(e, slot.source);
    fluid_event_set_dest(e, synthClient);
    for (const MidiEvent &midi : sequence.events) {
        const bool isNote = midi.kind() == 0x80 || midi.kind() == 0x90 || midi.kind() == 0xA0;
        if (midi.time < fromMs && isNote)
            continue;
        if (!setEvent(midi, base))
            return false;
        const bool sent =
            midi.time < fromMs
                ? (fluid_sequencer_send_now(seq, e), true)
                : ok(fluid_sequencer_send_at(seq, e, now + unsigned(midi.time - fromMs), 1));
        if (!sent)
            return false;
    }
    fluid_event_timer(e, &slot);
    fluid_event_set_dest(e, endClient);
    slot.startTick = now;
    return ok(fluid_sequencer_send_at(seq, e, now + unsigned(sequence.length - fromMs), 1));
}

bool Synthesizer::start(int slot, const MidiSequence &sequence, std::int64_t fromMs,
                        std::uint64_t play)
{
    std::lock_guard lock(m_impl->lock);
    Impl::Slot &state = m_impl->slots.at(std::size_t(slot));
    state.play = play;
    m_impl->setEffectLevels(true);
    if (m_impl->schedule(state, sequence, fromMs)) {
        state.active = true;
        return true;
    }
    m_impl->silence(slot);
    return false;
}

// Reverberation and chorus are shared by every slot, and ring on after the notes that fed
// them are cut. Once nothing plays they are muted, so that a stop is heard as silence; the
// next play turns them up again.
void Synthesizer::Impl::setEffectLevels(bool audible)
{
    // These fail only for an effects group out of range, and -1 means all of them.
    static_cast<void>(
        fluid_synth_set_reverb_group_level(synth.get(), -1, audible ? reverbLevel : 0));
    static_cast<void>(
        fluid_synth_set_chorus_group_level(synth.get(), -1, audible ? chorusLevel : 0));
}

void Synthesizer::prepare(const MidiSequence &sequence)
{
    // The channels after the last slot never sound: they only hold instruments selected.
    constexpr int PreparedBase = Slots * ChannelsPerSlot;
    std::array<int, ChannelsPerSlot> programs;
    programs.fill(0);
    for (const MidiEvent &midi : sequence.events) {
        if (midi.kind() == 0x90 && programs[std::size_t(midi.channel())] >= 0) {
            // The instrument this channel's first note sounds with; later changes are read
            // when they come.
            const int program = programs[std::size_t(midi.channel())];
            programs[std::size_t(midi.channel())] = -1;
            std::lock_guard lock(m_impl->lock);
            static_cast<void>(fluid_synth_program_change(m_impl->synth.get(),
                                                         PreparedBase + midi.channel(), program));
        } else if (midi.kind() == 0xC0 && programs[std::size_t(midi.channel())] >= 0) {
            programs[std::size_t(midi.channel())] = midi.data1;
        }
    }
}

void Synthesizer::Impl::silence(int slot)
{
    slots.at(std::size_t(slot)).active = false;
    if (std::none_of(slots.begin(), slots.end(), [](const Slot &other) { return other.active; }))
        setEffectLevels(false);
    fluid_sequencer_remove_events(sequencer.get(), slots.at(std::size_t(slot)).source, -1, -1);
    // Pedals first, or held notes would ring on; then every voice of the slot stops at once.
    // These fail only for a channel out of range, and the slot's channels are all in range.
    for (int channel = slot * ChannelsPerSlot; channel < (slot + 1) * ChannelsPerSlot; ++channel) {
        static_cast<void>(fluid_synth_cc(synth.get(), channel, SustainPedal, 0));
        static_cast<void>(fluid_synth_cc(synth.get(), channel, SostenutoPedal, 0));
        static_cast<void>(fluid_synth_all_sounds_off(synth.get(), channel));
    }
}

void Synthesizer::stop(int slot)
{
    std::lock_guard lock(m_impl->lock);
    m_impl->silence(slot);
}

std::int64_t Synthesizer::elapsed(int slot) const
{
    std::lock_guard lock(m_impl->lock);
    return fluid_sequencer_get_tick(m_impl->sequencer.get())
           - m_impl->slots.at(std::size_t(slot)).startTick;
}

void Synthesizer::render(float *left, float *right, int frames)
{
    std::lock_guard lock(m_impl->lock);
    if (!ok(fluid_synth_write_float(m_impl->synth.get(), frames, left, 0, 1, right, 0, 1))) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
    }
}

const std::string &Synthesizer::soundFont() const
{
    return m_impl->soundFont;
}
