#pragma once
// Where the desktop's picture comes from when the X server cannot see it all (XWayland beside
// a Wayland compositor): a way in that the compositor offers.

#include "platform/Platform.h"

namespace kivo {

class DesktopPictureSource {
public:
    virtual ~DesktopPictureSource() = default;
    // `area` of a desktop of `desktop` size, in the X server's (the desktop's logical)
    // coordinates, into `target` of the area's size. False when the compositor gave no picture.
    virtual bool grabArea(const PixelTarget& target, const ScreenRect& area, ScreenSize desktop) = 0;
};

}  // namespace kivo
