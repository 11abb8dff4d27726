#pragma once
// Global hotkeys, each identified through a global atom of its name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WinApi.h"

namespace kivo::win32 {

class Hotkeys {
public:
    Hotkeys() = default;
    ~Hotkeys();

    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    bool registerHotkey(WindowId window, const std::string& name, GlobalKey key);
    void releaseHotkey(WindowId window, const std::string& name);
    // `nativeEvent` is a MSG when `eventType` is Qt's name for a window's message.
    std::optional<GlobalKey> hotkeyPressed(std::string_view eventType, const void* nativeEvent);
    // Posts `window` a message that its thread reads as a press of `key`.
    bool sendKey(HWND window, GlobalKey key) const;

    // The virtual-key code of a key, and back (none for keys we do not take).
    static UINT virtualKeyFor(GlobalKey key);
    static std::optional<GlobalKey> keyForVirtualKey(UINT virtualKey);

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
    // The message that carries a sent key: the same number in every process of the session.
    const UINT sentKeyMessage_ = RegisterWindowMessageW(L"KivoWhiteboardKey");
};

}  // namespace kivo::win32
