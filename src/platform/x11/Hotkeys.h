#pragma once
// Global hotkeys as passive key grabs on the root window.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../Platform.h"
#include "XcbSession.h"

struct _XCBKeySymbols;

namespace kivo::x11 {

class Hotkeys : XcbService {
public:
    explicit Hotkeys(XcbSession& session) : XcbService(session) {}
    ~Hotkeys();

    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    bool registerHotkey(WindowId window, const std::string& name, GlobalKey key);
    void releaseHotkey(WindowId window, const std::string& name);
    std::optional<GlobalKey> hotkeyPressed(std::string_view eventType, const void* nativeEvent);
    // A client message to `window` that its client reads as a press of `key`.
    bool sendKey(std::uint32_t window, GlobalKey key);

private:
    struct Hotkey {
        std::uint8_t keycode = 0;
        GlobalKey key = GlobalKey::F2;
        std::uint16_t numLock = 0;  // NumLock's modifier bit when it was grabbed
    };

    std::vector<std::uint8_t> keycodesFor(std::uint32_t keysym);
    std::uint16_t numLockMask();
    static std::vector<std::uint16_t> lockCombinations(std::uint16_t numLock);
    bool keycodeHeldByUs(std::uint8_t keycode) const;
    void ungrabKey(std::uint8_t keycode, std::uint16_t numLock);

    // The type of the client messages that carry a sent key; interned before the first
    // press can come, since reading events must not wait for the server.
    std::uint32_t sentKeyAtom();
    std::uint32_t sentKeyAtom_ = 0;

    std::map<std::string, Hotkey> hotkeys_;
    _XCBKeySymbols* keySymbols_ = nullptr;  // xcb_key_symbols_t, made on first use
};

}  // namespace kivo::x11
