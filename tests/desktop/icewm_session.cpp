/*
 * Starts icewm through a shell that sends all its output to a log in a private home, then polls
 * the root window until the EWMH check property appears or icewm exits. The constructor alone sets
 * the running flag, and the destructor only releases the members.
 */
#include "icewm_session.h"

#include "program_window.h"

#include <X11/Xatom.h>
#include <chrono>
#include <thread>

namespace {

constexpr auto StartPatience = std::chrono::seconds(30);

// A window manager that follows the EWMH names its check window on the root once it runs.
bool Manages(Display *display)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char *data = nullptr;
    // Only one 32-bit item of type WINDOW is asked for, so count is 1 when the root holds a window
    // id there and 0 when the property is absent.
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &rest, &data)
            == Success
        && count == 1;
    // Xlib may set data even for an empty result, and data must then be released with XFree.
    if (data)
        XFree(data);
    return found;
}

} // namespace

IceWMSession::IceWMSession(Display *display, const std::string &displayName)
{
    // An empty path means the home could not be made, so icewm is never started and m_running
    // stays false.
    if (m_home.path().empty())
        return;
    m_icewm = ChildProcess::start(
        {"/bin/sh", "-c", "exec icewm >\"$1\" 2>&1", "icewm", m_home.file("log")}, {},
        {{"DISPLAY", displayName}, {"HOME", m_home.path()}});
    // Polling stops once icewm exits or manages the display. An exit counts as failure even if the
    // property was already set, because status() then has a value.
    m_running =
        WaitFor([&] { return m_icewm->status().has_value() || Manages(display); }, StartPatience)
        && !m_icewm->status();
}

IceWMSession::~IceWMSession() = default;
