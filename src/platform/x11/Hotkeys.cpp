/*
 * Turns named global hotkeys into key grabs and finds their presses among the application's
 * events. Registering resolves a key to a keycode, grabs it once per lock-key state and records it
 * in hotkeys_; releasing drops the record first, then ungrabs only if no other name uses that
 * keycode. hotkeyPressed matches incoming events against those records without waiting for the
 * server. sendKey reaches the same function by another path: a client message carrying a keysym,
 * recognised by an atom that registerHotkey interns beforehand.
 */
#include "Hotkeys.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <string_view>

namespace kivo::x11 {

namespace {

// Shift, Control and Mod1..Mod5; leaves out button and keyboard-group bits.
constexpr std::uint16_t kModifierBits = 0xFF;

// A key added here must also join the list in hotkeyPressed, or its sent form goes unrecognised. A
// key without a case gives XCB_NO_SYMBOL, for which keycodesFor finds nothing, so registering it
// fails.
xcb_keysym_t keysymFor(GlobalKey key) {
    switch (key) {
        case GlobalKey::F2:
            return XK_F2;
        case GlobalKey::F9:
            return XK_F9;
        case GlobalKey::F10:
            return XK_F10;
    }
    return XCB_NO_SYMBOL;
}

}  // namespace

Hotkeys::~Hotkeys() {
    // Grabs end with the connection anyway; the caller's connection may outlive us.
    while (!hotkeys_.empty()) {
        // The entry is erased even when the connection is dead and nothing can be ungrabbed, so
        // the loop ends.
        releaseHotkey(0, hotkeys_.begin()->first);
    }
    xcb_key_symbols_free(keySymbols_);
}

std::vector<std::uint8_t> Hotkeys::keycodesFor(std::uint32_t keysym) {
    std::vector<std::uint8_t> keycodes;
    // xcb-keysyms dereferences the keyboard map reply unchecked, and a dead connection
    // yields none: only ask while the connection is healthy.
    if (!usable() || keysym == XCB_NO_SYMBOL) {
        return keycodes;
    }
    if (keySymbols_ == nullptr) {
        keySymbols_ = xcb_key_symbols_alloc(connection_);
        if (keySymbols_ == nullptr) {
            return keycodes;
        }
    }
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(keySymbols_, keysym);
    // The array ends with XCB_NO_SYMBOL, is null when no key produces the keysym, and is ours to
    // free.
    for (const xcb_keycode_t* k = found; k != nullptr && *k != XCB_NO_SYMBOL; ++k) {
        keycodes.push_back(*k);
    }
    std::free(found);
    return keycodes;
}

// Finds which modifier bit NumLock sits on, since that depends on the keyboard map; 0 when it has
// none or the server does not answer.
std::uint16_t Hotkeys::numLockMask() {
    const std::vector<std::uint8_t> numLockKeys = keycodesFor(XK_Num_Lock);
    if (numLockKeys.empty()) {
        return 0;
    }
    xcb_generic_error_t* error = nullptr;
    auto mapping =
        takeReply(xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), &error), &error);
    if (!mapping) {
        return 0;
    }
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    if (xcb_get_modifier_mapping_keycodes_length(mapping.get()) < 8 * perModifier) {
        return 0;
    }
    // The map is eight rows of perModifier keycodes, and the row number is the modifier's bit.
    // With 4 per row, NumLock found at index 17 is row 4, so the mask is 1 << 4 = 0x10.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
            if (keycode != 0 && std::find(numLockKeys.begin(), numLockKeys.end(), keycode) != numLockKeys.end()) {
                return std::uint16_t(1u << modifier);
            }
        }
    }
    return 0;
}

std::vector<std::uint16_t> Hotkeys::lockCombinations(std::uint16_t numLock) {
    // A passive grab matches the exact modifier state, so the key must also be grabbed
    // with every state of the lock keys the user may have switched on.
    std::vector<std::uint16_t> combinations = {0, XCB_MOD_MASK_LOCK};
    // With NumLock on 0x10 the states are 0, 0x02, 0x10 and 0x12. Without a bit of its own, the
    // extra two would only repeat the first ones.
    if (numLock != 0 && numLock != XCB_MOD_MASK_LOCK) {
        combinations.push_back(numLock);
        combinations.push_back(std::uint16_t(numLock | XCB_MOD_MASK_LOCK));
    }
    return combinations;
}

bool Hotkeys::keycodeHeldByUs(std::uint8_t keycode) const {
    return std::any_of(hotkeys_.begin(), hotkeys_.end(),
                       [&](const auto& entry) { return entry.second.keycode == keycode; });
}

// Takes the NumLock bit stored at grab time, not the current one: the keyboard map may have
// changed since, and an ungrab has to name the same modifiers as the grab.
void Hotkeys::ungrabKey(std::uint8_t keycode, std::uint16_t numLock) {
    if (!usable() || root_ == 0) {
        return;
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t modifiers : lockCombinations(numLock)) {
        cookies.push_back(xcb_ungrab_key_checked(connection_, keycode, root_, modifiers));
    }
    for (auto cookie : cookies) {
        requestOk(connection_, cookie);
    }
}

std::uint32_t Hotkeys::sentKeyAtom() {
    if (sentKeyAtom_ == 0 && usable()) {
        static constexpr char kName[] = "_KIVO_WHITEBOARD_KEY";
        xcb_generic_error_t* error = nullptr;
        auto reply = takeReply(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof kName - 1, kName), &error),
            &error);
        // A failed request leaves the atom at 0, so the next call asks again.
        if (reply) sentKeyAtom_ = reply->atom;
    }
    return sentKeyAtom_;
}

