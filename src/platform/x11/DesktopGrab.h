#pragma once
// The desktop's size and a copy of what it shows, through MIT-SHM where the server
// shares memory with us and plain GetImage otherwise.

#include <cstddef>
#include <cstdint>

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
    bool grabDesktop(const PixelTarget& target);
    int repaintSettleMilliseconds();

private:
    bool pixelFormatSupported();
    bool grabWithShm(const PixelTarget& target);
    bool grabWithGetImage(const PixelTarget& target);
    bool ensureShmSegment(std::size_t bytes);
    void releaseShmSegment();

    int formatChecked_ = -1;  // -1 unknown, 0 unsupported, 1 supported

    // shmAvailable_ drops to 0 for good once the server refuses MIT-SHM (e.g. a remote
    // display), so later grabs go straight to GetImage.
    int shmAvailable_ = -1;  // -1 unknown, 0 no, 1 yes
    std::uint32_t shmSeg_ = 0;
    std::uint8_t* shmAddr_ = nullptr;
    std::size_t shmSize_ = 0;
};

}  // namespace kivo::x11
