// A pointer and a keyboard for the tests on a headless compositor, which has no input devices
// and so tells its clients that the seat has neither. Holds a virtual pointer and a virtual
// keyboard (wlroots' protocols for them) for as long as it runs, and uses them as its standard
// input says, a line each:
//   move X Y          desktop pixels, with the desktop's size given as the two arguments; the
//                     pointer glides there from where the last move left it
//   press | release   the left button
//   key NAME          a key pressed and released, NAME as in xkb (Escape, F2)
// Neither `swaymsg seat seat0 cursor` nor wtype stands in: sway holds the moves of a drag back
// until the button is released, and it hands the keyboard of each new device (wtype makes one
// for every run) to the window it manages, away from a window that stands by itself.
//   virtual-input WIDTH HEIGHT
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The protocols' interfaces, as their documentation gives them.
const wl_interface* kNone[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNone},   {"motion_absolute", "uuuuu", kNone}, {"button", "uuu", kNone},
    {"axis", "uuf", kNone},     {"frame", "", kNone},                {"axis_source", "u", kNone},
    {"axis_stop", "uu", kNone}, {"axis_discrete", "uufi", kNone},    {"destroy", "", kNone},
};
const wl_interface kPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr};
const wl_interface* kCreatePointerTypes[] = {&wl_seat_interface, &kPointerInterface};
const wl_message kPointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreatePointerTypes},
    {"destroy", "", kNone},
};
const wl_interface kPointerManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, kPointerManagerRequests, 0,
                                               nullptr};

const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", kNone},
    {"key", "uuu", kNone},
    {"modifiers", "uuuu", kNone},
    {"destroy", "", kNone},
};
const wl_interface kKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4, kKeyboardRequests, 0, nullptr};
const wl_interface* kCreateKeyboardTypes[] = {&wl_seat_interface, &kKeyboardInterface};
const wl_message kKeyboardManagerRequests[] = {{"create_virtual_keyboard", "on", kCreateKeyboardTypes}};
const wl_interface kKeyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1, kKeyboardManagerRequests, 0,
                                                nullptr};

wl_seat* seat = nullptr;
wl_proxy* pointerManager = nullptr;
wl_proxy* keyboardManager = nullptr;

void global(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, kPointerManagerInterface.name) == 0)
        pointerManager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kPointerManagerInterface, 1));
    if (std::strcmp(interface, kKeyboardManagerInterface.name) == 0)
        keyboardManager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kKeyboardManagerInterface, 1));
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry = {global, globalRemove};

int fail(const char* why) {
    std::fprintf(stderr, "virtual-input: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: virtual-input WIDTH HEIGHT\n", stderr);
        return 2;
    }
    const auto width = std::uint32_t(std::stoul(argv[1]));
    const auto height = std::uint32_t(std::stoul(argv[2]));
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return fail("no Wayland compositor");
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (seat == nullptr || pointerManager == nullptr || keyboardManager == nullptr)
        return fail("the compositor has no virtual pointers or keyboards");

    wl_proxy* pointer = wl_proxy_marshal_flags(pointerManager, 0, &kPointerInterface, 1, 0, seat, nullptr);

    // The keyboard: the default keymap (us), handed over in shared memory.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (keymap == nullptr) return fail("no keymap");
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != ssize_t(size)) return fail("no memory for the keymap");
    std::free(text);
    wl_proxy* keyboard = wl_proxy_marshal_flags(keyboardManager, 0, &kKeyboardInterface, 1, 0, seat, nullptr);
    wl_proxy_marshal_flags(keyboard, 0, nullptr, 1, 0, std::uint32_t(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1), fd,
                           std::uint32_t(size));
    close(fd);
    if (wl_display_roundtrip(display) < 0) return fail("the compositor refused the devices");
    std::puts("ready");
    std::fflush(stdout);

    constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT
    std::uint32_t time = 0;
    int atX = 0, atY = 0;  // where the pointer is, as far as it was moved from here
    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        const std::string command(line);
        unsigned x = 0, y = 0;
        char name[64] = {};
        time += 10;
        if (std::sscanf(line, "move %u %u", &x, &y) == 2) {
            // In steps of at most 20 pixels, as a hand moves a mouse: a jump across windows is
            // something no user makes, and XWayland may tell the window it left of it.
            const int steps = std::max(1, (std::max(std::abs(int(x) - atX), std::abs(int(y) - atY)) + 19) / 20);
            for (int i = 1; i <= steps; ++i) {
                const auto stepX = std::uint32_t(atX + (int(x) - atX) * i / steps);
                const auto stepY = std::uint32_t(atY + (int(y) - atY) * i / steps);
                wl_proxy_marshal_flags(pointer, 1, nullptr, 1, 0, time, stepX, stepY, width, height);
                wl_proxy_marshal_flags(pointer, 4, nullptr, 1, 0);  // frame
                if (wl_display_roundtrip(display) < 0) return 1;
                time += 5;
            }
            atX = int(x);
            atY = int(y);
        } else if (command.rfind("press", 0) == 0 || command.rfind("release", 0) == 0) {
            wl_proxy_marshal_flags(pointer, 2, nullptr, 1, 0, time, kLeftButton, command[0] == 'p' ? 1u : 0u);
            wl_proxy_marshal_flags(pointer, 4, nullptr, 1, 0);  // frame
        } else if (std::sscanf(line, "key %63s", name) == 1) {
            const xkb_keysym_t wanted = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
            xkb_keycode_t found = 0;
            for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap) && !found; ++k) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap, k, 0, 0, &syms);
                if (count > 0 && syms[0] == wanted) found = k;
            }
            if (found == 0) {
                std::fprintf(stderr, "virtual-input: no key %s\n", name);
                continue;
            }
            // The protocol speaks evdev codes, 8 below xkb's.
            wl_proxy_marshal_flags(keyboard, 1, nullptr, 1, 0, time, std::uint32_t(found - 8), 1u);
            wl_proxy_marshal_flags(keyboard, 1, nullptr, 1, 0, time + 5, std::uint32_t(found - 8), 0u);
        } else {
            continue;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return 0;
}
