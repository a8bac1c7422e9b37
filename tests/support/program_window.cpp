/*
 * Drives the program's window through the XServer's xdotool runs and reads its pixels back, with
 * all positions in window coordinates. close() hands over to the ChildProcess to wait for the
 * exit.
 */
#include "program_window.h"

#include <thread>

namespace {

// The key list's field, the players' Play buttons and the first grid's note row, in the
// window's client area.
constexpr int FieldX = 190;
constexpr int FieldY = 26;
constexpr int PlayerX = 86;
constexpr int PlayerTops[] = {72, 200, 328};
constexpr int PlayerSize = 29;
constexpr int NoteRowX = 300;
constexpr int NoteRowY = 143;
// How long a hand's pointer rests on a button before it clicks, at the least.
constexpr int PointerRest = 100;

} // namespace

bool ProgramWindow::clickAt(int x, int y) const
{
    return m_server.xdotool({"mousemove", "--window", std::to_string(m_window), std::to_string(x),
                             std::to_string(y), "click", "1"});
}

bool ProgramWindow::nextKey() const
{
    // The click focuses the field first, so Down reaches the key list.
    return clickAt(FieldX, FieldY) && m_server.xdotool({"key", "Down"});
}

std::optional<ProgramWindow::Clock::time_point> ProgramWindow::pressPlay(int player) const
{
    // 15 pixels down a 29-pixel button lands near its middle.
    if (!m_server.xdotool({"mousemove", "--window", std::to_string(m_window),
                           std::to_string(PlayerX), std::to_string(PlayerTops[player] + 15)}))
        return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(PointerRest));
    // Timed after the rest and just before the click is sent, so the moment excludes the pointer's
    // travel.
    const Clock::time_point clicked = Clock::now();
    if (!m_server.xdotool({"click", "1"}))
        return std::nullopt;
    return clicked;
}

bool ProgramWindow::clickFirstGrid() const
{
    return clickAt(NoteRowX, NoteRowY);
}

bool ProgramWindow::playEnabled(int player) const
{
    // For player 0 this scans the 29 by 29 square from x 72, y 72; any clearly green pixel counts
    // as enabled.
    for (const XServer::Colour &colour :
         m_server.pixels(m_window, PlayerX - 14, PlayerTops[player], PlayerSize, PlayerSize)) {
        if (colour.green > 120 && colour.red < 60 && colour.blue < 60)
            return true;
    }
    return false;
}

bool ProgramWindow::playersShow(std::initializer_list<bool> enabled) const
{
    int player = 0;
    // Stops at the first mismatch; players beyond the list's length are not checked.
    for (bool wanted : enabled) {
        if (playEnabled(player++) != wanted)
            return false;
    }
    return true;
}

std::vector<XServer::Colour> ProgramWindow::firstGrid() const
{
    return m_server.pixels(m_window, 8, 104, 965, 53);
}

std::vector<Window> ProgramWindow::messageBoxes() const
{
    return m_server.mappedWindows(ApplicationTitle);
}

std::optional<int> ProgramWindow::close(Clock::duration patience) const
{
    m_server.sendDeleteWindow(m_window);
    return m_program.waitFor(patience);
}

bool WaitFor(const std::function<bool()> &condition, ChildProcess::Clock::duration limit)
{
    const auto deadline = ChildProcess::Clock::now() + limit;
    // The condition is checked before the deadline, so it gets one look even with a zero limit.
    while (!condition()) {
        if (ChildProcess::Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
