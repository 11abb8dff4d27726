#pragma once
// Our windows' standing on the desktop: off the taskbar, and brought to the foreground.

#include "../Platform.h"
#include "XcbSession.h"

namespace kivo::x11 {

class WindowState : XcbService {
public:
    explicit WindowState(XcbSession& session) : XcbService(session) {}

    void keepOffTaskbar(WindowId window);
    void keepAbove(WindowId window, WindowId owner);
    void setAboveOthers(WindowId window, bool above);
    bool forceForeground(WindowId window);
    WindowId foregroundWindow();

private:
    bool isForeground(xcb_window_t window, bool windowManager);
    bool isAncestorOrSelf(xcb_window_t ancestor, xcb_window_t window);
};

}  // namespace kivo::x11
