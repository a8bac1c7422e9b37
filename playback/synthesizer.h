// The one FluidSynth synthesizer of the program, with the General MIDI soundfont loaded once.
// Each play gets a slot of 16 MIDI channels of its own, and its events are scheduled on
// FluidSynth's sequencer, whose clock is the synthesizer's own rendering: so several
// recordings sound together from one soundfont, a play ends exactly at its recording's
// length, and stopping one play touches no other. The output thread renders; every other
// call comes from the service's thread. One lock keeps the two apart, and no call holds it
// longer than a block takes to render.
#pragma once

#include "media_error.h"
#include "midi_sequence.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Synthesizer
{
public:
    static constexpr int SampleRate = 44100;
    // At most this many plays at once; the window has three players.
    static constexpr int Slots = 8;

    struct Options
    {
        // Soundfonts tried in order; the first that loads is used. Empty: the system's General
        // MIDI soundfont as FluidSynth names it, then the usual files of Debian's soundfonts.
        std::vector<std::string> soundFonts;
        double gain = 1.0;
    };

    // A play of this slot has run to its end; called on the output thread, while it renders.
    using Finished = std::function<void(int slot, std::uint64_t play)>;

    struct Created
    {
        std::unique_ptr<Synthesizer> synthesizer;
        MediaError error = MediaError::None; // NoSoundFont, or NoAudioOutput if FluidSynth fails
    };
    // Loads the soundfont: takes a while, so the service does it away from the window.
    static Created Create(const Options &options, Finished finished);

    ~Synthesizer();
    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;

    // Plays the sequence on the slot's channels from fromMs on: what lies before it sets up the
    // channels (programs, controllers) at once, and its notes are skipped. play is handed back
    // to Finished at the end. False when FluidSynth refuses an event; nothing then plays.
    bool start(int slot, const MidiSequence &sequence, std::int64_t fromMs, std::uint64_t play);
    // Reads the samples of the instruments the sequence starts with, on channels of their own
    // that keep them selected (and so read) from then on: a play that follows sounds at once
    // instead of waiting for them (FluidR3_GM's piano takes from 7 ms to 40 ms to read).
    void prepare(const MidiSequence &sequence);
    // Cancels what the slot's play has still to do and releases its notes; a play that has not
    // finished yet never will.
    void stop(int slot);
    // How far the slot's play has got, in milliseconds of rendered sound.
    std::int64_t elapsed(int slot) const;

    // Renders the next frames of every play into the two buffers, replacing what they held.
    void render(float *left, float *right, int frames);

    const std::string &soundFont() const;

private:
    struct Impl;
    explicit Synthesizer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
