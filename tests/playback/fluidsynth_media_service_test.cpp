// The FluidSynth service against the generated recordings and against files that are not
// recordings, rendering offline: no audio device is needed, and plays run faster than real time.
#include "block_peak.h"
#include "fluidsynth_media_service.h"
#include "minor_keys.h"
#include "offline_output.h"
#include "recording_names.h"
#include "smf_writer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Options = FluidSynthMediaService::Options;

// RecordingName's result is dereferenced directly, so callers must pass a key and form that have a
// generated recording; the name is joined to the recordings folder fixed at build time.
fs::path recording(std::int32_t keyIndex, ScaleForm form)
{
    return fs::path(QUARVELO_RECORDINGS_DIR) / *RecordingName(keyIndex, form);
}

// The function-local static builds the path once, on the first call, and every later call returns
// a reference to that same path; most tests use this single recording.
const fs::path &aRecording()
{
    static const fs::path path = recording(NaturalKeyIndex, ScaleForm::Harmonica);
    return path;
}

// Fast enough that a scale of about ten seconds plays in a quarter of a second.
Options offline(double speed = 40, OfflineOutput::Sink sink = {})
{
    Options options;
    // Every output the service asks for comes from OfflineOutputs at this speed; when a sink is
    // given, it receives the left and right samples of each rendered block.
    options.makeOutput = OfflineOutputs(speed, std::move(sink));
    // With no delay, the output closes as soon as nothing plays, so waits on isOutputOpen turning
    // false end quickly; the close-while-playing test raises the delay to keep rendering.
    options.closeOutputAfter = 0ms;
    return options;
}

// Delivers posted events until the condition holds; gives up after ten seconds so that a
// missing notice fails the test instead of hanging it.
bool waitUntil(const std::function<bool()> &condition)
{
    // qWaitFor processes events while it polls, and that is what delivers the service's posted end
    // notices; it returns false on timeout, which the callers turn into a failed ASSERT_TRUE.
    return QTest::qWaitFor(condition, 10000);
}

// Counts the end notices that reach the callbacks made by notice(), and remembers whether each one
// ran on the application's main thread; one instance can serve several plays because all of its
// callbacks update the same fields.
struct Notices
{
    int count = 0;
    bool allOnMainThread = true;
    // Holds only the error of the latest notice; each new notice overwrites the one before.
    MediaError lastError = MediaError::None;

