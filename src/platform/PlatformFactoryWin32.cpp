#include "platform/PlatformFactory.h"

#include "platform/win32/Win32Platform.h"

namespace kivo {

std::unique_ptr<Platform> createPlatform() { return std::make_unique<Win32Platform>(); }

void chooseWindowSystem() {}

bool desktopReachable() {
    return true;  // a Windows session always has its desktop
}

}  // namespace kivo
