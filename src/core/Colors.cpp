/*
 * Holds the colour box's palette and converts stored colours to Qt's opaque QRgb. Plain colours
 * have their bytes reordered, while system colours are looked up in a fixed table and not asked of
 * the desktop.
 */
#include "core/Colors.h"

namespace kivo {

const std::array<StandardColor, 16> kStandardColors{{
    {rgbToTColor(0, 0, 0), "黑色"},
    {rgbToTColor(128, 0, 0), "栗色"},
    {rgbToTColor(0, 128, 0), "绿色"},
    {rgbToTColor(128, 128, 0), "橄榄色"},
    {rgbToTColor(0, 0, 128), "藏青色"},
    {rgbToTColor(128, 0, 128), "紫色"},
    {rgbToTColor(0, 128, 128), "蓝绿色"},
    {rgbToTColor(128, 128, 128), "灰色"},
    {rgbToTColor(192, 192, 192), "银色"},
    {rgbToTColor(255, 0, 0), "红色"},
    {rgbToTColor(0, 255, 0), "酸橙色"},
    {rgbToTColor(255, 255, 0), "黄色"},
    {rgbToTColor(0, 0, 255), "蓝色"},
    {rgbToTColor(255, 0, 255), "紫红色"},
    {rgbToTColor(0, 255, 255), "浅绿色"},
    {rgbToTColor(255, 255, 255), "白色"},
}};

// The high bit has to be tested first, because the low bits of a system colour are an index and
// not channels. An index without a case of its own gets the button face grey.
QRgb toRgb(TColor color) {
    if (color & 0x80000000u) {
        // The classic desktop scheme's values; the board shows them as a plain fill.
        switch (color) {
            case clWindow:
                return qRgb(255, 255, 255);
            case clInfoBk:
                return qRgb(255, 255, 225);
            case clBtnFace:
            default:
                return qRgb(240, 240, 240);
        }
    }
    // Red sits in the low byte here but above green and blue in a QRgb: 0x0000FF comes out as
    // 0xFFFF0000. Bits 24 to 30 are ignored.
    return qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

}  // namespace kivo
