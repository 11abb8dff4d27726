#pragma once
// Colours as the program stores them: 0x00BBGGRR, plus the platform's system colours.
#include <QColor>
#include <QString>
#include <array>
#include <cstdint>

namespace kivo {

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clWhite = 0xFFFFFF;
// System colours carry the high bit and the index of the system colour.
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clInfoBk = 0x80000018;

constexpr TColor rgbToTColor(int r, int g, int b) {
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}

// The colour a TColor stands for on this desktop, opaque.
QRgb toRgb(TColor color);
inline QColor toQColor(TColor color) { return QColor::fromRgb(toRgb(color)); }

struct StandardColor {
    TColor value;
    const char* name;  // shown to the user
};

// The 16 colours of the colour box, in their order.
extern const std::array<StandardColor, 16> kStandardColors;

}  // namespace kivo
