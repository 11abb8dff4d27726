#include "X11Platform.h"

#include <X11/keysym.h>
#include <alsa/error.h>
#include <canberra.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <unordered_set>

namespace kivo {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Frees the error (if any) so callers cannot forget it. The error is passed by address
// because argument evaluation order would otherwise let it be read before it is set.
template <typename T>
Reply<T> takeReply(T* reply, xcb_generic_error_t** error) {
    std::free(*error);
    *error = nullptr;
    return Reply<T>(reply);
}

bool requestOk(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

// The children of a query-tree reply, bottom to top; none when the window is gone.
std::vector<xcb_window_t> treeChildren(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    auto tree = takeReply(xcb_query_tree_reply(c, cookie, &error), &error);
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourcePager = 2;         // _NET_ACTIVE_WINDOW: from a pager/tool
constexpr std::uint32_t kSourceApplication = 1;  // _NET_WM_STATE: from a normal client
constexpr std::uint32_t kWmStateWithdrawn = 0;
constexpr std::uint32_t kMaxListLength = 1u << 16;  // in 32-bit units
constexpr std::size_t kMaxBandBytes = 16u << 20;    // keeps each GetImage reply moderate
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kMaxTitleLength = 1024 / 4;  // in 32-bit units
constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kAbsoluteMotion = 0;  // XTEST motion detail: 0 absolute, 1 relative
constexpr int kRepaintSettleMilliseconds = 120;
// Shift, Control and Mod1..Mod5; leaves out button and keyboard-group bits.
constexpr std::uint16_t kModifierBits = 0xFF;

bool validUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                   : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// A title property as UTF-8. WM_NAME is nominally Latin-1 but many clients put UTF-8
// there, so Latin-1 is assumed only when the bytes are not valid UTF-8.
std::string titleText(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8 || reply->type == XCB_ATOM_NONE) {
        return {};
    }
    auto* r = const_cast<xcb_get_property_reply_t*>(reply);
    const auto* data = static_cast<const char*>(xcb_get_property_value(r));
    const char* end = data + xcb_get_property_value_length(r);
    std::string text(data, std::find(data, end, '\0'));  // a list keeps its first entry
    if (reply->bytes_after > 0) {
        // The length cap may have split the last character.
        for (int i = 0; i < 3 && !text.empty() && !validUtf8(text); ++i) {
            text.pop_back();
        }
    }
    if (reply->type != XCB_ATOM_STRING || validUtf8(text)) {
        return text;
    }
    std::string converted;
    converted.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted.push_back(c);
        } else {
            converted.push_back(char(0xC0 | byte >> 6));
            converted.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return converted;
}

// Second string of WM_CLASS ("instance\0class\0").
std::string classPart(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8) {
        return {};
    }
    const auto* data = static_cast<const char*>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply)));
    const int length = xcb_get_property_value_length(const_cast<xcb_get_property_reply_t*>(reply));
    const char* end = data + length;
    const char* instanceEnd = std::find(data, end, '\0');
    if (instanceEnd == end) {
        return {};
    }
    const char* classBegin = instanceEnd + 1;
    return std::string(classBegin, std::find(classBegin, end, '\0'));
}

void sendRootClientMessage(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                           xcb_atom_t type, const std::uint32_t (&data)[5]) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    // xcb copies a fixed 32 bytes from the pointer; the event struct is exactly that.
    static_assert(sizeof event == 32);
    requestOk(c, xcb_send_event_checked(
                     c, 0, root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                     reinterpret_cast<const char*>(&event)));
}

// The server delivers LSB-first 0x??RRGGBB; the target wants native-order 0xFFRRGGBB.
void copyRows(const std::uint8_t* src, std::size_t srcStride, const PixelTarget& target,
              int firstRow, int rows) {
    const int width = target.width;
    for (int y = 0; y < rows; ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(src + srcStride * std::size_t(y));
        auto* d = reinterpret_cast<std::uint32_t*>(
            target.bits + std::size_t(target.bytesPerLine) * std::size_t(firstRow + y));
        if constexpr (std::endian::native == std::endian::little) {
            for (int x = 0; x < width; ++x) {
                d[x] = s[x] | kOpaque;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = s[x];
                d[x] = ((v & 0xFFu) << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24) |
                       kOpaque;
            }
        }
    }
}

