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

PulseServer::PulseServer(fs::path folder) : m_folder(std::move(folder))
{
    fs::create_directories(m_folder / "home");
    fs::create_directories(m_folder / "run");
    fs::permissions(m_folder / "run", fs::perms::owner_all);
    m_answers = start();
}

PulseServer::~PulseServer()
{
    thaw(); // a frozen server would not end on SIGKILL's reaping otherwise
}

std::string PulseServer::address() const
{
    return "unix:" + (m_folder / "run" / "native").string();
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
    m_process = ChildProcess::start(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
         "--log-level=error", "--log-target=stderr",
         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + run + "/native",
         "--load=module-null-sink sink_name=" + std::string(Sink)},
        {},
        {{"HOME", home},
         {"XDG_RUNTIME_DIR", run},
         {"XDG_CONFIG_HOME", home},
         {"PULSE_RUNTIME_PATH", run + "/pulse"},
         {"DISPLAY", ""},
         {"DBUS_SESSION_BUS_ADDRESS", ""}});
    const auto deadline = std::chrono::steady_clock::now() + StartPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (m_process->status())
            return false;
        if (answers())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool PulseServer::answers() const
{
    const std::unique_ptr<ChildProcess> probe =
        ChildProcess::start({"pactl", "--server=" + address(), "info"}, {},
                            {{"PULSE_CLIENTCONFIG", "/dev/null"},
                             {"PULSE_COOKIE", (m_folder / "home" / "cookie").string()}},
                            ChildProcess::Output::Discard);
    const std::optional<int> status = probe->waitFor(5s);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

void PulseServer::kill()
{
    if (m_process && !m_process->status()) {
        ::kill(m_process->pid(), SIGKILL);
        m_process->waitFor(5s);
    }
    m_answers = false;
}

void PulseServer::freeze()
{
    if (m_process && !m_process->status())
        ::kill(m_process->pid(), SIGSTOP);
}

void PulseServer::thaw()
{
    if (m_process && !m_process->status())
        ::kill(m_process->pid(), SIGCONT);
}

bool PulseServer::restart()
{
    kill();
    std::error_code ignored;
    fs::remove(m_folder / "run" / "native", ignored);
    m_answers = start();
    return m_answers;
}
