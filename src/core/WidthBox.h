#pragma once
#include <QString>

namespace kivo {

// The pen-width box takes only digits and backspace as typed characters; keys that type
// nothing (arrows, Delete, Home) are not characters and pass.
bool widthBoxAcceptsKey(int key, const QString& text);

// The items of the width box, the third selected at start.
inline constexpr const char* kWidthItems[] = {"1", "2", "4", "6", "8", "10", "12",
                                              "14", "16", "18", "20", "30", "40", "50"};
inline constexpr int kInitialWidthIndex = 2;

}  // namespace kivo