    MediaService::EndNotice notice()
    {
        // The callback captures this, so the Notices must outlive every play holding one of its
        // callbacks; the tests keep it on the stack until their final wait.
        return [this](MediaError error) {
            ++count;
            lastError = error;
            // Once a single notice arrives on another thread, the flag stays false for good, so
            // one check at the end covers all notices.
            allOnMainThread = allOnMainThread
                              && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
};

// What the offline output rendered: how much, how loud overall and in its latest block.
struct Output
{
    // The counters are atomic because the sink may write them from the rendering side while the
    // test thread reads them inside waitUntil conditions.
    std::atomic<long> frames{0};
    std::atomic<long> blocks{0};
    std::atomic<float> peak{0};
    std::atomic<float> latestBlockPeak{0};

    // The sink captures the shared_ptr, so the Output lives as long as the service holds the sink,
    // even if the test drops its own pointer first.
    static Options listen(const std::shared_ptr<Output> &output, double speed = 40)
    {
        return offline(speed, [output](std::span<const float> left, std::span<const float> right) {
            const float block = BlockPeak(left, right);
            output->latestBlockPeak = block;
            // peak keeps the loudest block seen so far, while latestBlockPeak is replaced by every
            // block; the close test needs the latter to hear silence after a loud start.
            output->peak = std::max(output->peak.load(), block);
            // frames counts sample frames per channel, taken from the left span's size; the
            // speed-up does not change this count, only how fast it grows.
            output->frames += static_cast<long>(left.size());
            ++output->blocks;
        });
    }
};

// If the file cannot be opened, the stream iterators read nothing and the result is an empty
// vector instead of an error.
std::vector<char> bytesOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path &path, const std::vector<char> &bytes)
{
    // trunc drops any earlier content, so the file holds exactly the given bytes, even when it is
    // written a second time.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder of its own for each test that makes files, removed afterwards.
class ScratchFolder : public testing::Test
{
protected:
    // QTemporaryDir creates its folder in its constructor; this assertion stops the test before
    // folder is used when that creation failed.
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }
    void TearDown() override
    {
        // A test may have taken the folder's permissions away; the removal needs them back.
        std::error_code ignored;
        // Gives the owner read, write and search rights on the folder again; the error is ignored
        // so teardown never fails a test, and QTemporaryDir then removes the folder when it is
        // destroyed.
        fs::permissions(folder, fs::perms::owner_all, ignored);
    }

    QTemporaryDir scratch;
    // Members are initialized in declaration order, so scratch already exists when its path is
    // read here; declaring folder before scratch would read an unconstructed QTemporaryDir.
    const fs::path folder = scratch.path().toStdString();
};

// --- Opening ---------------------------------------------------------------------------------

TEST(FluidSynthMediaService, OpensEveryRecordingStoppedAtItsStart)
{
    FluidSynthMediaService service(offline());
    // The nested loops cover each key from LowestKeyIndex to HighestKeyIndex in each form of
    // ScaleForms, opening, checking and closing every file in turn through one service.
    for (std::int32_t key = LowestKeyIndex; key <= HighestKeyIndex; ++key) {
        for (ScaleForm form : ScaleForms) {
            const fs::path path = recording(key, form);
            // SCOPED_TRACE adds the file name to any failure inside this iteration, so a failure
            // names the recording that caused it.
            SCOPED_TRACE(path.filename().string());
            // The device starts at 0, so the EXPECT_NE shows that open actually wrote a handle.
            MediaDevice device = 0;
            ASSERT_EQ(service.open(path.string(), device), MediaError::None);
            EXPECT_NE(device, 0);
            EXPECT_TRUE(service.canPlay(device));
            EXPECT_EQ(service.mode(device), MediaMode::Stopped);
            EXPECT_EQ(service.position(device), 0);
            EXPECT_GT(service.length(device), 0);
            EXPECT_EQ(service.close(device), MediaError::None);
        }
    }
}

TEST(FluidSynthMediaService, FindsABareNameInTheWorkingDirectory)
{
    // The working directory is shared by the whole process, so both opens run before any
    // assertion; an ASSERT would return early and leave later tests in the recordings folder.
    const fs::path before = fs::current_path();
    fs::current_path(QUARVELO_RECORDINGS_DIR);
    FluidSynthMediaService service(offline());
    MediaDevice found = 0;
    MediaDevice missing = 0;
    const MediaError foundResult = service.open("Sol Harm.MID", found);
    // The two names differ only in the case of the extension, so a FileNotFound result here shows
    // that the lookup does not fold case.
    const MediaError missingResult = service.open("Sol Harm.mid", missing);
    fs::current_path(before);
    EXPECT_EQ(foundResult, MediaError::None);
    EXPECT_EQ(missingResult, MediaError::FileNotFound) << "names are case-sensitive";
}

TEST(FluidSynthMediaService, OpensOneFileTwiceAsTwoDevices)
{
    FluidSynthMediaService service(offline());
    MediaDevice first = 0;
    MediaDevice second = 0;
    ASSERT_EQ(service.open(aRecording().string(), first), MediaError::None);
    ASSERT_EQ(service.open(aRecording().string(), second), MediaError::None);
    // Same path, yet two handles: each open makes its own device with its own mode and position.
    EXPECT_NE(first, second);

    Notices notices;
    ASSERT_EQ(service.play(first, notices.notice()), MediaError::None);
    EXPECT_EQ(service.mode(second), MediaMode::Stopped) << "playing one leaves the other alone";
    ASSERT_EQ(service.play(second, notices.notice()), MediaError::None);
    // Both plays must end, each with its own notice, so two devices of one file play side by side.
    ASSERT_TRUE(waitUntil([&] { return notices.count == 2; }));
}

// One row of the refused-open table: the code open must return, and a function that sets up the
// bad file in a scratch folder.
struct BadFile
{
    const char *label;
    MediaError expected;
    // Makes the file (or whatever stands under the name) in the folder; returns its name.
    std::function<std::string(const fs::path &folder)> make;
    // Marks cases that only hold when the process does not run as the superuser; the test skips
    // them otherwise.
    bool needsUnprivilegedUser = false;
};

// A real recording's bytes, used as the starting point for the damaged copies below.
std::vector<char> aRecordingsBytes()
{
    return bytesOf(aRecording());
}

// A header and one track holding the given events.
std::vector<char> midiFile(std::vector<char> events)
{
    // The header and the track id are fixed; only the four length bytes and the events that follow
    // depend on the argument.
    std::vector<char> bytes{'M', 'T', 'h', 'd',  0,          0,   0,   6,   0,
                            0,   0,   1,   0x01, char(0xE0), 'M', 'T', 'r', 'k'};
    const auto length = static_cast<std::uint32_t>(events.size());
    // The length is written most significant byte first; for example, 300 bytes of events give 0,
    // 0, 1, 44.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>(length >> shift));
    bytes.insert(bytes.end(), events.begin(), events.end());
    return bytes;
}

// Writes the file inside the folder but returns only its name, because the test opens it after
// making that folder the working directory.
std::string named(const fs::path &folder, const std::string &name, const std::vector<char> &bytes)
{
    writeBytes(folder / name, bytes);
    return name;
}

// The bad files that open must refuse, used as the parameters of OpenRefuses; each lambda gets the
// scratch folder, and the name it returns is opened relative to that folder.
const BadFile badFiles[] = {
    {"Missing", MediaError::FileNotFound,
     [](const fs::path &) {
         // Nothing is created, so the name points to no file.
         return std::string("Si Mel.MID");
     }},
    {"MissingFolder", MediaError::FileNotFound,
     [](const fs::path &) {
         // The name passes through a subfolder that does not exist.
         return std::string("gone/Si Mel.MID");
     }},
    {"EmptyName", MediaError::FileNotFound,
     [](const fs::path &) {
         // An empty name is also expected to count as a missing file, not as an unreadable one.
         return std::string();
     }},
    {"Empty", MediaError::NotMidiFile,
     [](const fs::path &f) {
         // A zero-byte file that exists but holds nothing to parse.
         return named(f, "Empty.MID", {});
     }},
    {"Truncated", MediaError::NotMidiFile,
     [](const fs::path &f) {
         std::vector<char> bytes = aRecordingsBytes();
         // Half of a real recording: the start is intact, but the track stops early.
         bytes.resize(bytes.size() / 2);
         return named(f, "Truncated.MID", bytes);
     }},
    {"HeaderOnly", MediaError::NotMidiFile,
     [](const fs::path &f) {
         std::vector<char> bytes = aRecordingsBytes();
         // Keeps the first 14 bytes, as many as midiFile writes before "MTrk", so no track follows
         // the header.
         bytes.resize(14);
         return named(f, "Header.MID", bytes);
     }},
    {"RandomBytes", MediaError::NotMidiFile,
     [](const fs::path &f) {
         // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
         std::mt19937 random(20240611);
         std::vector<char> bytes(4096);
         for (char &byte : bytes)
             byte = static_cast<char>(random());
         return named(f, "Random.MID", bytes);
     }},
    {"RandomAfterAHeader", MediaError::NotMidiFile,
     [](const fs::path &f) {
         // The noise sits behind a header and a track length that match its size, so a refusal
         // here has to come from the events themselves.
         std::mt19937 random(7);
         std::vector<char> events(300);
         for (char &byte : events)
             byte = static_cast<char>(random());
         return named(f, "Noise.MID", midiFile(events));
     }},
    {"Text", MediaError::NotMidiFile,
     [](const fs::path &f) {
         // Readable text with no MIDI header at all.
         const std::string text = "Dó Ré Mi Fá Sol Lá Si\n";
         return named(f, "Text.MID", {text.begin(), text.end()});
     }},
    {"TrackLongerThanTheFile", MediaError::NotMidiFile,
     [](const fs::path &f) {
         std::vector<char> bytes = aRecordingsBytes();
         bytes[20] = static_cast<char>(bytes[20] + 1); // track length grows by 256 bytes
         return named(f, "Long.MID", bytes);
     }},
    {"FrameBasedTiming", MediaError::NotMidiFile,
     [](const fs::path &f) {
         std::vector<char> bytes = aRecordingsBytes();
         bytes[12] = static_cast<char>(0xE7); // -25 frames a second
         bytes[13] = 40;
         return named(f, "Smpte.MID", bytes);
     }},
    {"Folder", MediaError::Unreadable,
     [](const fs::path &f) {
         // A folder carrying a MIDI file's name: the name exists, but it is not a regular file.
         fs::create_directory(f / "Pasta.MID");
         return std::string("Pasta.MID");
     }},
    {"Fifo", MediaError::Unreadable,
     [](const fs::path &f) {
         // The case only means something if the pipe was created, so mkfifo's return value is
         // checked.
         EXPECT_EQ(::mkfifo((f / "Fifo.MID").c_str(), 0600), 0);
         return std::string("Fifo.MID");
     }},
    {"LinkToADevice", MediaError::Unreadable,
     [](const fs::path &f) {
         // The name resolves through a symlink to a character device rather than a regular file.
         fs::create_symlink("/dev/zero", f / "Zero.MID");
         return std::string("Zero.MID");
     }},
    {"TooLarge", MediaError::Unreadable,
     [](const fs::path &f) {
         const std::string name = named(f, "Large.MID", aRecordingsBytes());
         // Zero-pads the copy to 1,048,577 bytes, one byte above the 1 << 20 that
         // AFileAtTheSizeLimitStillOpens shows still opens.
         fs::resize_file(f / name, (1u << 20) + 1);
         return name;
     }},
    {"NoPermission", MediaError::Unreadable,
     [](const fs::path &f) {
         const std::string name = named(f, "Locked.MID", aRecordingsBytes());
         // Removes every permission bit from the file; TearDown restores rights only on the
         // folder, which is enough for the folder to be removed.
         fs::permissions(f / name, fs::perms::none);
         return name;
     },
     true},
};

// gtest finds this overload through argument-dependent lookup and prints the label in test names
// and failure messages instead of the struct's raw bytes.
void PrintTo(const BadFile &file, std::ostream *out)
{
    *out << file.label;
}

class OpenRefuses : public ScratchFolder, public testing::WithParamInterface<BadFile>
{
};

TEST_P(OpenRefuses, WithItsCodeAndATextNamingTheFile)
{
    // The superuser ignores permission bits, so under euid 0 the NoPermission file would open and
    // the case could not show anything.
    if (GetParam().needsUnprivilegedUser && ::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads any file";
    // The file is made through the absolute folder path before the working directory changes.
    const std::string name = GetParam().make(folder);
    const fs::path before = fs::current_path();
    // Makes bare names resolve inside the scratch folder; the old directory is restored before any
    // expectation can fail.
    fs::current_path(folder);
    FluidSynthMediaService service(offline());
    MediaDevice device = 0;
    const MediaError result = service.open(name, device);
    fs::current_path(before);

    EXPECT_EQ(result, GetParam().expected);
    // A refused open leaves the output device untouched at 0.
    EXPECT_EQ(device, 0);
    const std::optional<std::string> text = service.errorText(result, name);
    ASSERT_TRUE(text.has_value());
    // The text must quote the name exactly as it was given; for the empty name, that is a pair of
    // empty quotes.
    EXPECT_NE(text->find("\"" + name + "\""), std::string::npos) << *text;
}

// Cases are named by their labels, so the labels must stay unique and be valid test-name
// characters.
INSTANTIATE_TEST_SUITE_P(FluidSynthMediaService, OpenRefuses, testing::ValuesIn(badFiles),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ScratchFolder, AFileAtTheSizeLimitStillOpens)
{
    std::vector<char> bytes = aRecordingsBytes();
    // Zero-pads to exactly 1,048,576 bytes, the largest size this suite expects to open, one byte
    // below TooLarge.
    bytes.resize(1u << 20, 0); // padding after the last track is ignored
    writeBytes(folder / "Padded.MID", bytes);
    FluidSynthMediaService service(offline());
    MediaDevice device = 0;
    EXPECT_EQ(service.open((folder / "Padded.MID").string(), device), MediaError::None);
}

// --- Error texts -----------------------------------------------------------------------------

struct ErrorTextCase
{
    MediaError error;
    const char *says;
};

// MediaError has no printer of its own here, so a case is printed as its numeric code next to the
// expected fragment.
void PrintTo(const ErrorTextCase &textCase, std::ostream *out)
{
    *out << static_cast<int>(textCase.error) << " says \"" << textCase.says << '"';
}

class ErrorText : public testing::TestWithParam<ErrorTextCase>
{
};

TEST_P(ErrorText, NamesTheRecordingInPortuguese)
{
    FluidSynthMediaService service(offline());
    // For each code the service knows, the text must quote the recording's name and contain the
    // given Portuguese fragment.
    const std::optional<std::string> text = service.errorText(GetParam().error, "Sol Harm.MID");
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("\"Sol Harm.MID\""), std::string::npos) << *text;
    EXPECT_NE(text->find(GetParam().says), std::string::npos) << *text;
}

INSTANTIATE_TEST_SUITE_P(
    FluidSynthMediaService, ErrorText,
    testing::Values(ErrorTextCase{MediaError::FileNotFound, "não foi encontrada"},
                    ErrorTextCase{MediaError::NotMidiFile,
                                  "não é um arquivo MIDI ou está danificada"},
                    ErrorTextCase{MediaError::Unreadable, "não pode ser lida"},
                    ErrorTextCase{MediaError::NoSoundFont, "Nenhum banco de sons General MIDI"},
                    ErrorTextCase{MediaError::NoAudioOutput, "Nenhuma saída de áudio"},
                    ErrorTextCase{MediaError::NoDevice, "não está aberta"}));

TEST(FluidSynthMediaService, HasNoTextForACodeItDoesNotKnow)
{
    FluidSynthMediaService service(offline());
    // 999 and -1 are cast into the enum without being among its listed codes, and None is a listed
    // code; all three must give no text.
    for (MediaError code :
         {static_cast<MediaError>(999), static_cast<MediaError>(-1), MediaError::None})
        EXPECT_FALSE(service.errorText(code, "Sol Harm.MID").has_value()) << static_cast<int>(code);
}

// --- Playing ---------------------------------------------------------------------------------

TEST(FluidSynthMediaService, PlaysToTheEndAndNotifiesOnTheMainThread)
{
    FluidSynthMediaService service(offline());
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);
    Notices notices;
    MediaMode modeAtNotice = MediaMode::NotReady;
    ASSERT_EQ(service.play(device,
                           [&, notice = notices.notice()](MediaError error) {
                               modeAtNotice = service.mode(device);
                               notice(error);
                           }),
              MediaError::None);
    // play returns with the device already Playing, before any audio has been rendered.
    EXPECT_EQ(service.mode(device), MediaMode::Playing);

