#pragma once
// The pointer: where it is, and clicks as if the user made them (XTEST).

#include "../Platform.h"
#include "XcbSession.h"

namespace kivo::x11 {

class SyntheticInput : XcbService {
public:
    explicit SyntheticInput(XcbSession& session) : XcbService(session) {}

    ScreenPoint cursorPosition();
    void clickAt(ScreenPoint at, int holdMilliseconds);

private:
    bool xtestAvailable();

    int xtestAvailable_ = -1;  // -1 unknown, 0 no, 1 yes
};

}  // namespace kivo::x11
