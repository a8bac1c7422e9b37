/*
 * Starts a headless Weston through a shell that logs to a file, with its runtime folder and home
 * set to a scratch folder and both display variables cleared. It then polls by connecting to
 * Weston's socket until a connection is accepted or Weston exits. The result is fixed once in the
 * constructor and read through isRunning, and log() rereads the log file for failure messages.
 */
#include "weston_server.h"

#include "program_window.h"

#include <chrono>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Bound for Weston to open its socket; reaching it means the run failed.
constexpr auto StartPatience = std::chrono::seconds(30);

// True once something accepts connections on the socket: Weston is then serving clients.
bool Accepts(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sizeof sun_path minus one bytes are copied, so the zeroed address keeps the path
    // null-terminated; a longer path would be cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

WestonServer::WestonServer()
{
    if (m_folder.path().empty())
        return;
    const std::string shell = "exec weston --backend=headless-backend.so --use-pixman "
                              "--no-config --idle-time=0 --socket=\"$1\" >\"$2\" 2>&1";
    m_weston =
        ChildProcess::start({"/bin/sh", "-c", shell, "weston", m_socket, m_folder.file("log")}, {},
                            {{"XDG_RUNTIME_DIR", m_folder.path()},
                             {"HOME", m_folder.path()},
                             {"WAYLAND_DISPLAY", ""},
                             {"DISPLAY", ""}});
    // Weston makes the socket named m_socket inside its XDG_RUNTIME_DIR, which here is the scratch
    // folder.
    const std::string socketPath = m_folder.file(m_socket);
    // An exit before the socket answers, or even just after it does, counts as not running,
    // because status() then has a value.
    m_running = WaitFor([&] { return m_weston->status().has_value() || Accepts(socketPath); },
                        StartPatience)
                && !m_weston->status();
}

WestonServer::~WestonServer() = default;

std::string WestonServer::log() const
{
    return ReadText(m_folder.file("log"));
}