// The keysym for a Windows virtual-key code, or XCB_NO_SYMBOL for keys not offered.
xcb_keysym_t keysymForVirtualKey(int virtualKey) {
    if (virtualKey >= 0x70 && virtualKey <= 0x87) {  // F1..F24
        return XK_F1 + xcb_keysym_t(virtualKey - 0x70);
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        return XK_0 + xcb_keysym_t(virtualKey - '0');
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // The unshifted symbol is the one a keyboard map lists first.
        return XK_a + xcb_keysym_t(virtualKey - 'A');
    }
    switch (virtualKey) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x13: return XK_Pause;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x2C: return XK_Print;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    default: return XCB_NO_SYMBOL;
    }
}

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool x11DisplayReachable() {
    // A server whose last client just left resets and drops connections for a moment,
    // so a connection error is retried briefly; a missing or malformed $DISPLAY is not.
    for (int attempt = 0;; ++attempt) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const int error = c != nullptr ? xcb_connection_has_error(c) : XCB_CONN_ERROR;
        xcb_disconnect(c);  // safe for the error connection too
        if (error == 0) {
            return true;
        }
        if (error != XCB_CONN_ERROR || attempt == 4) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

X11Platform::X11Platform(xcb_connection_t* connection, int screenNumber) : connection_(connection) {
    if (!usable() || screenNumber < 0) {
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem > 0) {
        root_ = it.data->root;
        rootVisual_ = it.data->root_visual;
        rootDepth_ = it.data->root_depth;
    }
}

X11Platform::~X11Platform() {
    releaseShmSegment();
    // Grabs end with the connection anyway; the caller's connection may outlive us.
    while (!hotkeys_.empty()) {
        releaseHotkey(0, hotkeys_.begin()->first);
    }
    xcb_key_symbols_free(keySymbols_);
    if (sound_ != nullptr) {
        ca_context_destroy(sound_);
    }
}

bool X11Platform::usable() const {
    return connection_ != nullptr && xcb_connection_has_error(connection_) == 0;
}

const X11Platform::Atoms& X11Platform::atoms() {
    if (atomsInterned_ || !usable()) {
        return atoms_;
    }
    struct Entry {
        const char* name;
        std::uint32_t* slot;
    };
    const Entry entries[] = {
        {"_NET_CLIENT_LIST", &atoms_.netClientList},
        {"_NET_WM_STATE", &atoms_.netWmState},
        {"_NET_WM_STATE_SKIP_TASKBAR", &atoms_.netWmStateSkipTaskbar},
        {"_NET_WM_STATE_SKIP_PAGER", &atoms_.netWmStateSkipPager},
        {"_NET_ACTIVE_WINDOW", &atoms_.netActiveWindow},
        {"_NET_SUPPORTED", &atoms_.netSupported},
        {"_NET_SUPPORTING_WM_CHECK", &atoms_.netSupportingWmCheck},
        {"WM_STATE", &atoms_.wmState},
        {"_NET_CLIENT_LIST_STACKING", &atoms_.netClientListStacking},
        {"_NET_WM_NAME", &atoms_.netWmName},
        {"UTF8_STRING", &atoms_.utf8String},
    };
    // Send all at once: one round trip instead of one per atom.
    xcb_intern_atom_cookie_t cookies[std::size(entries)];
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        cookies[i] = xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(entries[i].name)),
                                     entries[i].name);
    }
    bool all = true;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        xcb_generic_error_t* error = nullptr;
        auto reply = takeReply(xcb_intern_atom_reply(connection_, cookies[i], &error), &error);
        *entries[i].slot = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
        all = all && reply;
    }
    atomsInterned_ = all;  // retry next time if the server hiccuped
    return atoms_;
}

