// icewm, a classic window manager that reads the Motif hints, managing a private X server with
// a home of its own (so no user's preferences take part).
#pragma once

#include "child_process.h"
#include "scratch_folder.h"

#include <X11/Xlib.h>
#include <memory>
#include <string>

class IceWMSession
{
public:
    // Starts icewm on the display and waits until it manages windows there.
    IceWMSession(Display *display, const std::string &displayName);
    ~IceWMSession();
    IceWMSession(const IceWMSession &) = delete;
    IceWMSession &operator=(const IceWMSession &) = delete;

    bool isRunning() const { return m_running; }

private:
    ScratchFolder m_home;
    std::unique_ptr<ChildProcess> m_icewm;
    bool m_running = false;
};