bool Hotkeys::sendKey(std::uint32_t window, GlobalKey key) {
    const xcb_atom_t type = sentKeyAtom();
    if (window == XCB_WINDOW_NONE || type == XCB_ATOM_NONE) {
        return false;
    }
    // Sends the keysym rather than a keycode, so the receiver needs no keyboard map to read it.
    const std::uint32_t data[5] = {keysymFor(key), 0, 0, 0, 0};
    const bool sent = session_.sendClientMessage(window, XCB_EVENT_MASK_NO_EVENT, window, type, data);
    xcb_flush(connection_);
    return sent;
}

// All or nothing: unless every lock state is grabbed it returns false, and an earlier registration
// under the same name stays in force.
bool Hotkeys::registerHotkey(WindowId /*window: the root takes X11 grabs*/, const std::string& name, GlobalKey key) {
    if (!usable() || root_ == 0) {
        return false;
    }
    sentKeyAtom();
    const std::vector<std::uint8_t> keycodes = keycodesFor(keysymFor(key));
    if (keycodes.empty()) {
        return false;
    }
    // Where several keycodes produce the keysym, only the first is grabbed.
    const std::uint8_t keycode = keycodes.front();
    const std::uint16_t numLock = numLockMask();
    const std::vector<std::uint16_t> combinations = lockCombinations(numLock);

    // Every grab is sent before the first result is awaited, which saves a round trip per
    // combination.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t modifiers : combinations) {
        cookies.push_back(
            xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::vector<std::uint16_t> grabbed;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (requestOk(connection_, cookies[i])) {
            grabbed.push_back(combinations[i]);
        }
    }
    if (grabbed.size() != combinations.size()) {
        // Typically BadAccess: another client holds one of the combinations. Our own
        // earlier grabs of this key stay; only the new ones are undone.
        if (!keycodeHeldByUs(keycode)) {
            std::vector<xcb_void_cookie_t> undo;
            for (std::uint16_t modifiers : grabbed) {
                undo.push_back(xcb_ungrab_key_checked(connection_, keycode, root_, modifiers));
            }
            for (auto cookie : undo) {
                requestOk(connection_, cookie);
            }
        }
        return false;
    }

    // The old key goes only after the new one is held. If the keycode is unchanged, ungrabbing
    // would remove the grabs just made.
    const auto previous = hotkeys_.find(name);
    if (previous != hotkeys_.end()) {
        const Hotkey old = previous->second;
        hotkeys_.erase(previous);
        if (old.keycode != keycode && !keycodeHeldByUs(old.keycode)) {
            ungrabKey(old.keycode, old.numLock);
        }
    }
    hotkeys_[name] = Hotkey{keycode, key, numLock};
    return true;
}

void Hotkeys::releaseHotkey(WindowId /*window*/, const std::string& name) {
    const auto found = hotkeys_.find(name);
    if (found == hotkeys_.end()) {
        return;
    }
    const Hotkey hotkey = found->second;
    // The destructor passes a reference to this entry's own key, so name must not be read after
    // the erase.
    hotkeys_.erase(found);
    // Another name may share the key; its grab must stay.
    if (!keycodeHeldByUs(hotkey.keycode)) {
        ungrabKey(hotkey.keycode, hotkey.numLock);
    }
}

std::optional<GlobalKey> Hotkeys::hotkeyPressed(std::string_view eventType, const void* nativeEvent) {
    // Runs for every event the application gets: no requests, no allocation.
    if (nativeEvent == nullptr || eventType != kXcbEventType) {
        return std::nullopt;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(nativeEvent);
    // The top bit marks events that came through SendEvent; clearing it lets sent messages compare
    // equal to their plain type.
    const std::uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        // Keeps later registrations on the current keyboard map; sends a request
        // without waiting for it.
        if (keySymbols_ != nullptr && usable()) {
            xcb_refresh_keyboard_mapping(keySymbols_, const_cast<xcb_mapping_notify_event_t*>(
                                                          reinterpret_cast<const xcb_mapping_notify_event_t*>(event)));
        }
        return std::nullopt;
    }
    if (type == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // While the atom is 0 no message can match; format 32 must hold before data32 is read.
        if (sentKeyAtom_ == 0 || message->type != sentKeyAtom_ || message->format != 32) {
            return std::nullopt;
        }
        for (const GlobalKey key : {GlobalKey::F2, GlobalKey::F9, GlobalKey::F10}) {
            if (message->data.data32[0] == keysymFor(key)) {
                return key;
            }
        }
        return std::nullopt;
    }
    if (type != XCB_KEY_PRESS || hotkeys_.empty()) {
        return std::nullopt;
    }
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    for (const auto& [name, hotkey] : hotkeys_) {
        // Lock keys are ignored, other modifiers are not. With NumLock on 0x10, locks is 0x12: a
        // state of 0x12 leaves 0 and matches, while 0x16 leaves Control's 0x04 and does not.
        const std::uint16_t locks = XCB_MOD_MASK_LOCK | hotkey.numLock;
        if (hotkey.keycode == press->detail && (press->state & kModifierBits & ~locks) == 0) {
            return hotkey.key;
        }
    }
    return std::nullopt;
}

}  // namespace kivo::x11
