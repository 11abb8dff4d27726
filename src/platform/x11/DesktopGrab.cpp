#include "DesktopGrab.h"

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace kivo::x11 {

namespace {

constexpr std::size_t kMaxBandBytes = 16u << 20;  // keeps each GetImage reply moderate
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr int kRepaintSettleMilliseconds = 120;

// The server delivers LSB-first 0x??RRGGBB; the target wants native-order 0xFFRRGGBB.
void copyRows(const std::uint8_t* src, std::size_t srcStride, const PixelTarget& target, int firstRow, int rows) {
    const int width = target.width;
    for (int y = 0; y < rows; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + srcStride * std::size_t(y));
        auto* d = reinterpret_cast<std::uint32_t*>(target.bits +
                                                   std::size_t(target.bytesPerLine) * std::size_t(firstRow + y));
        if constexpr (std::endian::native == std::endian::little) {
            for (int x = 0; x < width; ++x) {
                d[x] = s[x] | kOpaque;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = s[x];
                d[x] = ((v & 0xFFu) << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24) | kOpaque;
            }
        }
    }
}

}  // namespace

DesktopGrab::~DesktopGrab() {
    // Lent segments stay attached: a picture may still read them until the process ends.
    for (std::size_t i = segments_.size(); i-- > 0;) {
        if (!segments_[i].lent) {
            releaseSegment(i);
        }
    }
}

ScreenSize DesktopGrab::desktopSize() {
    if (!usable() || root_ == 0) {
        return {};
    }
    // Ask the server rather than the setup block, which goes stale after RandR changes.
    xcb_generic_error_t* error = nullptr;
    auto geometry =
        takeReply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), &error), &error);
    if (!geometry) {
        return {};
    }
    return {geometry->width, geometry->height};
}

bool DesktopGrab::pixelFormatSupported() {
    if (formatChecked_ >= 0) {
        return formatChecked_ == 1;
    }
    formatChecked_ = 0;
    if (!usable() || root_ == 0 || (rootDepth_ != 24 && rootDepth_ != 32)) {
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    bool bppOk = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == rootDepth_) {
            // With 4-byte pixels any pad up to 32 bits leaves rows at width * 4 bytes.
            bppOk = it.data->bits_per_pixel == 32 && it.data->scanline_pad <= 32;
        }
    }
    if (!bppOk) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (; screens.rem > 0; xcb_screen_next(&screens)) {
        if (screens.data->root != root_) {
            continue;
        }
        for (auto d = xcb_screen_allowed_depths_iterator(screens.data); d.rem > 0; xcb_depth_next(&d)) {
            if (d.data->depth != rootDepth_) {
                continue;
            }
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                const xcb_visualtype_t* visual = v.data;
                if (visual->visual_id == rootVisual_) {
                    const bool ok = visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xFF0000u &&
                                    visual->green_mask == 0xFF00u && visual->blue_mask == 0xFFu;
                    formatChecked_ = ok ? 1 : 0;
                    return ok;
                }
            }
        }
    }
    return false;
}

bool DesktopGrab::grabDesktopArea(const PixelTarget& target, const ScreenRect& area) {
    if (!usable() || root_ == 0 || target.bits == nullptr || target.width <= 0 || target.height <= 0 ||
        target.bytesPerLine < target.width * 4 || target.width != area.width || target.height != area.height ||
        !pixelFormatSupported()) {
        return false;
    }
    // The root is the whole desktop, every monitor on it. Asking the server also catches a
    // resolution change since the caller chose the area.
    const ScreenSize size = desktopSize();
    if (area.x < 0 || area.y < 0 || area.x + area.width > size.width || area.y + area.height > size.height) {
        return false;
    }
    if (shmAvailable_ != 0 && grabWithShm(target, area)) {
        return true;
    }
    return grabWithGetImage(target, area);
}

bool DesktopGrab::shmUsable() {
    if (shmAvailable_ < 0) {
        shmAvailable_ = 0;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_shm_id);
        if (extension == nullptr || !extension->present) {
            return false;
        }
        xcb_generic_error_t* error = nullptr;
        auto version =
            takeReply(xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), &error), &error);
        if (!version) {
            return false;
        }
        shmAvailable_ = 1;
    }
    return shmAvailable_ == 1;
}

int DesktopGrab::idleSegment(std::size_t bytes) {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (!segments_[i].lent && segments_[i].size == bytes) {
            return int(i);
        }
    }
    // A size nobody reads any more (the screen changed) is of no further use.
    for (std::size_t i = segments_.size(); i-- > 0;) {
        if (!segments_[i].lent) {
            releaseSegment(i);
        }
    }
    if (!shmUsable()) {
        return -1;
    }
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return -1;  // e.g. over the system limit; GetImage still works
    }
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return -1;
    }
#ifdef MADV_POPULATE_WRITE
    // One call instead of a page fault per 4 KiB on the first grab; failure (older
    // kernels) only costs that time back.
    madvise(addr, bytes, MADV_POPULATE_WRITE);