std::vector<std::uint32_t> X11Platform::windowListProperty(std::uint32_t window,
                                                           std::uint32_t property,
                                                           std::uint32_t type) {
    std::vector<std::uint32_t> values;
    if (!usable() || window == 0 || property == XCB_ATOM_NONE) {
        return values;
    }
    xcb_generic_error_t* error = nullptr;
    const auto cookie = xcb_get_property(connection_, 0, window, property, type, 0, kMaxListLength);
    auto reply = takeReply(xcb_get_property_reply(connection_, cookie, &error), &error);
    if (!reply || reply->format != 32 || reply->type != type) {
        return values;
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}

bool X11Platform::topLevelWindowOfClassExists(const std::string& className) {
    if (!usable() || root_ == 0) {
        return false;
    }
    std::unordered_set<xcb_window_t> checked;

    // Looks up WM_CLASS of many windows with pipelined requests.
    auto anyHasClass = [&](const std::vector<xcb_window_t>& windows) {
        std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> pending;
        pending.reserve(windows.size());
        for (xcb_window_t w : windows) {
            if (w != XCB_WINDOW_NONE && checked.insert(w).second) {
                pending.emplace_back(
                    w, xcb_get_property(connection_, 0, w, XCB_ATOM_WM_CLASS,
                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 1024));
            }
        }
        bool found = false;
        for (auto& [w, cookie] : pending) {
            xcb_generic_error_t* error = nullptr;
            auto reply = takeReply(xcb_get_property_reply(connection_, cookie, &error), &error);
            // Keep draining the remaining replies even after a hit.
            if (!found && reply && classPart(reply.get()) == className) {
                found = true;
            }
        }
        return found;
    };

    // Managed clients at any depth of frame nesting, when a window manager lists them.
    if (anyHasClass(windowListProperty(root_, atoms().netClientList, XCB_ATOM_WINDOW))) {
        return true;
    }

    // The client list leaves out withdrawn (hidden) windows and is absent without a
    // window manager, so also look at root's children and their children (frames).
    const std::vector<xcb_window_t> level1 = treeChildren(connection_, xcb_query_tree(connection_, root_));
    std::vector<xcb_query_tree_cookie_t> subtreeCookies;
    subtreeCookies.reserve(level1.size());
    for (xcb_window_t w : level1) {
        subtreeCookies.push_back(xcb_query_tree(connection_, w));
    }
    std::vector<xcb_window_t> level2;
    for (auto cookie : subtreeCookies) {
        const std::vector<xcb_window_t> sub = treeChildren(connection_, cookie);
        level2.insert(level2.end(), sub.begin(), sub.end());
    }
    if (anyHasClass(level1)) {
        return true;
    }
    return anyHasClass(level2);
}

void X11Platform::setWindowClass(WindowId window, const std::string& className) {
    if (!usable() || window == 0) {
        return;
    }
    std::string value = "kivo-whiteboard";
    value.push_back('\0');
    value += className;
    value.push_back('\0');
    requestOk(connection_, xcb_change_property_checked(connection_, XCB_PROP_MODE_REPLACE,
                                                       xcb_window_t(window), XCB_ATOM_WM_CLASS,
                                                       XCB_ATOM_STRING, 8,
                                                       std::uint32_t(value.size()), value.data()));
}

void X11Platform::keepOffTaskbar(WindowId window) {
    if (!usable() || root_ == 0 || window == 0) {
        return;
    }
    const Atoms& a = atoms();
    if (a.netWmState == XCB_ATOM_NONE || a.netWmStateSkipTaskbar == XCB_ATOM_NONE ||
        a.netWmStateSkipPager == XCB_ATOM_NONE) {
        return;
    }
    const auto w = xcb_window_t(window);
    xcb_generic_error_t* error = nullptr;
    auto attributes = takeReply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w),
                                        &error),
        &error);
    if (!attributes) {
        return;
    }
    // A window manager owns _NET_WM_STATE once it manages the window (mapped, or
    // iconic which leaves it unmapped but with WM_STATE set); then it must be asked.
    bool managed = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    if (!managed) {
        const auto wmState = windowListProperty(w, a.wmState, a.wmState);
        managed = !wmState.empty() && wmState.front() != kWmStateWithdrawn;
    }
    if (managed) {
        const std::uint32_t data[5] = {kNetWmStateAdd, a.netWmStateSkipTaskbar,
                                       a.netWmStateSkipPager, kSourceApplication, 0};
        sendRootClientMessage(connection_, root_, w, a.netWmState, data);
        return;
    }
    std::vector<std::uint32_t> states = windowListProperty(w, a.netWmState, XCB_ATOM_ATOM);
    bool changed = false;
    for (std::uint32_t atom : {a.netWmStateSkipTaskbar, a.netWmStateSkipPager}) {
        if (std::find(states.begin(), states.end(), atom) == states.end()) {
            states.push_back(atom);
            changed = true;
        }
    }
    if (changed) {
        requestOk(connection_, xcb_change_property_checked(
                                   connection_, XCB_PROP_MODE_REPLACE, w, a.netWmState,
                                   XCB_ATOM_ATOM, 32, std::uint32_t(states.size()), states.data()));
    }
}

