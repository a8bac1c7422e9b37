// Reading a standard MIDI file into timed events: the tempo map, tracks played together, the
// end of the recording, and files that must be refused.
#include "smf_writer.h"
#include "standard_midi_file.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file of format 1 with the given track chunks' bodies.
Bytes formatOne(std::uint16_t division, const std::vector<Bytes> &tracks)
{
    Bytes file{'M',
               'T',
               'h',
               'd',
               0,
               0,
               0,
               6,
               0,
               1,
               0,
               std::uint8_t(tracks.size()),
               std::uint8_t(division >> 8),
               std::uint8_t(division)};
    for (const Bytes &track : tracks) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(std::uint8_t(track.size() >> shift));
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

TEST(StandardMidiFile, TimesEventsThroughTheTempoChanges)
{
    SmfWriter writer(480);
    writer.noteOn(0, 0, 60, 100);
    writer.noteOff(480, 0, 60); // one quarter at the default 120 BPM: 500 ms
    writer.tempo(0, 1000000); // 60 BPM from here
    writer.noteOn(0, 0, 62, 100);
    writer.noteOff(240, 0, 62); // half a quarter at 60 BPM: 500 ms more
    const auto sequence = ReadStandardMidiFile(writer.file(960)); // two quarters: 2000 ms

    ASSERT_TRUE(sequence.has_value());
    ASSERT_EQ(sequence->events.size(), 4u);
    const std::int64_t times[] = {0, 500, 500, 1000};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sequence->events[i].time, times[i]) << i;
    EXPECT_EQ(sequence->events[0].status, 0x90);
    EXPECT_EQ(sequence->events[1].status, 0x80);
    EXPECT_EQ(sequence->length, 3000) << "the end of the track, not the last note";
}

TEST(StandardMidiFile, PlaysTracksTogetherWithTheTempoOfAnyTrack)
{
    // Track 1: a tempo of 60 BPM at tick 0. Track 2: a note on channel 3, a running status.
    const Bytes tempoTrack{0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0, 0xFF, 0x2F, 0};
    const Bytes noteTrack{0x83, 0x60, 0x93, 64, 90, 0x83, 0x60, 64, 0, 0, 0xFF, 0x2F, 0};
    const auto sequence = ReadStandardMidiFile(formatOne(480, {tempoTrack, noteTrack}));

    ASSERT_TRUE(sequence.has_value());
    ASSERT_EQ(sequence->events.size(), 2u);
    EXPECT_EQ(sequence->events[0].time, 1000);
    EXPECT_EQ(sequence->events[0].channel(), 3);
    EXPECT_EQ(sequence->events[1].time, 2000);
    EXPECT_EQ(sequence->events[1].data2, 0) << "a note-on of velocity 0 by running status";
    EXPECT_EQ(sequence->length, 2000);
}

struct Refused
{
    const char *label;
    Bytes file;
};

void PrintTo(const Refused &refused, std::ostream *out)
{
    *out << refused.label;
}

class StandardMidiFileRefuses : public testing::TestWithParam<Refused>
{
};

TEST_P(StandardMidiFileRefuses, TheFile)
{
    EXPECT_FALSE(ReadStandardMidiFile(GetParam().file).has_value());
    EXPECT_FALSE(IsStandardMidiFile(GetParam().file));
}

const Bytes EndOnly{0, 0xFF, 0x2F, 0};

INSTANTIATE_TEST_SUITE_P(
    Files, StandardMidiFileRefuses,
    testing::Values(Refused{"Empty", {}},
                    Refused{"FrameTiming",
                            [] {
                                Bytes file = formatOne(480, {EndOnly});
                                file[12] = 0xE7; // 25 frames a second
                                return file;
                            }()},
                    Refused{"ZeroTempo",
                            formatOne(480, {{0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0xFF, 0x2F, 0}})},
                    Refused{"DataWithNoStatus", formatOne(480, {{0, 60, 100}})},
                    Refused{"TrackPastTheEnd",
                            [] {
                                Bytes file = formatOne(480, {EndOnly});
                                file[21] = 100; // the track claims more bytes than there are
                                return file;
                            }()},
                    // Ticks piled up to far more than an hour: such times would overflow the clock.
                    Refused{"LongerThanAnHour",
                            formatOne(1, {{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0xFF, 0xFF, 0xFF,
                                           0x7F, 0x80, 60, 0, 0, 0xFF, 0x2F, 0}})}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
