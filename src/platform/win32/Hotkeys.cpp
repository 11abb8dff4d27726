#include "Hotkeys.h"

#include <algorithm>

namespace kivo::win32 {

Hotkeys::~Hotkeys() {
    for (const Hotkey& hotkey : hotkeys_) {
        release(hotkey);
    }
}

bool Hotkeys::registerHotkey(WindowId window, const std::string& name, int virtualKey) {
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
    if (!RegisterHotKey(w, id, 0, UINT(virtualKey))) {
        // Typically held by another program: leave nothing behind.
        GlobalDeleteAtom(atom);
        return false;
    }
    hotkeys_.push_back({name, w, atom, id});
    return true;
}

void Hotkeys::releaseHotkey(WindowId /*window: the one it was registered for*/,
                            const std::string& name) {
    const auto found = std::find_if(hotkeys_.begin(), hotkeys_.end(),
                                    [&](const Hotkey& h) { return h.name == name; });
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

int Hotkeys::hotkeyPressed(const void* nativeEvent) {
    if (nativeEvent == nullptr) {
        return 0;
    }
    const auto* message = static_cast<const MSG*>(nativeEvent);
    if (message->message != WM_HOTKEY) {
        return 0;
    }
    // The long parameter's high word is the virtual key; identifier and modifiers are
    // not needed to tell our two keys apart.
    return HIWORD(message->lParam);
}

}  // namespace kivo::win32