    ASSERT_TRUE(waitUntil([&] { return notices.count == 1; }));
    EXPECT_TRUE(notices.allOnMainThread);
    EXPECT_EQ(modeAtNotice, MediaMode::Stopped) << "stopped by the time the notice arrives";
    EXPECT_EQ(service.position(device), service.length(device)) << "stands at its end";
    // After a play, the service reports which soundfont it loaded; before a successful load, it
    // reports an empty string, as NoSoundFont shows.
    EXPECT_FALSE(service.soundFont().empty());
    // Nothing plays any more: the output closes, and no second notice comes.
    ASSERT_TRUE(waitUntil([&] { return !service.isOutputOpen(); }));
    // After the output has closed, one more round of events delivers any notice still posted, so a
    // duplicate would be counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count, 1);
}

TEST(FluidSynthMediaService, SeekToStartMakesTheNextPlayAWholeOne)
{
    auto output = std::make_shared<Output>();
    FluidSynthMediaService service(Output::listen(output));
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);

    // Rendered frames, not time, measure each play: a play that starts from the beginning
    // renders the whole recording before its notice.
    auto playWhole = [&] {
        Notices notices;
        // frames keeps growing over the service's whole life, so each play's share is its
        // difference from this start value.
        const long start = output->frames;
        EXPECT_EQ(service.play(device, notices.notice()), MediaError::None);
        EXPECT_TRUE(waitUntil([&] { return notices.count == 1; }));
        return output->frames - start;
    };
    const long first = playWhole();
    ASSERT_EQ(service.position(device), service.length(device));

    ASSERT_EQ(service.seekToStart(device), MediaError::None);
    EXPECT_EQ(service.position(device), 0);
    EXPECT_EQ(service.mode(device), MediaMode::Stopped);
    const long second = playWhole();

    // Nine seconds at 44,100 frames a second is 396,900 frames; each whole play must render more
    // than that.
    const long recordingFrames = 44100L * 9; // the scale lasts more than nine seconds
    EXPECT_GT(first, recordingFrames);
    EXPECT_GT(second, recordingFrames);
    EXPECT_EQ(service.position(device), service.length(device));
}

