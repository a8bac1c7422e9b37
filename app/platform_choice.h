// Which of Qt's window-system plugins the program runs on, chosen from the session before the
// application object exists. X11 comes first wherever a display exists (XWayland included):
// only there does the window keep its place and its close-box-only frame. A session with no
// display at all ends the program with a message in Portuguese instead of Qt's abort.
#pragma once

#include <string>

// The variables of the session that the choice depends on; empty when unset.
struct SessionDisplays
{
    std::string qtPlatform; // QT_QPA_PLATFORM, the user's own choice
    std::string x11Display; // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY

    static SessionDisplays fromEnvironment();
};

enum class PlatformDecision {
    UsersOwn, // QT_QPA_PLATFORM was set: left as it is
    Chosen, // platform names the plugins to try, in order
    NoDisplay, // nothing to show the window on
};

struct PlatformChoice
{
    PlatformDecision decision;
    std::string platform;

    friend bool operator==(const PlatformChoice &, const PlatformChoice &) = default;
};

PlatformChoice ChoosePlatform(const SessionDisplays &session);

// What the program says on stderr when it has nothing to show its window on.
extern const char NoDisplayMessage[];

// Chooses for this process's session and sets QT_QPA_PLATFORM accordingly; with no display it
// writes NoDisplayMessage to stderr and returns false, and the program should end with code 1.
bool UsePlatformOfSession();