bool X11Platform::writeDpiCompatEntry(const std::string& /*executablePath*/) {
    return true;  // Windows-only concern; nothing to record on X11
}

ScreenSize X11Platform::desktopSize() {
    if (!usable() || root_ == 0) {
        return {};
    }
    // Ask the server rather than the setup block, which goes stale after RandR changes.
    xcb_generic_error_t* error = nullptr;
    auto geometry = takeReply(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), &error), &error);
    if (!geometry) {
        return {};
    }
    return {geometry->width, geometry->height};
}

bool X11Platform::pixelFormatSupported() {
    if (formatChecked_ >= 0) {
        return formatChecked_ == 1;
    }
    formatChecked_ = 0;
    if (!usable() || root_ == 0 || (rootDepth_ != 24 && rootDepth_ != 32)) {
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    bool bppOk = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == rootDepth_) {
            // With 4-byte pixels any pad up to 32 bits leaves rows at width * 4 bytes.
            bppOk = it.data->bits_per_pixel == 32 && it.data->scanline_pad <= 32;
        }
    }
    if (!bppOk) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (; screens.rem > 0; xcb_screen_next(&screens)) {
        if (screens.data->root != root_) {
            continue;
        }
        for (auto d = xcb_screen_allowed_depths_iterator(screens.data); d.rem > 0;
             xcb_depth_next(&d)) {
            if (d.data->depth != rootDepth_) {
                continue;
            }
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                const xcb_visualtype_t* visual = v.data;
                if (visual->visual_id == rootVisual_) {
                    const bool ok = visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                                    visual->red_mask == 0xFF0000u &&
                                    visual->green_mask == 0xFF00u && visual->blue_mask == 0xFFu;
                    formatChecked_ = ok ? 1 : 0;
                    return ok;
                }
            }
        }
    }
    return false;
}

bool X11Platform::grabDesktop(const PixelTarget& target) {
    if (!usable() || root_ == 0 || target.bits == nullptr || target.width <= 0 ||
        target.height <= 0 || target.bytesPerLine < target.width * 4 || !pixelFormatSupported()) {
        return false;
    }
    // Also catches a resolution change since the caller sized the target.
    const ScreenSize size = desktopSize();
    if (size.width != target.width || size.height != target.height) {
        return false;
    }
    if (shmAvailable_ != 0 && grabWithShm(target)) {
        return true;
    }
    return grabWithGetImage(target);
}

bool X11Platform::ensureShmSegment(std::size_t bytes) {
    if (shmAddr_ != nullptr && shmSize_ == bytes) {
        return true;
    }
    releaseShmSegment();

    if (shmAvailable_ < 0) {
        shmAvailable_ = 0;
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection_, &xcb_shm_id);
        if (extension == nullptr || !extension->present) {
            return false;
        }
        xcb_generic_error_t* error = nullptr;
        auto version = takeReply(
            xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), &error),
            &error);
        if (!version) {
            return false;
        }
        shmAvailable_ = 1;
    }

    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return false;  // e.g. over the system limit; GetImage still works
    }
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
#ifdef MADV_POPULATE_WRITE
    // One call instead of a page fault per 4 KiB on the first grab; failure (older
    // kernels) only costs that time back.
    madvise(addr, bytes, MADV_POPULATE_WRITE);
#endif
    const xcb_shm_seg_t seg = xcb_generate_id(connection_);
    const bool attached = requestOk(connection_, xcb_shm_attach_checked(connection_, seg, id, 0));
    // Both sides are attached (or the server refused); removal now means the kernel
    // frees the segment once the last user detaches, even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(addr);
        shmAvailable_ = 0;  // the server cannot reach our memory, e.g. a remote display
        return false;
    }
    shmSeg_ = seg;
    shmAddr_ = static_cast<std::uint8_t*>(addr);
    shmSize_ = bytes;
    return true;
}

void X11Platform::releaseShmSegment() {
    if (shmAddr_ == nullptr) {
        return;
    }
    if (usable()) {
        requestOk(connection_, xcb_shm_detach_checked(connection_, shmSeg_));
    }
    shmdt(shmAddr_);
    shmAddr_ = nullptr;
    shmSeg_ = 0;
    shmSize_ = 0;
}