TEST(FluidSynthMediaService, APlayAtTheEndEndsAtOnce)
{
    FluidSynthMediaService service(offline());
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);
    Notices first;
    ASSERT_EQ(service.play(device, first.notice()), MediaError::None);
    ASSERT_TRUE(waitUntil([&] { return first.count == 1; }));

    Notices again;
    // The first play left the device at its end, so this play has nothing left to render.
    ASSERT_EQ(service.play(device, again.notice()), MediaError::None);
    EXPECT_EQ(service.mode(device), MediaMode::Stopped) << "nothing is left to play";
    EXPECT_EQ(again.count, 0) << "the notice comes later, never from inside play";
    ASSERT_TRUE(waitUntil([&] { return again.count == 1; }));
    EXPECT_TRUE(again.allOnMainThread);
    EXPECT_EQ(service.position(device), service.length(device));
}

TEST(FluidSynthMediaService, SeekDuringAPlayStopsItAndDeliversItsNotice)
{
    // Real-time speed keeps the play running long enough for the seek to land in the middle of it.
    FluidSynthMediaService service(offline(1));
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);
    Notices notices;
    ASSERT_EQ(service.play(device, notices.notice()), MediaError::None);
    // Waits until playback has actually moved, so the seek really interrupts a play that is under
    // way.
    ASSERT_TRUE(waitUntil([&] { return service.position(device) > 0; }));

    // The seek stops the play on the spot and rewinds it; the play's notice is still owed, and it
    // arrives afterwards.
    ASSERT_EQ(service.seekToStart(device), MediaError::None);
    EXPECT_EQ(service.mode(device), MediaMode::Stopped);
    EXPECT_EQ(service.position(device), 0);
    ASSERT_TRUE(waitUntil([&] { return notices.count == 1; }));
    EXPECT_TRUE(notices.allOnMainThread);
}

