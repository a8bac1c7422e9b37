// Click → sound as a listener meets it: the real program under Xvfb, clicked with XTest,
// playing through a sound server with a null sink whose monitor is recorded: PulseAudio, or
// PipeWire's PulseAudio server. For each of
// several fresh starts (a new server and a new program) it times three Plays from the click to
// the first sound at the server: the first Play after start, a later Play while the output is
// still open (half a second after a key change stopped the first), and a Play that opens the
// output again after it closed (2 s after the last play). A key change before each later Play
// silences the one before, so that only the new play's sound is timed.
//
// Usage: sound_probe <program> <recordings folder> [runs [pulseaudio|pipewire]]
//        (5 runs through PulseAudio unless given)
#include "monitor_recording.h"
#include "program_window.h"
#include "pulse_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = ChildProcess::Clock;

struct Run
{
    double first = -1;
    double later = -1;
    double reopened = -1;
};

double PlayAndListen(const ProgramWindow &window, MonitorRecording &monitor, int player)
{
    const std::optional<Clock::time_point> pressed = window.pressPlay(player);
    if (!pressed)
        return -1;
    const auto sound = monitor.soundAfter(*pressed, 5s);
    return sound ? std::chrono::duration<double, std::milli>(*sound - *pressed).count() : -1;
}

Run MeasureOnce(const std::string &program, const std::string &recordings, const XServer &x,
                PulseServer::Kind kind)
{
    Run run;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarvelo-probe-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return run;
    const std::filesystem::path scratch(pattern);
    {
        PulseServer pulse(scratch / "pulse", kind);
        if (!pulse.isRunning())
            return run;
        MonitorRecording monitor(pulse.address(), PulseServer::Sink);
        ChildProcess::Environment environment = pulse.clientEnvironment();
        environment.emplace_back("DISPLAY", x.displayName());
        environment.emplace_back("QT_QPA_PLATFORM", "");
        environment.emplace_back("XDG_RUNTIME_DIR", (scratch / "pulse" / "run").string());
        const auto process = ChildProcess::start({program}, recordings, environment);
        const auto window = x.waitForWindow(ProgramWindow::Caption, 30s);
        if (window && monitor.waitUntilSteady(30s)) {
            const ProgramWindow program(x, *process, *window);
            program.nextKey();
            if (WaitFor([&] { return program.playersShow({true, true, true}); })) {
                run.first = PlayAndListen(program, monitor, 0);
                // A key change stops the play; the output stays open for two seconds more.
                std::this_thread::sleep_for(1s);
                program.nextKey();
                WaitFor([&] { return program.playersShow({true, true, true}); });
                std::this_thread::sleep_for(500ms);
                run.later = PlayAndListen(program, monitor, 1);
                // Stopped again, and left long enough for the output to close.
                std::this_thread::sleep_for(1s);
                program.nextKey();
                WaitFor([&] { return program.playersShow({true, true, true}); });
                std::this_thread::sleep_for(3s);
                run.reopened = PlayAndListen(program, monitor, 2);
            }
            program.close(5s);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return run;
}

std::string Summary(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return "no sound";
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    char text[80];
    std::snprintf(text, sizeof text, "%.1f ms (%.1f-%.1f, %zu runs)", median, values.front(),
                  values.back(), n);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program> <recordings folder> [runs]\n", argv[0]);
        return 2;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    const bool pipeWire = argc > 4 && std::string(argv[4]) == "pipewire";
    const auto kind = pipeWire ? PulseServer::Kind::PipeWire : PulseServer::Kind::PulseAudio;
    const XServer x;
    if (!x.isRunning()) {
        std::fprintf(stderr, "sound_probe: Xvfb did not start\n");
        return 1;
    }
    std::vector<double> first, later, reopened;
    for (int i = 0; i < runs; ++i) {
        const Run run = MeasureOnce(program, argv[2], x, kind);
        std::printf("run %d: first %.1f ms, later %.1f ms, reopened %.1f ms\n", i + 1, run.first,
                    run.later, run.reopened);
        std::fflush(stdout);
        first.push_back(run.first);
        later.push_back(run.later);
        reopened.push_back(run.reopened);
    }
    std::printf("click -> sound at a %s null sink, median (range):\n",
                pipeWire ? "PipeWire" : "PulseAudio");
    std::printf("  first Play after start:         %s\n", Summary(first).c_str());
    std::printf("  later Play, output open:        %s\n", Summary(later).c_str());
    std::printf("  Play that reopens the output:   %s\n", Summary(reopened).c_str());
    return 0;
}
