/*
 * Sorts the desktop session into four cases from three environment variables: either Wayland sign
 * is enough, then DISPLAY splits both outcomes.
 */
#include "WaylandSession.h"

#include <cstdlib>

namespace kivo::wayland {

DesktopSession desktopSessionOf(const std::function<std::string(const char*)>& variable) {
    const bool wayland = !variable("WAYLAND_DISPLAY").empty() || variable("XDG_SESSION_TYPE") == "wayland";
    const bool x = !variable("DISPLAY").empty();
    if (wayland) return x ? DesktopSession::XWayland : DesktopSession::WaylandOnly;
    return x ? DesktopSession::X11 : DesktopSession::None;
}

DesktopSession currentDesktopSession() {
    return desktopSessionOf([](const char* name) {
        const char* value = std::getenv(name);
        // A std::string must not be built from a null pointer, so an unset variable reads as
        // empty.
        return std::string(value ? value : "");
    });
}

}  // namespace kivo::wayland
