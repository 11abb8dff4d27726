#pragma once
// The countdown shown in the toolbar's caption.
#include <QString>

namespace kivo {

inline constexpr int kCountdownStep = 60;  // seconds F9 starts with or adds

// What the caption says with `seconds` left: six spaces, then the number.
inline QString countdownCaption(int seconds) { return QStringLiteral("      %1").arg(seconds); }
inline QString idleCaption() { return QStringLiteral("电子白板"); }

}  // namespace kivo
