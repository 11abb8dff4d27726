#pragma once
// The countdown shown in the toolbar's caption.
#include <QString>

namespace kivo {

inline constexpr int kVkF2 = 0x71;
inline constexpr int kVkF9 = 0x78;
inline constexpr int kCountdownStep = 60;  // seconds F9 starts with or adds

// What the caption says with `seconds` left: six spaces, then the number.
inline QString countdownCaption(int seconds) { return QStringLiteral("      %1").arg(seconds); }
inline QString idleCaption() { return QStringLiteral("电子白板"); }

// The end-of-countdown sound; where it is missing the desktop's default sound plays.
inline constexpr const char* kCountdownSound = "C:\\Windows\\Media\\windows default.wav";

}  // namespace kivo