bool X11Platform::grabWithShm(const PixelTarget& target) {
    const std::size_t stride = std::size_t(target.width) * 4;
    const std::size_t bytes = stride * std::size_t(target.height);
    if (!ensureShmSegment(bytes)) {
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    auto reply = takeReply(
        xcb_shm_get_image_reply(
            connection_,
            xcb_shm_get_image(connection_, root_, 0, 0, std::uint16_t(target.width),
                              std::uint16_t(target.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              shmSeg_, 0),
            &error),
        &error);
    if (!reply || reply->depth != rootDepth_ || reply->size < bytes) {
        return false;
    }
    copyRows(shmAddr_, stride, target, 0, target.height);
    return true;
}

bool X11Platform::grabWithGetImage(const PixelTarget& target) {
    const std::size_t stride = std::size_t(target.width) * 4;
    const int bandRows =
        int(std::clamp<std::size_t>(kMaxBandBytes / stride, 1, std::size_t(target.height)));

    // Pipeline every band, and only touch the target once all of them arrived.
    std::vector<xcb_get_image_cookie_t> cookies;
    for (int y = 0; y < target.height; y += bandRows) {
        const int rows = std::min(bandRows, target.height - y);
        cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0,
                                        std::int16_t(y), std::uint16_t(target.width),
                                        std::uint16_t(rows), ~0u));
    }
    std::vector<Reply<xcb_get_image_reply_t>> bands;
    bands.reserve(cookies.size());
    bool ok = true;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        auto reply = takeReply(xcb_get_image_reply(connection_, cookies[i], &error), &error);
        const int rows = std::min(bandRows, target.height - int(i) * bandRows);
        if (!reply || reply->depth != rootDepth_ ||
            std::size_t(xcb_get_image_data_length(reply.get())) < stride * std::size_t(rows)) {
            ok = false;  // keep draining so no reply is left behind
        }
        bands.push_back(std::move(reply));
    }
    if (!ok) {
        return false;
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const int firstRow = int(i) * bandRows;
        copyRows(xcb_get_image_data(bands[i].get()), stride, target, firstRow,
                 std::min(bandRows, target.height - firstRow));
    }
    return true;
}

bool X11Platform::windowManagerRunning() {
    const Atoms& a = atoms();
    const auto check = windowListProperty(root_, a.netSupportingWmCheck, XCB_ATOM_WINDOW);
    if (check.empty() || check.front() == 0) {
        return false;
    }
    // A crashed window manager leaves the root property behind; its child window,
    // pointing at itself, only exists while it runs.
    const auto self = windowListProperty(check.front(), a.netSupportingWmCheck, XCB_ATOM_WINDOW);
    return !self.empty() && self.front() == check.front();
}

bool X11Platform::isAncestorOrSelf(std::uint32_t ancestor, std::uint32_t window) {
    // Bounded: real window trees are shallow, and a vanished window ends the walk.
    for (int depth = 0; depth < 32 && window != XCB_WINDOW_NONE; ++depth) {
        if (window == ancestor) {
            return true;
        }
        if (window == root_) {
            return false;
        }
        xcb_generic_error_t* error = nullptr;
        auto tree = takeReply(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), &error), &error);
        if (!tree) {
            return false;
        }
        window = tree->parent;
    }
    return false;
}

bool X11Platform::isForeground(std::uint32_t window, bool windowManager) {
    if (windowManager) {
        const auto active = windowListProperty(root_, atoms().netActiveWindow, XCB_ATOM_WINDOW);
        // The window manager may name the client or, for some, its frame.
        if (!active.empty() && active.front() != XCB_WINDOW_NONE &&
            active.front() != root_ && isAncestorOrSelf(active.front(), window)) {
            return true;
        }
    }
    xcb_generic_error_t* error = nullptr;
    auto focus = takeReply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), &error), &error);
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return false;
    }
    return isAncestorOrSelf(window, focus->focus);
}

