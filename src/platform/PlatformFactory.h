#pragma once
#include <memory>

#include "platform/Platform.h"

namespace kivo {

// The operating system's implementation (which one is chosen by the build). Call it after the
// Qt application object exists.
std::unique_ptr<Platform> createPlatform();

// False when the program cannot reach a desktop to show its windows on.
bool desktopReachable();

}  // namespace kivo
