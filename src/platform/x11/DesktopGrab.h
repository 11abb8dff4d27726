#pragma once
// The desktop's size and a copy of what it shows, through MIT-SHM where the server
// shares memory with us and plain GetImage otherwise.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "../Platform.h"
#include "XcbSession.h"

namespace kivo::x11 {

class DesktopGrab : XcbService {
public:
    explicit DesktopGrab(XcbSession& session) : XcbService(session) {}
    ~DesktopGrab();

    DesktopGrab(const DesktopGrab&) = delete;
    DesktopGrab& operator=(const DesktopGrab&) = delete;

    ScreenSize desktopSize();
    // `area` at the target's size; false when it reaches past the desktop.
    bool grabDesktopArea(const PixelTarget& target, const ScreenRect& area);
    LentPixels lendDesktopPixels(ScreenSize size);
    int repaintSettleMilliseconds();

private:
    struct ShmSegment {
        std::uint32_t seg = 0;
        std::uint8_t* addr = nullptr;
        std::size_t size = 0;
        bool lent = false;  // a picture reads these pixels: they are its, not a staging buffer
    };

    bool pixelFormatSupported();
    bool shmUsable();
    bool grabWithShm(const PixelTarget& target, const ScreenRect& area);
    bool grabWithGetImage(const PixelTarget& target, const ScreenRect& area);
    // An unlent segment of `bytes`, made when there is none; -1 when none can be made.
    int idleSegment(std::size_t bytes);
    void releaseSegment(std::size_t index);
    void giveBack(const std::uint8_t* addr);

    int formatChecked_ = -1;  // -1 unknown, 0 unsupported, 1 supported

    // shmAvailable_ drops to 0 for good once the server refuses MIT-SHM (e.g. a remote
    // display), so later grabs go straight to GetImage.
    int shmAvailable_ = -1;  // -1 unknown, 0 no, 1 yes
    std::vector<ShmSegment> segments_;
    // Lent pixels given back after this object is gone find it expired and do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kivo::x11