TEST(FluidSynthMediaService, APlayWhilePlayingCarriesOnAndDeliversTheEarlierNotice)
{
    // At real-time speed, the first play is still running when the second play request comes.
    FluidSynthMediaService service(offline(1));
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);
    Notices earlier;
    Notices later;
    ASSERT_EQ(service.play(device, earlier.notice()), MediaError::None);
    ASSERT_EQ(service.play(device, later.notice()), MediaError::None);

    // The second play neither restarts nor stops the device: the earlier notice is delivered at
    // once, while the later one waits for the play to end.
    ASSERT_TRUE(waitUntil([&] { return earlier.count == 1; }));
    EXPECT_EQ(service.mode(device), MediaMode::Playing);
    EXPECT_EQ(later.count, 0);
    // Closing ends the play that is still running, and that is what releases the later notice.
    ASSERT_EQ(service.close(device), MediaError::None);
    ASSERT_TRUE(waitUntil([&] { return later.count == 1; }));
}

TEST(FluidSynthMediaService, CloseWhilePlayingSilencesAtOnceAndDeliversTheNotice)
{
    auto output = std::make_shared<Output>();
    // Real-time speed, so there is time to hear sound and then close during the play.
    Options options = Output::listen(output, 1);
    options.closeOutputAfter = 1h; // keep rendering, to hear that nothing is left
    FluidSynthMediaService service(options);
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);
    Notices notices;
    ASSERT_EQ(service.play(device, notices.notice()), MediaError::None);
    // Waits for a clearly audible block first, so that the silence measured afterwards is a real
    // change.
    ASSERT_TRUE(waitUntil([&] { return output->latestBlockPeak > 0.01f; })) << "it sounds";

    ASSERT_EQ(service.close(device), MediaError::None);
    // The block being rendered while close ran may still carry sound; the ones after it not.
    const long closedAt = output->blocks;
    ASSERT_TRUE(waitUntil([&] { return output->blocks >= closedAt + 2; }));
    // Below what 16-bit sound can carry (1 / 32768): silence to any listener.
    EXPECT_LT(output->latestBlockPeak, 1e-5f);
    ASSERT_TRUE(waitUntil([&] { return notices.count == 1; }));
    EXPECT_TRUE(notices.allOnMainThread);
    // After close, the service no longer holds the device, so its mode reads NotReady.
    EXPECT_EQ(service.mode(device), MediaMode::NotReady);
}

