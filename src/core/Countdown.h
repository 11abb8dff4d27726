#pragma once
// The countdown shown in the toolbar's caption and the board's keys.
#include <QString>

namespace kivo {

inline constexpr int kCountdownStep = 60;  // seconds F9 starts with or adds

// What the caption says with `seconds` left: six spaces, then the number.
inline QString countdownCaption(int seconds) { return QStringLiteral("      %1").arg(seconds); }
inline QString idleCaption() { return QStringLiteral("电子白板"); }

// The toolbar button a key on the board clicks (Qt key code), or 0.
int boardShortcutButton(int qtKey);

}  // namespace kivo
