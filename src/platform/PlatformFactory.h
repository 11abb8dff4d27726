#pragma once
#include <memory>

#include "platform/Platform.h"

namespace kivo {

// The operating system's implementation (which one is chosen by the build). Call it after the
// Qt application object exists.
std::unique_ptr<Platform> createPlatform();

// Picks how the toolkit shows the windows, before the Qt application object exists: on a
// Wayland desktop through its X server (XWayland), where windows may place and stack
// themselves as the strips must, unless the user chose otherwise (QT_QPA_PLATFORM).
void chooseWindowSystem();

// False when the program cannot reach a desktop to show its windows on.
bool desktopReachable();

}  // namespace kivo