bool X11Platform::forceForeground(WindowId window) {
    if (!usable() || root_ == 0 || window == 0) {
        return false;
    }
    const auto w = xcb_window_t(window);
    xcb_generic_error_t* error = nullptr;
    auto attributes = takeReply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w),
                                        &error),
        &error);
    if (!attributes) {
        return false;  // no such window
    }

    const std::uint32_t stackMode = XCB_STACK_MODE_ABOVE;
    requestOk(connection_, xcb_configure_window_checked(
                               connection_, w, XCB_CONFIG_WINDOW_STACK_MODE, &stackMode));

    const Atoms& a = atoms();
    const bool windowManager = windowManagerRunning();
    const auto supported = windowListProperty(root_, a.netSupported, XCB_ATOM_ATOM);
    const bool activeSupported =
        std::find(supported.begin(), supported.end(), a.netActiveWindow) != supported.end();
    if (a.netActiveWindow != XCB_ATOM_NONE && (windowManager || activeSupported)) {
        const std::uint32_t data[5] = {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0};
        sendRootClientMessage(connection_, root_, w, a.netActiveWindow, data);
    }
    if (!windowManager) {
        // Fails harmlessly (BadMatch) while the window is not viewable.
        requestOk(connection_, xcb_set_input_focus_checked(
                                   connection_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME));
    }
    xcb_flush(connection_);

    // The window manager acts asynchronously; give it a short, bounded moment.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(100);
    while (true) {
        if (isForeground(w, windowManager)) {
            return true;
        }
        if (!windowManager || Clock::now() >= deadline || !usable()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ScreenPoint X11Platform::cursorPosition() {
    if (!usable() || root_ == 0) {
        return {};
    }
    xcb_generic_error_t* error = nullptr;
    auto pointer = takeReply(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), &error),
        &error);
    if (!pointer) {
        return {};
    }
    return {pointer->root_x, pointer->root_y};
}

std::vector<X11Platform::WindowInfo> X11Platform::describeWindows(
    const std::vector<std::uint32_t>& windows) {
    std::vector<WindowInfo> infos(windows.size());
    if (!usable() || windows.empty()) {
        return infos;
    }
    const Atoms& a = atoms();
    const bool haveNetName = a.netWmName != XCB_ATOM_NONE && a.utf8String != XCB_ATOM_NONE;
    struct Pending {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t netName;
        xcb_get_property_cookie_t name;
    };
    // Everything is sent before any reply is read: one round trip for the whole list.
    std::vector<Pending> pending;
    pending.reserve(windows.size());
    for (std::uint32_t w : windows) {
        Pending p{};
        p.attributes = xcb_get_window_attributes(connection_, w);
        if (haveNetName) {
            p.netName = xcb_get_property(connection_, 0, w, a.netWmName, a.utf8String, 0,
                                         kMaxTitleLength);
        }
        p.name = xcb_get_property(connection_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY,
                                  0, kMaxTitleLength);
        pending.push_back(p);
    }
    // Windows may vanish meanwhile; their errors just leave the entry empty.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        auto attributes = takeReply(
            xcb_get_window_attributes_reply(connection_, pending[i].attributes, &error), &error);
        infos[i].viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (haveNetName) {
            auto netName = takeReply(
                xcb_get_property_reply(connection_, pending[i].netName, &error), &error);
            if (netName && netName->type == a.utf8String) {
                infos[i].title = titleText(netName.get());
            }
        }
        auto name =
            takeReply(xcb_get_property_reply(connection_, pending[i].name, &error), &error);
        if (infos[i].title.empty()) {
            infos[i].title = titleText(name.get());
        }
    }
    return infos;
}

std::vector<std::string> X11Platform::topLevelWindowTitles() {
    std::vector<std::string> titles;
    if (!usable() || root_ == 0) {
        return titles;
    }
    // The window manager's stacking list names clients, not frames, bottom to top; a
    // crashed manager leaves a stale one behind, hence the liveness check.
    std::vector<std::uint32_t> stacking =
        windowListProperty(root_, atoms().netClientListStacking, XCB_ATOM_WINDOW);
    if (!stacking.empty() && windowManagerRunning()) {
        std::reverse(stacking.begin(), stacking.end());
        for (auto& info : describeWindows(stacking)) {
            titles.push_back(std::move(info.title));
        }
        return titles;
    }

    // Without that list: root's children, also bottom to top. Unmapped ones are skipped
    // as a window manager's list would leave out withdrawn windows too.
    std::vector<std::uint32_t> topLevel = treeChildren(connection_, xcb_query_tree(connection_, root_));
    std::reverse(topLevel.begin(), topLevel.end());
    std::vector<WindowInfo> infos = describeWindows(topLevel);

    // An untitled window may be a frame: look for a titled client among its children.
    std::vector<std::size_t> untitled;
    std::vector<xcb_query_tree_cookie_t> subtreeCookies;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].viewable && infos[i].title.empty()) {
            untitled.push_back(i);
            subtreeCookies.push_back(xcb_query_tree(connection_, topLevel[i]));
        }
    }
    std::vector<std::uint32_t> inner;      // all those children, each frame's topmost first
    std::vector<std::size_t> innerOwner;  // index into topLevel
    for (std::size_t k = 0; k < subtreeCookies.size(); ++k) {
        const std::vector<xcb_window_t> sub = treeChildren(connection_, subtreeCookies[k]);
        for (auto it = sub.rbegin(); it != sub.rend(); ++it) {
            inner.push_back(*it);
            innerOwner.push_back(untitled[k]);
        }
    }
    std::vector<WindowInfo> innerInfos = describeWindows(inner);
    for (std::size_t j = 0; j < innerInfos.size(); ++j) {
        WindowInfo& owner = infos[innerOwner[j]];
        if (owner.title.empty() && innerInfos[j].viewable) {
            owner.title = std::move(innerInfos[j].title);
        }
    }

    for (auto& info : infos) {
        if (info.viewable) {
            titles.push_back(std::move(info.title));
        }
    }
    return titles;
}

