#include "DesktopGrab.h"

#include <cstddef>

namespace kivo::win32 {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// The desktop's resolution in device pixels, also when the system scales this program.
ScreenSize physicalSize(HDC screen) {
    return {GetDeviceCaps(screen, DESKTOPHORZRES), GetDeviceCaps(screen, DESKTOPVERTRES)};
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

bool DesktopGrab::grabDesktop(const PixelTarget& target) {
    if (target.bits == nullptr || target.width <= 0 || target.height <= 0 ||
        target.bytesPerLine < target.width * 4) {
        return false;
    }
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return false;
    }
    const ScreenSize source = physicalSize(screen);
    bool ok = false;
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = target.width;
    info.bmiHeader.biHeight = -target.height;  // top-down rows, like the target
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap =
        memory != nullptr ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                          : nullptr;
    if (bitmap != nullptr && source.width > 0 && source.height > 0) {
        const HGDIOBJ old = SelectObject(memory, bitmap);
        SetStretchBltMode(memory, HALFTONE);
        SetBrushOrgEx(memory, 0, 0, nullptr);  // halftone needs it after the mode is set
        ok = StretchBlt(memory, 0, 0, target.width, target.height, screen, 0, 0, source.width,
                        source.height, SRCCOPY) != FALSE;
        GdiFlush();
        SelectObject(memory, old);
    }
    if (ok) {
        // A 32-bit DIB row is blue, green, red, unused: 0x??RRGGBB read as one number.
        const auto* src = static_cast<const std::uint8_t*>(bits);
        const std::size_t stride = std::size_t(target.width) * 4;
        for (int y = 0; y < target.height; ++y) {
            const auto* s = reinterpret_cast<const std::uint32_t*>(src + stride * std::size_t(y));
            auto* d = reinterpret_cast<std::uint32_t*>(
                target.bits + std::size_t(target.bytesPerLine) * std::size_t(y));
            for (int x = 0; x < target.width; ++x) {
                d[x] = s[x] | kOpaque;
            }
        }
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (memory != nullptr) {
        DeleteDC(memory);
    }
    ReleaseDC(nullptr, screen);
    return ok;
}

int DesktopGrab::repaintSettleMilliseconds() {
    // The desktop composer keeps every window's picture: nothing needs repainting first.
    return 0;
}

}  // namespace kivo::win32
