#pragma once
#include <QString>

namespace kivo {

// The pen-width box takes only digits and backspace as typed characters; keys that type
// nothing (arrows, Delete, Home) are not characters and pass.
bool widthBoxAcceptsKey(int key, const QString& text);

// The items of the width box, the third selected at start.
inline constexpr const char* kWidthItems[] = {"1",  "2",  "4",  "6",  "8",  "10", "12",
                                              "14", "16", "18", "20", "30", "40", "50"};
inline constexpr int kInitialWidthIndex = 2;

// The box holds any int (nine typed digits, or a pasted negative number). Sizes made from it
// are bounded here so that arithmetic on them cannot overflow: beyond this many pixels every
// board is covered anyway (a screen is at most 32767 pixels across).
inline constexpr int kLargestUsefulSide = 1 << 20;

// The pen width as drawn: a width beyond any board paints what a board-sized one paints.
int drawablePenWidth(int width);

// The side of the eraser's square, width x 10; negative when the width is.
int eraserSide(int width);

// The side of the magnified view: zoom x 100 for a zoom of 1 to 10 (larger zooms are lowered
// to 10 by the magnifier); nothing to show for a zoom of 0 or less.
int magnifiedSide(int zoom);

}  // namespace kivo
