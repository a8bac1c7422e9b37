/*
 * Reads the three session variables, turns them into a choice of plugin and acts on it. A
 * QT_QPA_PLATFORM set by the user is left alone, and a chosen plugin list is written into the
 * environment before the application object is built. With no display at all, it writes the
 * Portuguese message and returns false.
 */
#include "platform_choice.h"

#include <cstdio>
#include <cstdlib>

const char NoDisplayMessage[] =
    "Quarvelo: não há tela gráfica onde abrir a janela. O programa precisa de uma sessão "
    "X11 ou Wayland (as variáveis DISPLAY e WAYLAND_DISPLAY não estão definidas).\n";

namespace {

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    // An unset variable and an empty one both read as an empty string, so DISPLAY= with nothing
    // after it counts as no display.
    return value ? std::string(value) : std::string();
}

} // namespace

SessionDisplays SessionDisplays::fromEnvironment()
{
    return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY")};
}

PlatformChoice ChoosePlatform(const SessionDisplays &session)
{
    // Any non-empty QT_QPA_PLATFORM wins, even one that names a plugin that cannot start here.
    if (!session.qtPlatform.empty())
        return {PlatformDecision::UsersOwn, session.qtPlatform};
    const bool x11 = !session.x11Display.empty();
    const bool wayland = !session.waylandDisplay.empty();
    // Qt tries the plugins of a ';' list in turn, so a dead X server still leaves Wayland.
    if (x11 && wayland)
        return {PlatformDecision::Chosen, "xcb;wayland"};
    if (x11)
        return {PlatformDecision::Chosen, "xcb"};
    // For example, WAYLAND_DISPLAY=wayland-0 alone gives Chosen with "wayland", and no variable at
    // all gives NoDisplay with an empty platform.
    if (wayland)
        return {PlatformDecision::Chosen, "wayland"};
    return {PlatformDecision::NoDisplay, {}};
}

bool UsePlatformOfSession()
{
    const PlatformChoice choice = ChoosePlatform(SessionDisplays::fromEnvironment());
    switch (choice.decision) {
    case PlatformDecision::UsersOwn:
        return true;
    case PlatformDecision::Chosen:
        setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
        return true;
    case PlatformDecision::NoDisplay:
        break;
    }
    std::fputs(NoDisplayMessage, stderr);
    return false;
}
