#pragma once
// Global hotkeys, each identified through a global atom of its name.

#include <cstdint>
#include <string>
#include <vector>

#include "WinApi.h"

namespace kivo::win32 {

class Hotkeys {
public:
    Hotkeys() = default;
    ~Hotkeys();

    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    bool registerHotkey(WindowId window, const std::string& name, int virtualKey);
    void releaseHotkey(WindowId window, const std::string& name);
    // `nativeEvent` is a MSG.
    int hotkeyPressed(const void* nativeEvent);

    // A global string atom lies in 0xC000..0xFFFF; its offset from 0xC000 is a valid
    // application hotkey identifier (0..0xBFFF).
    static int identifierFor(ATOM atom) { return std::uint16_t(atom - 0xC000); }

private:
    struct Hotkey {
        std::string name;
        HWND window = nullptr;
        ATOM atom = 0;
        int id = 0;
    };

    void release(const Hotkey& hotkey);

    std::vector<Hotkey> hotkeys_;  // in the order of registration
};

}  // namespace kivo::win32
