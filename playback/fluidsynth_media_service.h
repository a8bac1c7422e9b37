// The media service on FluidSynth. Opening reads and checks a recording; playing schedules it
// on the one synthesizer (see Synthesizer) and opens the sound output, which closes again soon
// after the last play ends, so an idle program runs no audio thread. The soundfont loads away
// from the window once the event loop runs. Everything here runs on the thread that created
// the service; the output's thread only renders, and its news (a play's end, a failed output)
// comes back through that thread's event loop.
#pragma once

#include "audio_output.h"
#include "media_service.h"
#include "synthesizer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FluidSynthMediaService : public MediaService
{
public:
    // FluidSynth's own default (0.2) leaves a scale about 27 dB below full scale. At 1.0 one
    // recording peaks about 13 dB below it, and the three forms of a key started together in
    // step stay about 4 dB below it with FluidR3_GM (TimGM6mb is quieter).
    static constexpr double DefaultGain = 1.0;

    struct Options
    {
        // Soundfonts tried in order (see Synthesizer::Options); empty: the system's.
        std::vector<std::string> soundFonts;
        // Makes the output a play opens; empty: the desktop's sound server. Tests and benchmarks
        // give an offline renderer here, or an output that never opens.
        std::function<std::unique_ptr<AudioOutput>()> makeOutput;
        // How long the output stays open after the last play ended: plays in quick succession
        // reuse it, and an idle program runs no audio thread.
        std::chrono::milliseconds closeOutputAfter{2000};
        double gain = DefaultGain;
        // Where a bare recording name is looked for (see RecordingFile); empty: the current
        // folder, then the installed recordings.
        std::vector<std::string> recordingFolders;
    };

    FluidSynthMediaService();
    explicit FluidSynthMediaService(Options options);
    // Stops every sound. Notices not yet delivered are dropped.
    ~FluidSynthMediaService() override;

    FluidSynthMediaService(const FluidSynthMediaService &) = delete;
    FluidSynthMediaService &operator=(const FluidSynthMediaService &) = delete;

    MediaError open(const std::string &fileName, MediaDevice &device) override;
    // Silences the recording at once; a play in progress gets its end notice.
    MediaError close(MediaDevice device) override;
    // Waits for the soundfont only if it is still loading. A play of a recording that is
    // already playing carries on and takes the new notice; the earlier one is delivered. When
    // the output cannot be opened after all, the play ends with NoAudioOutput.
    MediaError play(MediaDevice device, EndNotice endNotice) override;
    // Reads the samples of the instruments the recording starts with.
    void prepare(MediaDevice device) override;
    MediaMode mode(MediaDevice device) const override;
    // Milliseconds.
    std::int64_t position(MediaDevice device) const override;
    std::int64_t length(MediaDevice device) const override;
    // Stops a play in progress (its notice is delivered) and stands the recording at its start.
    MediaError seekToStart(MediaDevice device) override;
    bool canPlay(MediaDevice device) const override;
    std::optional<std::string> errorText(MediaError error,
                                         const std::string &fileName) const override;

    // What is in use, for diagnostics: the soundfont loaded (empty until one is, or when none
    // can be), and whether an output is open.
    std::string soundFont() const;
    bool isOutputOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