TEST(FluidSynthMediaService, OpensTheOutputAtAPlayAndClosesItWhenNothingPlays)
{
    // The default zero delay in offline() lets the output close right after the play ends, which
    // this test waits for.
    Options options = offline();
    FluidSynthMediaService service(options);
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);
    EXPECT_FALSE(service.isOutputOpen()) << "opening a recording makes no sound";

    Notices notices;
    ASSERT_EQ(service.play(device, notices.notice()), MediaError::None);
    EXPECT_TRUE(service.isOutputOpen());
    ASSERT_TRUE(waitUntil([&] { return notices.count == 1; }));
    // The output goes away only after the notice, once nothing is playing any more.
    ASSERT_TRUE(waitUntil([&] { return !service.isOutputOpen(); }));

    // And opens it again for the next play.
    ASSERT_EQ(service.seekToStart(device), MediaError::None);
    ASSERT_EQ(service.play(device, notices.notice()), MediaError::None);
    EXPECT_TRUE(service.isOutputOpen());
    ASSERT_TRUE(waitUntil([&] { return notices.count == 2; }));
}

// The loudest case: the three forms of a key started together, so that their common notes
// sound in step. Clearly audible, and still below full scale.
class ThreeFormsTogether : public testing::TestWithParam<std::int32_t>
{
};

// The three forms of one key are opened as three devices and started one after another; all of
// them are done once three notices have been counted.
TEST_P(ThreeFormsTogether, StayBelowFullScale)
{
    auto output = std::make_shared<Output>();
    FluidSynthMediaService service(Output::listen(output));
    std::vector<MediaDevice> devices;
    for (ScaleForm form : ScaleForms) {
        MediaDevice device = 0;
        ASSERT_EQ(service.open(recording(GetParam(), form).string(), device), MediaError::None);
        devices.push_back(device);
    }
    Notices notices;
    for (MediaDevice device : devices)
        ASSERT_EQ(service.play(device, notices.notice()), MediaError::None);
    ASSERT_TRUE(waitUntil([&] { return notices.count == 3; }));

    // peak is the loudest mixed block of all three plays together; 1.0 is full scale.
    EXPECT_LT(output->peak, 1.0f) << "clipping";
    EXPECT_GT(output->peak, 0.1f) << "too quiet to hear well";
}

// The lowest and highest tonics, and the keys that peaked highest when the gain was chosen.
INSTANTIATE_TEST_SUITE_P(FluidSynthMediaService, ThreeFormsTogether,
                         testing::Values(7, 11, 12, 14));

