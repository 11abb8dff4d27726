#pragma once
// The desktop's physical size and a copy of what it shows, halftone-stretched from the
// physical resolution into the caller's pixels.

#include "WinApi.h"

namespace kivo::win32 {

class DesktopGrab {
public:
    ScreenSize desktopSize();
    bool grabDesktop(const PixelTarget& target);
    int repaintSettleMilliseconds();
};

}  // namespace kivo::win32
