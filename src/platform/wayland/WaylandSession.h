#pragma once
// What kind of desktop the program was started on, told from the environment alone, before
// the toolkit picks how to show its windows.

#include <functional>
#include <string>

namespace kivo::wayland {

enum class DesktopSession {
    X11,           // an X server of its own: everything through X
    XWayland,      // a Wayland compositor with an X server beside it: the windows go through X,
                   // the desktop's picture through the compositor
    WaylandOnly,   // a Wayland compositor and no X server to place our windows
    None,          // no desktop at all
};

// `variable` reads the environment (a test passes its own).
DesktopSession desktopSessionOf(const std::function<std::string(const char*)>& variable);
DesktopSession currentDesktopSession();

}  // namespace kivo::wayland
