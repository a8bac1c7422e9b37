#include "fixed_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

constexpr Qt::WindowStates StatesNotAllowed = Qt::WindowMaximized | Qt::WindowFullScreen;

// The Motif hints' fields in the property's order, and the bits this class uses.
enum MotifField { Flags, Functions, Decorations, InputMode, Status, FieldCount };
constexpr std::uint32_t MotifHasFunctions = 1U << 0;
constexpr std::uint32_t MotifFunctionMove = 1U << 2;
constexpr std::uint32_t MotifFunctionClose = 1U << 5;
constexpr std::uint32_t MotifHasDecorations = 1U << 1;
constexpr std::uint32_t MotifDecorAllBut = 1U << 0;
constexpr std::uint32_t MotifDecorBorder = 1U << 1;
constexpr std::uint32_t MotifDecorResizeHandles = 1U << 2;
constexpr std::uint32_t MotifDecorTitle = 1U << 3;
constexpr std::uint32_t MotifDecorMenu = 1U << 4;
constexpr std::uint32_t MotifDecorMinimise = 1U << 5;
constexpr std::uint32_t MotifDecorMaximise = 1U << 6;
constexpr std::uint32_t MotifEveryDecoration = MotifDecorBorder | MotifDecorResizeHandles
                                               | MotifDecorTitle | MotifDecorMenu
                                               | MotifDecorMinimise | MotifDecorMaximise;
constexpr std::uint32_t MotifSizingDecorations =
    MotifDecorResizeHandles | MotifDecorMinimise | MotifDecorMaximise;

// The functions and decorations of a fixed frame, from those that Qt set.
void FixFrame(std::array<std::uint32_t, FieldCount> &hints)
{
    hints[Functions] = MotifFunctionMove | MotifFunctionClose;
    if (!(hints[Flags] & MotifHasDecorations))
        hints[Decorations] = MotifDecorBorder | MotifDecorTitle | MotifDecorMenu;
    else if (hints[Decorations] & MotifDecorAllBut)
        hints[Decorations] = ~hints[Decorations] & MotifEveryDecoration;
    // Window managers such as icewm offer Size for a frame with resize handles, whatever the
    // functions say.
    hints[Decorations] &= ~MotifSizingDecorations;
    hints[Flags] |= MotifHasFunctions | MotifHasDecorations;
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, std::uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

FixedFrame::FixedFrame(QWidget &window) : QObject(&window), m_window(window)
{
    window.installEventFilter(this);
    if (window.testAttribute(Qt::WA_WState_Created))
        setMotifFunctions();
}

bool FixedFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WinIdChange:
            // A top-level window gets its Show event after its native window is made and
            // before it is mapped, so the window manager reads these hints when it manages it.
            setMotifFunctions();
            break;
        case QEvent::WindowStateChange:
            if (m_window.windowState() & StatesNotAllowed)
                // Asking back from within the window manager's own change would race it.
                QTimer::singleShot(0, this, &FixedFrame::returnToNormalState);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FixedFrame::returnToNormalState()
{
    m_window.setWindowState(m_window.windowState() & ~StatesNotAllowed);
}

void FixedFrame::setMotifFunctions()
{
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !m_window.testAttribute(Qt::WA_WState_Created))
        return;
    xcb_connection_t *connection = x11->connection();
    const auto window = xcb_window_t(m_window.winId());
    const xcb_atom_t hintsAtom = Atom(connection, "_MOTIF_WM_HINTS");
    if (hintsAtom == XCB_ATOM_NONE)
        return;

    // Qt's title, border and window menu stay as Qt set them.
    std::array<std::uint32_t, FieldCount> hints{};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, hintsAtom, hintsAtom, 0, FieldCount);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const int length = xcb_get_property_value_length(reply);
        if (reply->format == 32 && length == int(sizeof hints))
            std::memcpy(hints.data(), xcb_get_property_value(reply), sizeof hints);
        free(reply);
    }
    const auto qtHints = hints;
    FixFrame(hints);
    if (hints == qtHints)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, hintsAtom, hintsAtom, 32,
                        FieldCount, hints.data());
    xcb_flush(connection);
}
