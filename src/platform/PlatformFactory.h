#pragma once
#include <memory>

#include "platform/Platform.h"

namespace kivo {

// The one place that picks the operating system's implementation. Call it after the
// Qt application object exists.
std::unique_ptr<Platform> createPlatform();

// False when the program cannot reach a desktop to show its windows on.
bool desktopReachable();

}  // namespace kivo
