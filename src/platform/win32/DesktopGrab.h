#pragma once
// The desktop's physical size and a copy of an area of it, halftone-stretched from the
// physical resolution into the caller's pixels.

#include <cstdint>
#include <map>
#include <memory>

#include "WinApi.h"

namespace kivo::win32 {

class DesktopGrab {
public:
    ScreenSize desktopSize();
    // `area` in device pixels, stretched to the target's size when that differs.
    bool grabDesktopArea(const PixelTarget& target, const ScreenRect& area);
    // The pixels of a DIB section, which the grab then stretches into directly.
    LentPixels lendDesktopPixels(ScreenSize size);
    int repaintSettleMilliseconds();

private:
    struct LentBitmap {
        HBITMAP bitmap = nullptr;
        int width = 0;
        int height = 0;
    };
    using LentBitmaps = std::map<const std::uint8_t*, LentBitmap>;

    // Shared with the give-back calls, which may come after we are gone.
    std::shared_ptr<LentBitmaps> lent_ = std::make_shared<LentBitmaps>();
};

}  // namespace kivo::win32
