// The whole program under a private X server when something is wrong on the user's machine:
// the failure's message box appears captioned with the application's title, the window goes on
// working once it is closed, and closing the window ends the program with exit code 0. And the
// window closed while all three forms play ends the program too. And the program started from
// a folder with no recordings in it, from the build tree or installed under a prefix of the
// test's own, still finds its recordings.
//
// Usage: app_failures_test <program> <recordings folder> <case>
// Cases: all-missing, fifo, no-audio-output, close-while-playing, started-elsewhere,
// installed-elsewhere.
#include "child_process.h"
#include "monitor_recording.h"
#include "program_window.h"
#include "pulse_server.h"
#include "x_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = ChildProcess::Clock;
using namespace std::chrono_literals;

const std::string Caption = ProgramWindow::Caption;
const std::string ApplicationTitle = ProgramWindow::ApplicationTitle;
// Bounds for things that should take a moment; reaching one means the run failed.
constexpr auto Patience = 30s;
// A program that ends is given this long; how long it took is reported, not judged.
constexpr auto ExitPatience = 5s;

bool failed = false;

bool Check(bool condition, const std::string &what)
{
    std::printf("%s: %s\n", condition ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    failed = failed || !condition;
    return condition;
}

// A working directory of the test's own, removed at the end.
struct Scratch
{
    fs::path folder;

    Scratch()
    {
        std::random_device random;
        folder = fs::temp_directory_path() / ("quarvelo-app-" + std::to_string(random()));
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void copyRecordings(const fs::path &from) const
    {
        for (const fs::directory_entry &entry : fs::directory_iterator(from))
            fs::copy_file(entry.path(), folder / entry.path().filename());
    }
};

// The window's checks, as the cases below make them.
class Session
{
public:
    Session(const XServer &server, ChildProcess &program, Window window)
        : m_server(server), m_window(server, program, window)
    { }

    void nextKey() const { Check(m_window.nextKey(), "xdotool picks the next key"); }
    void pressPlay(int player) const
    {
        Check(m_window.pressPlay(player).has_value(),
              "xdotool clicks Play " + std::to_string(player + 1));
    }
    bool playersShow(std::initializer_list<bool> enabled) const
    {
        return m_window.playersShow(enabled);
    }
    std::vector<XServer::Colour> firstGrid() const { return m_window.firstGrid(); }

    // The error's message box appears with the application's title while the window stays,
    // and goes when the user closes it.
    void expectMessageBox(const std::string &after) const
    {
        const std::optional<Window> box = m_server.waitForWindow(ApplicationTitle, Patience);
        Check(box.has_value(),
              after + ": a message box titled \"" + ApplicationTitle + "\" appears");
        Check(m_server.mappedWindows(Caption).size() == 1, after + ": the window stays");
        if (!box)
            return;
        m_server.sendDeleteWindow(*box);
        Check(WaitFor([&] { return m_window.messageBoxes().empty(); }, Patience),
              after + ": the message box goes when it is closed");
    }

    // Waits for the window to show the state, then a moment more in which no box may appear.
    void expectNoMessageBox(const std::string &after) const
    {
        std::this_thread::sleep_for(500ms);
        Check(m_window.messageBoxes().empty(), after + ": no message box");
    }

    void closeAndExpectExitZero() const
    {
        const auto closed = Clock::now();
        const std::optional<int> status = m_window.close(ExitPatience);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
        Check(status.has_value(), "the program ends when its window is closed");
        if (status) {
            std::printf("measured: the program ended %lld ms after its window was closed\n",
                        static_cast<long long>(took.count()));
            Check(WIFEXITED(*status) && WEXITSTATUS(*status) == 0,
                  "it ends with exit code 0 (status " + std::to_string(*status) + ")");
        }
    }

private:
    const XServer &m_server;
    ProgramWindow m_window;
};

// No recording at all: each key change shows the box, and the next one runs again in full.
void AllMissing(const Session &session)
{
    const auto empty = session.firstGrid();
    session.nextKey();
    session.expectMessageBox("La menor with no recordings");
    const auto la = session.firstGrid();
    Check(la != empty, "the grids show the chosen key");
    Check(session.playersShow({false, false, false}), "no Play is enabled");
    session.nextKey();
    session.expectMessageBox("Mi menor with no recordings");
    Check(session.firstGrid() != la, "the grids follow to the next key");
}

// "La Harm.MID" is a FIFO that nobody writes: the open must not wait for a writer.
void Fifo(const Session &session)
{
    session.nextKey();
    session.expectMessageBox("La menor with a FIFO for La Harm.MID");
    Check(WaitFor([&] {
              return session.playersShow({true, false, true});
          }),
          "the two other recordings of La menor are ready to play");
    const auto la = session.firstGrid();
    session.nextKey();
    Check(WaitFor([&] {
              return session.playersShow({true, true, true});
          }),
          "the next key's three recordings are ready to play");
    session.expectNoMessageBox("Mi menor");
    Check(session.firstGrid() != la, "the grids follow to the next key");
}

// No sound server and no sound card: the recordings open, Play says why nothing sounds.
void NoAudioOutput(const Session &session)
{
    session.nextKey();
    Check(WaitFor([&] {
              return session.playersShow({true, true, true});
          }),
          "La menor's three recordings are ready to play");
    session.expectNoMessageBox("La menor");
    session.pressPlay(0);
    session.expectMessageBox("Play with no audio output");
    Check(session.playersShow({true, true, true}), "the refused Play stays ready");
    const auto la = session.firstGrid();
    session.nextKey();
    Check(WaitFor([&] { return session.firstGrid() != la; }), "the grids follow to the next key");
    Check(WaitFor([&] {
              return session.playersShow({true, true, true});
          }),
          "the next key's three recordings are ready to play");
    session.expectNoMessageBox("Mi menor");
}

// Started from a folder that holds no recording: the recordings are found where they lie.
void FoundFromAnywhere(const Session &session)
{
    session.nextKey();
    Check(WaitFor(
              [&] {
                  return session.playersShow({true, true, true});
              },
              Patience),
          "La menor's three recordings are found and ready to play");
    session.expectNoMessageBox("La menor from an empty folder");
}

// All three forms sounding through the sound server when the window is closed.
void CloseWhilePlaying(const Session &session, MonitorRecording &monitor)
{
    session.nextKey();
    Check(WaitFor(
              [&] {
                  return session.playersShow({true, true, true});
              },
              Patience),
          "La menor's three recordings are ready to play");
    const auto pressed = Clock::now();
    for (int player = 0; player < 3; ++player)
        session.pressPlay(player);
    Check(WaitFor(
              [&] {
                  return session.playersShow({false, false, false});
              },
              Patience),
          "all three play");
    Check(monitor.soundAfter(pressed, Patience).has_value(), "the sound reaches the server");
    session.expectNoMessageBox("three plays");
    Check(session.playersShow({false, false, false}), "all three still play");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program> <recordings folder> <case>\n", argv[0]);
        return 2;
    }
    const std::string which = argv[3];
    const Scratch scratch;
    // A sound server that is not there, unless the case starts one of its own.
    ChildProcess::Environment environment{
        {"QT_QPA_PLATFORM", ""},
        {"XDG_RUNTIME_DIR", (scratch.folder / "run").string()},
        {"PULSE_SERVER", "unix:" + (scratch.folder / "run" / "no-pulse").string()},
        {"PULSE_CLIENTCONFIG", "/dev/null"},
    };
    std::function<void(const Session &)> run;
    std::unique_ptr<PulseServer> pulse;
    std::unique_ptr<MonitorRecording> monitor;
    if (which == "all-missing") {
        run = AllMissing;
    } else if (which == "fifo") {
        scratch.copyRecordings(argv[2]);
        fs::remove(scratch.folder / "La Harm.MID");
        mkfifo((scratch.folder / "La Harm.MID").c_str(), 0600);
        run = Fifo;
    } else if (which == "no-audio-output") {
        scratch.copyRecordings(argv[2]);
        run = NoAudioOutput;
    } else if (which == "close-while-playing") {
        scratch.copyRecordings(argv[2]);
        pulse = std::make_unique<PulseServer>(scratch.folder / "pulse");
        if (!Check(pulse->isRunning(), "the test's sound server starts"))
            return 1;
        for (const auto &variable : pulse->clientEnvironment())
            environment.push_back(variable);
        monitor = std::make_unique<MonitorRecording>(pulse->address(), PulseServer::Sink);
        run = [&monitor](const Session &session) {
            CloseWhilePlaying(session, *monitor);
        };
    } else if (which == "started-elsewhere" || which == "installed-elsewhere") {
        run = FoundFromAnywhere;
    } else {
        std::fprintf(stderr, "unknown case %s\n", which.c_str());
        return 2;
    }

    const XServer server;
    if (!Check(server.isRunning(), "Xvfb starts and the test connects to it"))
        return 1;
    environment.emplace_back("DISPLAY", server.displayName());
    char *const found = realpath(argv[1], nullptr);
    if (!Check(found != nullptr, std::string("the program ") + argv[1] + " exists"))
        return 1;
    std::string programPath = found;
    std::free(found);
    if (which == "all-missing") {
        // A copy of the program with no recordings anywhere it looks: its working folder, the
        // installed folder beside its own and a recordings folder beside it.
        fs::create_directories(scratch.folder / "bin");
        fs::copy_file(programPath, scratch.folder / "bin" / "quarvelo");
        programPath = (scratch.folder / "bin" / "quarvelo").string();
    }
    if (which == "installed-elsewhere") {
        // Installed as a user would under a prefix of their own, from the program's build tree.
        const fs::path prefix = scratch.folder / "prefix";
        const std::unique_ptr<ChildProcess> install =
            ChildProcess::start({"cmake", "--install", fs::path(programPath).parent_path().string(),
                                 "--prefix", prefix.string()},
                                {}, {}, ChildProcess::Output::Discard);
        const std::optional<int> installed = install->waitFor(Patience);
        if (!Check(installed && WIFEXITED(*installed) && WEXITSTATUS(*installed) == 0,
                   "cmake --install lays the program out under " + prefix.string()))
            return 1;
        programPath = (prefix / "bin" / "quarvelo").string();
    }
    const std::unique_ptr<ChildProcess> program =
        ChildProcess::start({programPath}, scratch.folder.string(), environment);

    const std::optional<Window> window = server.waitForWindow(Caption, Patience);
    if (Check(window.has_value(), "the window \"" + Caption + "\" is mapped")) {
        const Session session(server, *program, *window);
        run(session);
        session.closeAndExpectExitZero();
        if (monitor) {
            const auto closed = Clock::now();
            std::this_thread::sleep_for(300ms);
            Check(monitor->silentSince(closed + 100ms), "the sound stops with the program");
        }
    }
    return failed ? 1 : 0;
}
