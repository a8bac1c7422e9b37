// A program's top-level window as a test sees it on an X server, with or without a window
// manager (which puts it inside a frame of its own): the properties the program and the window
// manager set on it, and where it lies on the screen.
#pragma once

#include <X11/Xlib.h>
#include <optional>
#include <string>
#include <vector>

class ClientWindow
{
public:
    struct Geometry
    {
        int x, y, width, height;
        bool operator==(const Geometry &) const = default;
    };

    ClientWindow(Display *display, Window window) : m_display(display), m_window(window) { }

    // The viewable window whose caption (_NET_WM_NAME) is exactly this, searched through the
    // whole window tree; none when there is not exactly one.
    static std::optional<ClientWindow> find(Display *display, const std::string &caption);

    Window id() const { return m_window; }

    // A property of 32-bit items (CARDINAL, ATOM, or the Motif hints' own type); empty when the
    // window has none.
    std::vector<unsigned long> longs(const char *property) const;
    // An ATOM[] property as names, such as _NET_WM_STATE's.
    std::vector<std::string> atomNames(const char *property) const;
    bool hasAtom(const char *property, const char *name) const;

    // The client area's place on the screen and size.
    Geometry geometry() const;
    // The top-left corner of the window manager's frame around it (_NET_FRAME_EXTENTS), or of
    // the client area when there is none.
    std::optional<Geometry> frame() const;

private:
    Display *m_display;
    Window m_window;
};

// Asks the window manager to add a state such as _NET_WM_STATE_FULLSCREEN to the window, as a
// pager or a program does.
void RequestState(Display *display, Window window, const char *state);
