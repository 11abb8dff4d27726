#include "SyntheticInput.h"

#include <algorithm>

namespace kivo::win32 {

namespace {

void sendButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

}  // namespace

ScreenPoint SyntheticInput::cursorPosition() {
    POINT p{};
    if (!GetCursorPos(&p)) {
        return {};
    }
    return {int(p.x), int(p.y)};
}

void SyntheticInput::clickAt(ScreenPoint at, int holdMilliseconds) {
    // Exact pixels; an absolute SendInput move would go through 0..65535 and round.
    SetCursorPos(at.x, at.y);
    sendButton(MOUSEEVENTF_LEFTDOWN);
    // Deliberately blocking: the hold is the point, and the caller waits for the click.
    Sleep(DWORD(std::max(holdMilliseconds, 0)));
    sendButton(MOUSEEVENTF_LEFTUP);
}

}  // namespace kivo::win32
