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

// While the laser pointer is chosen the box holds how long its ink stays after the pen lifts,
// in seconds: these items, 1.5 selected at first.
inline constexpr const char* kLaserDelayItems[] = {"0.5", "1", "1.5", "2", "3", "5", "10", "30", "60", "120"};
inline constexpr int kInitialLaserDelayIndex = 2;
inline constexpr int kShortestLaserDelayMs = 500;
inline constexpr int kLongestLaserDelayMs = 120000;
// The delay the box's text stands for, in milliseconds and within the bounds above; -1 when the
// text is no number of seconds (digits with at most one decimal point).
int laserDelayMs(const QString& text);
// The delay box takes digits, one decimal point and backspace as typed characters.
bool laserBoxAcceptsKey(int key, const QString& text, const QString& boxText);

// The box holds any int (nine typed digits, or a pasted negative number). Sizes made from it
// are bounded here so that arithmetic on them cannot overflow: beyond this many pixels every
// board is covered anyway (a screen is at most 32767 pixels across).
inline constexpr int kLargestUsefulSide = 1 << 20;

// The pen width as drawn: a width beyond any board paints what a board-sized one paints.
int drawablePenWidth(int width);

// The highlighter's width: three times the pen's.
int highlighterWidth(int width);

// The side of the eraser's square, width x 10; negative when the width is.
int eraserSide(int width);

// The side of the magnified view: zoom x 100 for a zoom of 1 to 10 (larger zooms are lowered
// to 10 by the magnifier); nothing to show for a zoom of 0 or less.
int magnifiedSide(int zoom);

}  // namespace kivo
