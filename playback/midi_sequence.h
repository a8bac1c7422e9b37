// A recording as the synthesizer plays it: its channel messages in time order, each at its
// time from the start in milliseconds, and the length of the whole recording. Tempo changes
// and the file's tick resolution are already worked into the times.
#pragma once

#include <cstdint>
#include <vector>

struct MidiEvent
{
    std::int64_t time = 0; // milliseconds from the start
    std::uint8_t status = 0; // 0x80..0xEF: the kind of message and its channel
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    int channel() const { return status & 0x0F; }
    int kind() const { return status & 0xF0; }
};

struct MidiSequence
{
    std::vector<MidiEvent> events; // ascending time; at equal times, in file order
    std::int64_t length = 0; // milliseconds: the end of the last track, never before any event
};
