/*
 * Starts a private PulseAudio or PipeWire server with a null sink, in a folder of its own, and
 * lets tests kill, freeze, thaw or restart it. start() polls pactl until the server answers, and
 * m_answers records whether the latest start succeeded.
 */
#include "pulse_server.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto StartPatience = 20s;

} // namespace

PulseServer::PulseServer(fs::path folder, Kind kind) : m_folder(std::move(folder)), m_kind(kind)
{
    fs::create_directories(m_folder / "home");
    fs::create_directories(m_folder / "run");
    // The runtime folder is made private to its owner, as XDG runtime folders are expected to be.
    fs::permissions(m_folder / "run", fs::perms::owner_all);
    m_answers = start();
}

PulseServer::~PulseServer()
{
    kill();
}

std::string PulseServer::address() const
{
    // PipeWire's server makes its socket in a pulse folder of the runtime folder.
    const fs::path run = m_folder / "run";
    return "unix:"
           + (m_kind == Kind::PipeWire ? run / "pulse" / "native" : run / "native").string();
}

ChildProcess::Environment PulseServer::clientEnvironment() const
{
    return {
        {"PULSE_SERVER", address()},
        // No desktop's cookie or configuration: the server takes anonymous clients.
        {"PULSE_COOKIE", (m_folder / "home" / "cookie").string()},
        {"PULSE_CLIENTCONFIG", "/dev/null"},
    };
}

bool PulseServer::start()
{
    const std::string home = (m_folder / "home").string();
    const std::string run = (m_folder / "run").string();
    // An empty value removes the variable, so the server reaches no desktop display or session
    // bus.
    const ChildProcess::Environment environment{{"HOME", home},
                                                {"XDG_RUNTIME_DIR", run},
                                                {"XDG_CONFIG_HOME", home},
                                                {"PULSE_RUNTIME_PATH", run + "/pulse"},
                                                {"DISPLAY", ""},
                                                {"DBUS_SESSION_BUS_ADDRESS", ""}};
    if (m_kind == Kind::PulseAudio) {
        m_process = ChildProcess::start(
            {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-level=error", "--log-target=stderr",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + run + "/native",
             "--load=module-null-sink sink_name=" + std::string(Sink)},
            {}, environment);
    } else {
        // The daemon, its session manager and its PulseAudio server share a D-Bus session of
        // their own, in a process group of their own that a kill takes down whole.
        m_process = ChildProcess::start({"setsid", "dbus-run-session", "--", "sh", "-c",
                                         "pipewire & wireplumber & exec pipewire-pulse"},
                                        {}, environment, ChildProcess::Output::Discard);
    }
    const auto deadline = std::chrono::steady_clock::now() + StartPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        // A server that exits during start-up ends the wait at once.
        if (m_process->status())
            return false;
        // PulseAudio loaded its null sink from the command line; under PipeWire the sink is loaded
        // and made the default through pactl once the server answers.
        if (answers())
            return m_kind == Kind::PulseAudio
                   || (pactl({"load-module", "module-null-sink", "sink_name=" + std::string(Sink)})
                       && pactl({"set-default-sink", Sink}));
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool PulseServer::pactl(const std::vector<std::string> &arguments) const
{
    std::vector<std::string> command{"pactl", "--server=" + address()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::unique_ptr<ChildProcess> run =
        ChildProcess::start(command, {},
                            {{"PULSE_CLIENTCONFIG", "/dev/null"},
                             {"PULSE_COOKIE", (m_folder / "home" / "cookie").string()}},
                            ChildProcess::Output::Discard);
    // A pactl run that has not ended within 5 s counts as a failure and is killed when run goes
    // out of scope.
    const std::optional<int> status = run->waitFor(5s);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool PulseServer::answers() const
{
    return pactl({"info"});
}

// PipeWire's processes form a group of their own: a signal goes to all of them.
void PulseServer::signal(int number)
{
    // An ended or never-started process gets no signal. The negative pid reaches the whole group,
    // whose id is the pid of the shell that setsid started.
    if (!m_process || m_process->status())
        return;
    ::kill(m_kind == Kind::PipeWire ? -m_process->pid() : m_process->pid(), number);
}

void PulseServer::kill()
{
    signal(SIGKILL);
    // Reaps the killed process, waiting at most 5 s.
    if (m_process)
        m_process->waitFor(5s);
    m_answers = false;
}

void PulseServer::freeze()
{
    // SIGSTOP halts without ending, so the socket stays but nothing answers until thaw.
    signal(SIGSTOP);
}

void PulseServer::thaw()
{
    signal(SIGCONT);
}

bool PulseServer::restart()
{
    kill();
    std::error_code ignored;
    // substr(5) drops the leading "unix:" to leave the socket's path; the killed server's socket
    // file is removed so no stale file stands in the new server's way.
    fs::remove(address().substr(5), ignored);
    m_answers = start();
    return m_answers;
}
