#include "Hotkeys.h"

#include <algorithm>

namespace kivo::win32 {

namespace {
// Qt's name for the kind of native event that carries a window's message.
constexpr std::string_view kMessageEventType = "windows_generic_MSG";
}  // namespace

UINT Hotkeys::virtualKeyFor(GlobalKey key) {
    switch (key) {
        case GlobalKey::F2:
            return VK_F2;
        case GlobalKey::F9:
            return VK_F9;
        case GlobalKey::F10:
            return VK_F10;
    }
    return 0;
}

std::optional<GlobalKey> Hotkeys::keyForVirtualKey(UINT virtualKey) {
    for (GlobalKey key : {GlobalKey::F2, GlobalKey::F9, GlobalKey::F10}) {
        if (virtualKeyFor(key) == virtualKey) {
            return key;
        }
    }
    return std::nullopt;
}

Hotkeys::~Hotkeys() {
    for (const Hotkey& hotkey : hotkeys_) {
        release(hotkey);
    }
}

bool Hotkeys::registerHotkey(WindowId window, const std::string& name, GlobalKey key) {
    const HWND w = toHwnd(window);
    if (w == nullptr || name.empty()) {
        return false;
    }
    releaseHotkey(window, name);
    // Only our own (local) atom table is asked whether the name is taken, and nothing
    // puts it there. A global lookup would let an atom left behind by a crashed run keep
    // the hotkeys away until the user logs off.
    if (FindAtomA(name.c_str()) != 0) {
        return false;
    }
    const ATOM atom = GlobalAddAtomA(name.c_str());
    if (atom == 0) {
        return false;
    }
    const int id = identifierFor(atom);
    if (!RegisterHotKey(w, id, 0, virtualKeyFor(key))) {
        // Typically held by another program: leave nothing behind.
        GlobalDeleteAtom(atom);
        return false;
    }
    hotkeys_.push_back({name, w, atom, id});
    return true;
}

void Hotkeys::releaseHotkey(WindowId /*window: the one it was registered for*/, const std::string& name) {
    const auto found = std::find_if(hotkeys_.begin(), hotkeys_.end(), [&](const Hotkey& h) { return h.name == name; });
    if (found == hotkeys_.end()) {
        return;
    }
    const Hotkey hotkey = *found;
    hotkeys_.erase(found);
    release(hotkey);
}

void Hotkeys::release(const Hotkey& hotkey) {
    UnregisterHotKey(hotkey.window, hotkey.id);
    GlobalDeleteAtom(hotkey.atom);
}

std::optional<GlobalKey> Hotkeys::hotkeyPressed(std::string_view eventType, const void* nativeEvent) {
    if (nativeEvent == nullptr || eventType != kMessageEventType) {
        return std::nullopt;
    }
    const auto* message = static_cast<const MSG*>(nativeEvent);
    if (sentKeyMessage_ != 0 && message->message == sentKeyMessage_) {
        return keyForVirtualKey(UINT(message->wParam));
    }
    if (message->message != WM_HOTKEY) {
        return std::nullopt;
    }
    // The long parameter's high word is the virtual key; identifier and modifiers are
    // not needed to tell our two keys apart.
    return keyForVirtualKey(HIWORD(message->lParam));
}

bool Hotkeys::sendKey(HWND window, GlobalKey key) const {
    return window != nullptr && sentKeyMessage_ != 0 && PostMessageW(window, sentKeyMessage_, virtualKeyFor(key), 0) != 0;
}

}  // namespace kivo::win32
