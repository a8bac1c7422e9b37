// The real program's window under the test's X server, as a user meets it: real clicks and
// keys through xdotool, and what the window shows read back from its pixels.
#pragma once

#include "child_process.h"
#include "x_server.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class ProgramWindow
{
public:
    using Clock = ChildProcess::Clock;
    static constexpr const char *Caption = "Quarvelo - Versão 1.0";
    // The program sets no title: the application's title is its file's name, "quarvelo".
    static constexpr const char *ApplicationTitle = "quarvelo";

    ProgramWindow(const XServer &server, ChildProcess &program, Window window)
        : m_server(server), m_program(program), m_window(window)
    { }

    Window window() const { return m_window; }

    // A real click in the key list's field, then the arrow key: the next entry is picked.
    bool nextKey() const;
    // A real click on a player's Play button, as a hand makes it: the pointer comes to rest on
    // the button, then clicks; returns when the click was sent, none if xdotool failed.
    std::optional<Clock::time_point> pressPlay(int player) const;
    // A real click on a white cell of the first grid.
    bool clickFirstGrid() const;

    // A coloured glyph: the player holds a recording and is not playing it.
    bool playEnabled(int player) const;
    bool playersShow(std::initializer_list<bool> enabled) const;
    // The first grid's pixels, header and note row.
    std::vector<XServer::Colour> firstGrid() const;

    // The message box captioned with the application's title, while it is shown.
    std::vector<Window> messageBoxes() const;
    // Closes the window as its close box does; the program's exit status once it has ended,
    // waiting at most that long.
    std::optional<int> close(Clock::duration patience) const;

private:
    bool clickAt(int x, int y) const;

    const XServer &m_server;
    ChildProcess &m_program;
    Window m_window;
};

// Waits for the condition, checking it every few milliseconds; false if it did not come true.
bool WaitFor(const std::function<bool()> &condition,
             ChildProcess::Clock::duration limit = std::chrono::seconds(30));