#endif
    const xcb_shm_seg_t seg = xcb_generate_id(connection_);
    const bool attached = requestOk(connection_, xcb_shm_attach_checked(connection_, seg, id, 0));
    // Both sides are attached (or the server refused); removal now means the kernel
    // frees the segment once the last user detaches, even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(addr);
        shmAvailable_ = 0;  // the server cannot reach our memory, e.g. a remote display
        return -1;
    }
    segments_.push_back({seg, static_cast<std::uint8_t*>(addr), bytes, false});
    return int(segments_.size() - 1);
}

void DesktopGrab::releaseSegment(std::size_t index) {
    const ShmSegment s = segments_[index];
    segments_.erase(segments_.begin() + std::ptrdiff_t(index));
    if (usable()) {
        requestOk(connection_, xcb_shm_detach_checked(connection_, s.seg));
    }
    shmdt(s.addr);
}

LentPixels DesktopGrab::lendDesktopPixels(ScreenSize size) {
    if (!usable() || root_ == 0 || size.width <= 0 || size.height <= 0 || !pixelFormatSupported()) {
        return {};
    }
    const std::size_t stride = std::size_t(size.width) * 4;
    const int index = idleSegment(stride * std::size_t(size.height));
    if (index < 0) {
        return {};
    }
    ShmSegment& s = segments_[std::size_t(index)];
    s.lent = true;
    std::uint8_t* addr = s.addr;
    const std::weak_ptr<int> alive = alive_;
    return {{addr, size.width, size.height, int(stride)}, [this, alive, addr] {
                if (alive.lock()) {
                    giveBack(addr);
                }
            }};
}

void DesktopGrab::giveBack(const std::uint8_t* addr) {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].addr == addr) {
            segments_[i].lent = false;
            // One spare is enough: the next snapshot lands in it.
            if (segments_.size() > 1) {
                releaseSegment(i);
            }
            return;
        }
    }
}

bool DesktopGrab::grabWithShm(const PixelTarget& target, const ScreenRect& area) {
    const std::size_t stride = std::size_t(target.width) * 4;
    const std::size_t bytes = stride * std::size_t(target.height);
    // Pixels we lent land where they are read; anything else goes through a staging segment.
    int index = -1;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (segments_[i].lent && segments_[i].addr == target.bits && segments_[i].size == bytes &&
            std::size_t(target.bytesPerLine) == stride) {
            index = int(i);
        }
    }
    if (index < 0) {
        index = idleSegment(bytes);
    }
    if (index < 0) {
        return false;
    }
    const ShmSegment& s = segments_[std::size_t(index)];
    xcb_generic_error_t* error = nullptr;
    auto reply =
        takeReply(xcb_shm_get_image_reply(
                      connection_,
                      xcb_shm_get_image(connection_, root_, std::int16_t(area.x), std::int16_t(area.y),
                                        std::uint16_t(target.width),
                                        std::uint16_t(target.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, s.seg, 0),
                      &error),
                  &error);
    if (!reply || reply->depth != rootDepth_ || reply->size < bytes) {
        return false;
    }
    // Lent pixels keep the alpha byte the server left (see lendDesktopPixels): setting it here
    // would be one more pass over the whole screen before the board can show.
    if (s.addr != target.bits || std::endian::native != std::endian::little) {
        copyRows(s.addr, stride, target, 0, target.height);  // in place on a big-endian host
    }
    return true;
}

bool DesktopGrab::grabWithGetImage(const PixelTarget& target, const ScreenRect& area) {
    const std::size_t stride = std::size_t(target.width) * 4;
    const int bandRows = int(std::clamp<std::size_t>(kMaxBandBytes / stride, 1, std::size_t(target.height)));

    // Pipeline every band, and only touch the target once all of them arrived.
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int y = 0; y < target.height; y += bandRows) {
        const int rows = std::min(bandRows, target.height - y);
        cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(area.x),
                                        std::int16_t(area.y + y),
                                        std::uint16_t(target.width), std::uint16_t(rows), ~0u));
    }
    std::vector<Reply<xcb_get_image_reply_t>> bands;
    bands.reserve(cookies.size());
    bool ok = true;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        auto reply = takeReply(xcb_get_image_reply(connection_, cookies[i], &error), &error);
        const int rows = std::min(bandRows, target.height - int(i) * bandRows);
        if (!reply || reply->depth != rootDepth_ ||
            std::size_t(xcb_get_image_data_length(reply.get())) < stride * std::size_t(rows)) {
            ok = false;  // keep draining so no reply is left behind
        }
        bands.push_back(std::move(reply));
    }
    if (!ok) {
        return false;
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const int firstRow = int(i) * bandRows;
        copyRows(xcb_get_image_data(bands[i].get()), stride, target, firstRow,
                 std::min(bandRows, target.height - firstRow));
    }
    return true;
}

int DesktopGrab::repaintSettleMilliseconds() { return usable() ? kRepaintSettleMilliseconds : 0; }

}  // namespace kivo::x11