// Every synthesizer plays from the one soundfont the service loads, and the instruments other
// than the piano are read only when they first sound: a file that asks for one is heard too.
struct Instrument
{
    const char *label;
    int channel;
    int program; // below zero: none asked for, the channel's own (piano, or drums on channel 10)
    // The note number the single note plays.
    int key;
};

class InstrumentFile : public ScratchFolder, public testing::WithParamInterface<Instrument>
{
};

TEST_P(InstrumentFile, IsHeardPreparedOrNot)
{
    const Instrument &instrument = GetParam();
    SmfWriter writer(96);
    // With no program change, the channel plays whatever instrument it has by default.
    if (instrument.program >= 0)
        writer.programChange(0, instrument.channel, instrument.program);
    // The file holds at most a program change, one note on and its note off, so any sound measured
    // comes from that one instrument.
    writer.noteOn(0, instrument.channel, instrument.key, 100);
    writer.noteOff(96, instrument.channel, instrument.key);
    const std::vector<std::uint8_t> bytes = writer.file(0);
    // The writer produces uint8_t bytes; they are copied into the char vector that writeBytes
    // takes.
    writeBytes(folder / "Instrument.mid", {bytes.begin(), bytes.end()});

    // Each pass builds a fresh service and output, so the prepared pass cannot benefit from
    // anything the unprepared pass loaded.
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "not prepared");
        auto output = std::make_shared<Output>();
        FluidSynthMediaService service(Output::listen(output));
        MediaDevice device = 0;
        ASSERT_EQ(service.open((folder / "Instrument.mid").string(), device), MediaError::None);
        if (prepared)
            service.prepare(device);
        service.prepare(device + 1000); // held by nobody: ignored
        Notices notices;
        ASSERT_EQ(service.play(device, notices.notice()), MediaError::None);
        ASSERT_TRUE(waitUntil([&] { return notices.count == 1; }));
        // Any peak above 0.01 counts as heard; a program that failed to load would leave the
        // output near silence.
        EXPECT_GT(output->peak, 0.01f) << "silent";
    }
}

// Channel numbers count from zero, so 9 is the drum channel that the Instrument comment calls
// channel 10.
const Instrument instruments[] = {
    {"Piano", 0, -1, 60},
    {"Violin", 0, 40, 67},
    {"Drums", 9, -1, 38},
};

INSTANTIATE_TEST_SUITE_P(FluidSynthMediaService, InstrumentFile, testing::ValuesIn(instruments),
                         [](const auto &info) { return std::string(info.param.label); });

// --- Refused plays and unknown devices -------------------------------------------------------

class NoSoundFont : public ScratchFolder, public testing::WithParamInterface<const char *>
{
};

TEST_P(NoSoundFont, RefusesThePlayAndLeavesTheRecordingStopped)
{
    std::string soundFont = GetParam();
    // "recording" and "empty" are not paths: they select a real MIDI file, or a zero-byte file
    // made in the scratch folder.
    if (soundFont == "recording")
        soundFont = aRecording().string(); // a file, but no soundfont
    if (soundFont == "empty") {
        writeBytes(folder / "Empty.sf2", {});
        soundFont = (folder / "Empty.sf2").string();
    }
    Options options = offline();
    // The service is given only this one soundfont to try, so no other soundfont can be used
    // instead.
    options.soundFonts = {soundFont};
    FluidSynthMediaService service(options);
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);
    Notices notices;
    // open succeeds without a soundfont; the soundfont is only required when play is called.
    EXPECT_EQ(service.play(device, notices.notice()), MediaError::NoSoundFont);
    EXPECT_EQ(service.mode(device), MediaMode::Stopped);
    EXPECT_EQ(service.soundFont(), "");
    // Delivers anything that was posted, so a stray notice would be counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count, 0) << "a refused play has no end";
}

INSTANTIATE_TEST_SUITE_P(FluidSynthMediaService, NoSoundFont,
                         testing::Values("/nonexistent/GM.sf2", "recording", "empty"),
                         [](const auto &info) { return std::to_string(info.index); });

TEST(FluidSynthMediaService, WithNoOutputToOpenRefusesThePlayAndLeavesTheRecordingReady)
{
    Options options = offline();
    // makeOutput yields an empty pointer, so play has no output to render into.
    options.makeOutput = [] {
        return std::unique_ptr<AudioOutput>();
    };
    FluidSynthMediaService service(options);
    MediaDevice device = 0;
    ASSERT_EQ(service.open(aRecording().string(), device), MediaError::None);
    Notices notices;
    EXPECT_EQ(service.play(device, notices.notice()), MediaError::NoAudioOutput);
    EXPECT_EQ(service.mode(device), MediaMode::Stopped);
    EXPECT_EQ(service.position(device), 0);
    EXPECT_FALSE(service.isOutputOpen());
    // The refusal leaves the recording as it was, so a later play with a working output can still
    // start.
    EXPECT_TRUE(service.canPlay(device));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count, 0);
}

