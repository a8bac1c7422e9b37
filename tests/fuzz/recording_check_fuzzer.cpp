// libFuzzer target for the way a recording is read before it is played: the file read by name
// as the service reads it, then the standard MIDI file reader. Whatever the bytes, nothing may
// crash, a file is read back as it was written, and an accepted recording is one the
// synthesizer can schedule: channel messages in time order within the recording's length.
#include "recording_file.h"
#include "standard_midi_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// One file in memory, rewritten for every input and read by name like any recording.
struct MemoryFile
{
    int descriptor = ::memfd_create("recording", MFD_CLOEXEC);
    std::string name = "/proc/self/fd/" + std::to_string(descriptor);

    void hold(std::span<const std::uint8_t> bytes) const
    {
        if (descriptor < 0 || ::ftruncate(descriptor, 0) != 0
            || ::pwrite(descriptor, bytes.data(), bytes.size(), 0)
                   != static_cast<ssize_t>(bytes.size())) {
            std::perror("memfd");
            std::abort();
        }
    }
};

void CheckSequence(const MidiSequence &sequence)
{
    if (sequence.length < 0 || sequence.length > LongestRecordingMs)
        Fail("a length out of range");
    std::int64_t last = 0;
    for (const MidiEvent &event : sequence.events) {
        if (event.time < last || event.time > sequence.length)
            Fail("an event out of order or past the end");
        if (event.status < 0x80 || event.status > 0xEF || event.data1 > 127 || event.data2 > 127)
            Fail("an event that is no channel message");
        last = event.time;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<MidiSequence> sequence = ReadStandardMidiFile(bytes);
    if (sequence)
        CheckSequence(*sequence);

    static const MemoryFile file;
    static const RecordingFile recordings;
    file.hold(bytes);
    std::vector<unsigned char> read;
    const MediaError result = recordings.read(file.name, read);
    if (size > std::size_t(LargestRecording)) {
        if (result != MediaError::Unreadable)
            Fail("a file above the size limit was read");
    } else if (result != MediaError::None || read.size() != size
               || !std::equal(read.begin(), read.end(), bytes.begin())) {
        Fail("a file was not read back as written");
    }
    return 0;
}
