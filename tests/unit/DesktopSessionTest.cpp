/*
 * Checks how desktopSessionOf tells the kind of desktop session from environment variables. Each
 * case holds its own small environment and passes it in through a lookup function, so the
 * variables of the process running the tests play no part.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/wayland/WaylandSession.h"

using namespace kivo::wayland;

TEST(DesktopSession, TheEnvironmentTellsHowTheWindowsAndThePictureGo) {
    // The display variables come first: DISPLAY with WAYLAND_DISPLAY means XWayland, and either
    // alone means its own kind. XDG_SESSION_TYPE settles it only where both are absent.
    const struct {
        std::map<std::string, std::string> environment;
        DesktopSession session;
    } cases[] = {
        {{{"DISPLAY", ":0"}}, DesktopSession::X11},
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, DesktopSession::X11},
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, DesktopSession::XWayland},
        // GNOME starts XWayland on demand: DISPLAY is set before it runs.
        {{{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         DesktopSession::XWayland},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, DesktopSession::WaylandOnly},
        {{{"XDG_SESSION_TYPE", "wayland"}}, DesktopSession::WaylandOnly},
        {{{"XDG_SESSION_TYPE", "tty"}}, DesktopSession::None},
        {{}, DesktopSession::None},
    };
    for (const auto& c : cases) {
        const DesktopSession found = desktopSessionOf([&](const char* name) {
            const auto value = c.environment.find(name);
            // An unset variable reads as an empty string.
            return value == c.environment.end() ? std::string() : value->second;
        });
        std::string described;
        for (const auto& [name, value] : c.environment) described += name + "=" + value + " ";
        EXPECT_EQ(found, c.session) << described;
    }
}