// An output that stops by itself ends every play it carried, each with its notice: one that
// never opened says so (the player shows why nothing sounds), one that was lost ends the play
// where it stood, and the next play goes on from there on a new output.
struct OutputFailure
{
    const char *label;
    AudioOutput::Failure failure;
    MediaError noticeError;
};

class FailingOutput : public testing::TestWithParam<OutputFailure>
{
};

TEST_P(FailingOutput, EndsEveryPlayItCarried)
{
    // Keeps a raw pointer to each output made, in order, so the test can make the latest one fail;
    // the service owns the outputs themselves.
    auto outputs = std::make_shared<std::vector<OfflineOutput *>>();
    Options options = offline(1);
    options.makeOutput = [outputs] {
        auto output = std::make_unique<OfflineOutput>(1.0);
        outputs->push_back(output.get());
        return output;
    };
    FluidSynthMediaService service(options);
    MediaDevice first = 0;
    MediaDevice second = 0;
    // Two different recordings on two devices, both rendered through the same output.
    ASSERT_EQ(service.open(recording(NaturalKeyIndex, ScaleForm::Primitiva).string(), first),
              MediaError::None);
    ASSERT_EQ(service.open(aRecording().string(), second), MediaError::None);
    Notices notices;
    ASSERT_EQ(service.play(first, notices.notice()), MediaError::None);
    ASSERT_EQ(service.play(second, notices.notice()), MediaError::None);
    // Waits until the first play has moved past 200, so a stop must land strictly between the
    // start and the end.
    ASSERT_TRUE(waitUntil([&] { return service.position(first) > 200; }));

    // The latest output is the one carrying both plays; its failure has to end both of them.
    outputs->back()->fail(GetParam().failure);
    ASSERT_TRUE(waitUntil([&] { return notices.count == 2; }));
    // Both notices carry the same error, so the last one recorded stands for both.
    EXPECT_EQ(notices.lastError, GetParam().noticeError);
    EXPECT_TRUE(notices.allOnMainThread);
    EXPECT_FALSE(service.isOutputOpen()) << "the failed output is let go";
    for (MediaDevice device : {first, second}) {
        EXPECT_EQ(service.mode(device), MediaMode::Stopped);
        EXPECT_GT(service.position(device), 0) << "it stopped where it stood";
        EXPECT_LT(service.position(device), service.length(device));
    }

    // The next play opens a new output and goes on from where the play stopped.
    const std::int64_t stoppedAt = service.position(first);
    ASSERT_EQ(service.play(first, notices.notice()), MediaError::None);
    // Exactly two outputs have been made: the one that failed, and a new one for this play.
    EXPECT_EQ(outputs->size(), 2u);
    // GE rather than EQ, because the new play may already have moved on by the time position is
    // read.
    EXPECT_GE(service.position(first), stoppedAt);
    // Closing ends the resumed play, so no play keeps running once the test is over.
    ASSERT_EQ(service.close(first), MediaError::None);
}

INSTANTIATE_TEST_SUITE_P(
    FluidSynthMediaService, FailingOutput,
    testing::Values(OutputFailure{"NeverOpened", AudioOutput::Failure::NeverOpened,
                                  MediaError::NoAudioOutput},
                    OutputFailure{"Lost", AudioOutput::Failure::Lost, MediaError::None}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(FluidSynthMediaService, RefusesDevicesItDoesNotHold)
{
    FluidSynthMediaService service(offline());
    MediaDevice closed = 0;
    ASSERT_EQ(service.open(aRecording().string(), closed), MediaError::None);
    ASSERT_EQ(service.close(closed), MediaError::None);

    // 0, a device that was closed, a negative value and a number never handed out must all be
    // treated as devices the service does not hold.
    for (MediaDevice device : {MediaDevice{0}, closed, MediaDevice{-5}, MediaDevice{12345}}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(service.close(device), MediaError::NoDevice);
        // The notice is a no-op, since a refused play never calls it.
        EXPECT_EQ(service.play(device, [](MediaError) {}), MediaError::NoDevice);
        EXPECT_EQ(service.seekToStart(device), MediaError::NoDevice);
        EXPECT_EQ(service.mode(device), MediaMode::NotReady);
        EXPECT_EQ(service.position(device), 0);
        EXPECT_EQ(service.length(device), 0);
        EXPECT_FALSE(service.canPlay(device));
    }
}

} // namespace