bool X11Platform::xtestAvailable() {
    if (xtestAvailable_ >= 0) {
        return xtestAvailable_ == 1;
    }
    xtestAvailable_ = 0;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_test_id);
    if (extension == nullptr || !extension->present) {
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    auto version = takeReply(
        xcb_test_get_version_reply(
            connection_, xcb_test_get_version(connection_, XCB_TEST_MAJOR_VERSION,
                                              XCB_TEST_MINOR_VERSION),
            &error),
        &error);
    xtestAvailable_ = version ? 1 : 0;
    return xtestAvailable_ == 1;
}

void X11Platform::clickAt(ScreenPoint at, int holdMilliseconds) {
    if (!usable() || root_ == 0 || !xtestAvailable()) {
        return;
    }
    const auto x = std::int16_t(std::clamp(at.x, int(INT16_MIN), int(INT16_MAX)));
    const auto y = std::int16_t(std::clamp(at.y, int(INT16_MIN), int(INT16_MAX)));
    const auto motion = xcb_test_fake_input_checked(connection_, XCB_MOTION_NOTIFY, kAbsoluteMotion,
                                                    XCB_CURRENT_TIME, root_, x, y, 0);
    const auto press = xcb_test_fake_input_checked(connection_, XCB_BUTTON_PRESS, kLeftButton,
                                                   XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(connection_);
    // Waiting for the server here starts the hold only once the press has happened.
    requestOk(connection_, motion);
    requestOk(connection_, press);
    // Deliberately blocking: the hold is the point, and the caller waits for the click.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(holdMilliseconds, 0)));
    // Released even if the press failed, so no button is left held down.
    const auto release = xcb_test_fake_input_checked(connection_, XCB_BUTTON_RELEASE, kLeftButton,
                                                     XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(connection_);
    requestOk(connection_, release);
}

int X11Platform::repaintSettleMilliseconds() {
    return usable() ? kRepaintSettleMilliseconds : 0;
}

std::vector<std::uint8_t> X11Platform::keycodesFor(std::uint32_t keysym) {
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
    for (const xcb_keycode_t* k = found; k != nullptr && *k != XCB_NO_SYMBOL; ++k) {
        keycodes.push_back(*k);
    }
    std::free(found);
    return keycodes;
}

std::uint16_t X11Platform::numLockMask() {
    const std::vector<std::uint8_t> numLockKeys = keycodesFor(XK_Num_Lock);
    if (numLockKeys.empty()) {
        return 0;
    }
    xcb_generic_error_t* error = nullptr;
    auto mapping = takeReply(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), &error),
        &error);
    if (!mapping) {
        return 0;
    }
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    if (xcb_get_modifier_mapping_keycodes_length(mapping.get()) < 8 * perModifier) {
        return 0;
    }
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + k];
            if (keycode != 0 && std::find(numLockKeys.begin(), numLockKeys.end(), keycode) !=
                                    numLockKeys.end()) {
                return std::uint16_t(1u << modifier);
            }
        }
    }
    return 0;
}

