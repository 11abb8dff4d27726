#pragma once
// The desktop's picture on a Wayland desktop, read through the compositor on a connection of
// our own: an X server beside the compositor (XWayland) sees only X windows and returns
// black for the rest. Outputs are placed in the desktop's logical coordinates, the ones
// XWayland's screen has, and a scaled output's pixels are fitted to its logical size.

#include <memory>
#include <vector>

#include "../DesktopPictureSource.h"

struct wl_display;

namespace kivo::wayland {

class DesktopPicture final : public DesktopPictureSource {
public:
    // Connects to the compositor that $WAYLAND_DISPLAY names.
    DesktopPicture();
    ~DesktopPicture() override;

    DesktopPicture(const DesktopPicture&) = delete;
    DesktopPicture& operator=(const DesktopPicture&) = delete;

    // True when the compositor lets us read its outputs (wlroots' screencopy).
    bool usable() const;

    // `area`, in logical coordinates, into `target` of the area's size; parts of the area
    // that no output shows stay black. False when an output could not be read.
    bool grabArea(const PixelTarget& target, const ScreenRect& area, ScreenSize desktop) override;

    struct Globals;

private:
    wl_display* display_ = nullptr;
    std::unique_ptr<Globals> globals_;
};

}  // namespace kivo::wayland
