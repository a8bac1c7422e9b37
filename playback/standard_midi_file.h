// Reads a standard MIDI file into the sequence the synthesizer plays, judging it from its
// bytes alone: the service reads every recording this way before it is played, and the fuzzer
// feeds it whatever it likes.
#pragma once

#include "midi_sequence.h"

#include <optional>
#include <span>

// The longest recording played: a scale takes seconds, and anything longer than this is a
// damaged file whose times would run past what the synthesizer's clock counts.
inline constexpr std::int64_t LongestRecordingMs = 60LL * 60 * 1000;

// A header with formats 0 to 2 and ticks per quarter note, and as many track chunks as it
// announces, each within the file and made of well-formed events. Chunks of other kinds are
// skipped, whatever follows a track's end event is ignored, and the tracks play together.
// No value for anything else, or for a recording longer than LongestRecordingMs.
std::optional<MidiSequence> ReadStandardMidiFile(std::span<const unsigned char> bytes);

inline bool IsStandardMidiFile(std::span<const unsigned char> bytes)
{
    return ReadStandardMidiFile(bytes).has_value();
}
