#pragma once
// The program's windows are laid out in logical pixels, which Qt multiplies by the desktop's
// scale in whole steps (Xft.dpi 192: twice). What is left of the font scaling beside that
// (Xft.dpi 144 rounds to 1) must not change what fits in them: their fonts are given in pixels
// and their widgets take a style that keeps frames, arrows and scroll bars at their 96-dpi sizes.
// Dialogs and tooltips are left to follow the desktop's scaling.
#include <QFont>

class QComboBox;
class QWidget;

namespace kivo {

// "宋体" where it is installed, else a face that has the Chinese glyphs, at a size in pixels.
QFont windowFont(int pixelSize);

// Gives `root` and every widget under it, the drop-down lists of combo boxes included, the
// pixel-sized style. Widgets added later need another call.
void usePixelSizes(QWidget* root);

// Widens a combo box's drop-down list so that every item shows whole beside the scroll bar;
// call after usePixelSizes, as the sizes come from the style.
void fitListToItems(QComboBox* box);

}  // namespace kivo
