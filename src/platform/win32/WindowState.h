#pragma once
// Our windows' standing on the desktop: off the taskbar, and brought to the foreground.

#include "WinApi.h"

namespace kivo::win32 {

class WindowState {
public:
    void keepOffTaskbar(WindowId window);
    void keepAbove(WindowId window, WindowId owner);
    void keepOnTop(WindowId window);
    void setAboveOthers(WindowId window, bool above);
    bool forceForeground(WindowId window);
    WindowId foregroundWindow();
};

}  // namespace kivo::win32
