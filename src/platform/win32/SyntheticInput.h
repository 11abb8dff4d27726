#pragma once
// The mouse cursor: where it is, and clicks as if the user made them.

#include "WinApi.h"

namespace kivo::win32 {

class SyntheticInput {
public:
    ScreenPoint cursorPosition();
    void clickAt(ScreenPoint at, int holdMilliseconds);
};

}  // namespace kivo::win32