std::vector<std::uint16_t> X11Platform::lockCombinations(std::uint16_t numLock) {
    // A passive grab matches the exact modifier state, so the key must also be grabbed
    // with every state of the lock keys the user may have switched on.
    std::vector<std::uint16_t> combinations = {0, XCB_MOD_MASK_LOCK};
    if (numLock != 0 && numLock != XCB_MOD_MASK_LOCK) {
        combinations.push_back(numLock);
        combinations.push_back(std::uint16_t(numLock | XCB_MOD_MASK_LOCK));
    }
    return combinations;
}

bool X11Platform::keycodeHeldByUs(std::uint8_t keycode) const {
    return std::any_of(hotkeys_.begin(), hotkeys_.end(),
                       [&](const auto& entry) { return entry.second.keycode == keycode; });
}

void X11Platform::ungrabKey(std::uint8_t keycode, std::uint16_t numLock) {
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

bool X11Platform::registerHotkey(WindowId /*window: the root takes X11 grabs*/,
                                 const std::string& name, int virtualKey) {
    if (!usable() || root_ == 0) {
        return false;
    }
    const std::vector<std::uint8_t> keycodes = keycodesFor(keysymForVirtualKey(virtualKey));
    if (keycodes.empty()) {
        return false;
    }
    const std::uint8_t keycode = keycodes.front();
    const std::uint16_t numLock = numLockMask();
    const std::vector<std::uint16_t> combinations = lockCombinations(numLock);

    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t modifiers : combinations) {
        cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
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

    const auto previous = hotkeys_.find(name);
    if (previous != hotkeys_.end()) {
        const Hotkey old = previous->second;
        hotkeys_.erase(previous);
        if (old.keycode != keycode && !keycodeHeldByUs(old.keycode)) {
            ungrabKey(old.keycode, old.numLock);
        }
    }
    hotkeys_[name] = Hotkey{keycode, virtualKey, numLock};
    return true;
}

void X11Platform::releaseHotkey(WindowId /*window*/, const std::string& name) {
    const auto found = hotkeys_.find(name);
    if (found == hotkeys_.end()) {
        return;
    }
    const Hotkey hotkey = found->second;
    hotkeys_.erase(found);
    // Another name may share the key; its grab must stay.
    if (!keycodeHeldByUs(hotkey.keycode)) {
        ungrabKey(hotkey.keycode, hotkey.numLock);
    }
}

int X11Platform::hotkeyPressed(const void* nativeEvent) {
    // Runs for every event the application gets: no requests, no allocation.
    if (nativeEvent == nullptr) {
        return 0;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(nativeEvent);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        // Keeps later registrations on the current keyboard map; sends a request
        // without waiting for it.
        if (keySymbols_ != nullptr && usable()) {
            xcb_refresh_keyboard_mapping(
                keySymbols_,
                const_cast<xcb_mapping_notify_event_t*>(
                    reinterpret_cast<const xcb_mapping_notify_event_t*>(event)));
        }
        return 0;
    }
    if (type != XCB_KEY_PRESS || hotkeys_.empty()) {
        return 0;
    }
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    for (const auto& [name, hotkey] : hotkeys_) {
        const std::uint16_t locks = XCB_MOD_MASK_LOCK | hotkey.numLock;
        if (hotkey.keycode == press->detail && (press->state & kModifierBits & ~locks) == 0) {
            return hotkey.virtualKey;
        }
    }
    return 0;
}

void X11Platform::playSoundAsync(const std::string& path) {
    if (connection_ == nullptr) {
        return;
    }
    if (sound_ == nullptr) {
        // libcanberra's ALSA backend would otherwise print a screenful to stderr for
        // each sound on a machine without a sound card.
        snd_lib_error_set_handler(ignoreAlsaError);
        if (ca_context_create(&sound_) != CA_SUCCESS) {
            sound_ = nullptr;
            return;
        }
        ca_context_change_props(sound_, CA_PROP_APPLICATION_NAME, "Kivo Whiteboard",
                                CA_PROP_APPLICATION_ID, "kivo-whiteboard", nullptr);
    }
    // Results are ignored: no sound device is normal, and a sound is never worth a message.
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(path, error)) {
        ca_context_play(sound_, 0, CA_PROP_MEDIA_FILENAME, path.c_str(), nullptr);
        return;
    }
    if (ca_context_play(sound_, 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION,
                        "Action finished", nullptr) != CA_SUCCESS) {
        ca_context_play(sound_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                        "Action finished", nullptr);
    }
}

}  // namespace kivo
