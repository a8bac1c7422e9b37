// A private headless Weston (software rendering, no screen), in a runtime folder of its own, so
// that the program can be run on Wayland and runs in parallel never meet.
#pragma once

#include "child_process.h"
#include "scratch_folder.h"

#include <memory>
#include <string>

class WestonServer
{
public:
    WestonServer();
    ~WestonServer();
    WestonServer(const WestonServer &) = delete;
    WestonServer &operator=(const WestonServer &) = delete;

    // False when Weston did not start or did not open its socket in time.
    bool isRunning() const { return m_running; }
    // XDG_RUNTIME_DIR and WAYLAND_DISPLAY for a client.
    const std::string &runtimeFolder() const { return m_folder.path(); }
    const std::string &socketName() const { return m_socket; }
    // What Weston wrote, for a failure message.
    std::string log() const;

private:
    ScratchFolder m_folder;
    std::string m_socket = "quarvelo-test";
    std::unique_ptr<ChildProcess> m_weston;
    bool m_running = false;
};
