#include "DesktopGrab.h"

#include <algorithm>
#include <cstddef>

namespace kivo::win32 {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// The desktop's resolution in device pixels, also when the system scales this program.
ScreenSize physicalSize(HDC screen) {
    return {GetDeviceCaps(screen, DESKTOPHORZRES), GetDeviceCaps(screen, DESKTOPVERTRES)};
}

// A top-down 32-bit DIB section; its pixels in `bits`.
HBITMAP makeDib(HDC screen, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows, like the caller's pixels
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(screen, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// True when `area` lies on the desktop: within the monitors' bounding box, or within the
// primary's physical resolution, which a program the system scales sees as larger.
bool onDesktop(HDC screen, const ScreenRect& area) {
    const ScreenSize primary = physicalSize(screen);
    const int left = std::min(0, GetSystemMetrics(SM_XVIRTUALSCREEN));
    const int top = std::min(0, GetSystemMetrics(SM_YVIRTUALSCREEN));
    const int right = std::max(primary.width, GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN));
    const int bottom =
        std::max(primary.height, GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    return area.width > 0 && area.height > 0 && area.x >= left && area.y >= top && area.x + area.width <= right &&
           area.y + area.height <= bottom;
}

// Halftone stretch of `area` of the desktop, in device pixels, into the bitmap. The desktop's
// device context reaches every monitor, the primary's top-left corner at (0, 0).
bool stretchDesktop(HDC screen, HBITMAP bitmap, int width, int height, const ScreenRect& area) {
    const HDC memory = CreateCompatibleDC(screen);
    if (memory == nullptr) {
        return false;
    }
    const HGDIOBJ old = SelectObject(memory, bitmap);
    SetStretchBltMode(memory, HALFTONE);
    SetBrushOrgEx(memory, 0, 0, nullptr);  // halftone needs it after the mode is set
    const bool ok =
        StretchBlt(memory, 0, 0, width, height, screen, area.x, area.y, area.width, area.height, SRCCOPY) != FALSE;
    GdiFlush();
    SelectObject(memory, old);
    DeleteDC(memory);
    return ok;
}

// A 32-bit DIB row is blue, green, red, unused: 0x??RRGGBB read as one number. The unused
// byte becomes opaque alpha; `src` may be the target's own pixels.
void copyOpaque(const std::uint8_t* src, std::size_t stride, const PixelTarget& target) {
    for (int y = 0; y < target.height; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + stride * std::size_t(y));
        auto* d = reinterpret_cast<std::uint32_t*>(target.bits + std::size_t(target.bytesPerLine) * std::size_t(y));
        for (int x = 0; x < target.width; ++x) {
            d[x] = s[x] | kOpaque;
        }
    }
}

}  // namespace

ScreenSize DesktopGrab::desktopSize() {
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return {};
    }
    const ScreenSize size = physicalSize(screen);
    ReleaseDC(nullptr, screen);
    return size;
}

bool DesktopGrab::grabDesktopArea(const PixelTarget& target, const ScreenRect& area) {
    if (target.bits == nullptr || target.width <= 0 || target.height <= 0 || target.bytesPerLine < target.width * 4) {
        return false;
    }
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return false;
    }
    if (!onDesktop(screen, area)) {
        ReleaseDC(nullptr, screen);
        return false;
    }
    // Lent pixels are a DIB section already: the stretch lands in them. Anything else gets
    // a DIB of its own, copied out afterwards.
    const auto lent = lent_->find(target.bits);
    const bool inPlace = lent != lent_->end() && lent->second.width == target.width &&
                         lent->second.height == target.height && target.bytesPerLine == target.width * 4;
    void* bits = nullptr;
    const HBITMAP bitmap = inPlace ? lent->second.bitmap : makeDib(screen, target.width, target.height, &bits);
    const bool ok = bitmap != nullptr && stretchDesktop(screen, bitmap, target.width, target.height, area);
    ReleaseDC(nullptr, screen);
    if (ok) {
        const auto* src = inPlace ? target.bits : static_cast<const std::uint8_t*>(bits);
        copyOpaque(src, std::size_t(target.width) * 4, target);
    }
    if (!inPlace && bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    return ok;
}

LentPixels DesktopGrab::lendDesktopPixels(ScreenSize size) {
    if (size.width <= 0 || size.height <= 0) {
        return {};
    }
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return {};
    }
    void* bits = nullptr;
    const HBITMAP bitmap = makeDib(screen, size.width, size.height, &bits);
    ReleaseDC(nullptr, screen);
    if (bitmap == nullptr) {
        return {};
    }
    auto* pixels = static_cast<std::uint8_t*>(bits);
    (*lent_)[pixels] = {bitmap, size.width, size.height};
    return {{pixels, size.width, size.height, size.width * 4}, [lent = lent_, pixels] {
                const auto found = lent->find(pixels);
                if (found != lent->end()) {
                    DeleteObject(found->second.bitmap);
                    lent->erase(found);
                }
            }};
}

int DesktopGrab::repaintSettleMilliseconds() {
    // The desktop composer keeps every window's picture: nothing needs repainting first.
    return 0;
}

}  // namespace kivo::win32
