/*
 * Finds a program's top-level window on an X server by its caption and reads its properties and
 * its place on the screen. find searches the whole tree depth-first from the root, so a frame that
 * a window manager puts around the client is looked through. longs reads a property's raw 32-bit
 * items, and atomNames, hasAtom and frame build on it. RequestState asks for a new window state
 * with a client message sent to the root window.
 */
#include "client_window.h"

#include "x_server.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>

namespace {

// Unviewable windows are skipped along with everything under them. A match is recorded and its
// subtree is not searched further.
void Collect(Display *display, Window window, const std::string &caption,
             std::vector<Window> &found)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes)
            || attributes.map_state != IsViewable)
            continue;
        if (WindowCaption(display, children[i]) == caption)
            found.push_back(children[i]);
        else
            Collect(display, children[i], caption, found);
    }
    if (children)
        XFree(children);
}

} // namespace

std::optional<ClientWindow> ClientWindow::find(Display *display, const std::string &caption)
{
    std::vector<Window> found;
    Collect(display, DefaultRootWindow(display), caption, found);
    // No match and several matches both give none, so one window is never picked out of two that
    // share a caption.
    if (found.size() != 1)
        return std::nullopt;
    return ClientWindow(display, found.front());
}

std::vector<unsigned long> ClientWindow::longs(const char *property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> items;
    // Offset and length count 32-bit units, so at most 1024 items are read; anything beyond is
    // left in rest.
    if (XGetWindowProperty(m_display, m_window, XInternAtom(m_display, property, False), 0, 1024,
                           False, AnyPropertyType, &type, &format, &count, &rest, &data)
            == Success
        && data) {
        // Xlib hands 32-bit items over as longs.
        if (format == 32) {
            // With format 32, Xlib stores each item in a C long, which is eight bytes on a 64-bit
            // build, so the data is read as unsigned long rather than as 32-bit integers.
            const auto *values = reinterpret_cast<const unsigned long *>(data);
            items.assign(values, values + count);
        }
        XFree(data);
    }
    return items;
}

std::vector<std::string> ClientWindow::atomNames(const char *property) const
{
    std::vector<std::string> names;
    for (unsigned long atom : longs(property)) {
        if (char *name = XGetAtomName(m_display, Atom(atom))) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

bool ClientWindow::hasAtom(const char *property, const char *name) const
{
    const std::vector<std::string> names = atomNames(property);
    return std::find(names.begin(), names.end(), name) != names.end();
}

ClientWindow::Geometry ClientWindow::geometry() const
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, m_window, &attributes);
    int x = 0;
    int y = 0;
    Window child = 0;
    // Translating the origin into root coordinates gives the on-screen place even when the window
    // is reparented into a frame, where the attributes' x and y are relative to the frame.
    XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

std::optional<ClientWindow::Geometry> ClientWindow::frame() const
{
    const std::vector<unsigned long> extents = longs("_NET_FRAME_EXTENTS");
    if (extents.size() != 4)
        return std::nullopt;
    const Geometry client = geometry();
    const int left = int(extents[0]);
    const int right = int(extents[1]);
    const int top = int(extents[2]);
    const int bottom = int(extents[3]);
    // The extents are ordered left, right, top, bottom. For example, a client at (10, 30) sized
    // 200×100 with extents 2, 2, 20, 2 gives a frame at (8, 10) sized 204×122.
    return Geometry{client.x - left, client.y - top, client.width + left + right,
                    client.height + top + bottom};
}

void RequestState(Display *display, Window window, const char *state)
{
    constexpr long Add = 1;
    constexpr long FromApplication = 1;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = Add;
    event.xclient.data.l[1] = long(XInternAtom(display, state, False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = FromApplication;
    // Sent to the root window with substructure masks so that a window manager redirecting the
    // root's substructure receives it.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}
