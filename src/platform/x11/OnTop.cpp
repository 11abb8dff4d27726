#include "OnTop.h"

#include <algorithm>

namespace kivo::x11 {

namespace {
constexpr int kMostRaisesPerSecond = 20;

// The notify events that SubstructureNotify on the root brings: each starts with the window
// that was selected on (`event`) and the one it is about (`window`).
struct NotifyHead {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    xcb_window_t event;
    xcb_window_t window;
};
}  // namespace

void OnTop::keepOnTop(WindowId window) {
    if (!usable() || root_ == 0 || window == 0) {
        return;
    }
    const auto w = xcb_window_t(window);
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) {
        windows_.push_back(w);
    }
    watchRoot();
    raise(w);
    xcb_flush(connection_);
}

void OnTop::raise(xcb_window_t window) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void OnTop::releaseOnTop(WindowId window) { std::erase(windows_, xcb_window_t(window)); }

void OnTop::watchRoot() {
    if (watching_) {
        return;
    }
    // Added to what this connection (the toolkit's) already selects on the root, which stays.
    xcb_generic_error_t* error = nullptr;
    auto attributes = takeReply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), &error), &error);
    if (!attributes) {
        return;
    }
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    watching_ = requestOk(connection_,
                          xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
}

void OnTop::raiseAll() {
    const auto now = std::chrono::steady_clock::now();
    if (now - second_ >= std::chrono::seconds(1)) {
        second_ = now;
        raisesThisSecond_ = 0;
    }
    if (++raisesThisSecond_ > kMostRaisesPerSecond) {
        return;
    }
    for (const xcb_window_t w : windows_) {
        raise(w);
    }
    xcb_flush(connection_);
}

bool OnTop::stackingEvent(std::string_view eventType, const void* nativeEvent) {
    // Runs for every event the application gets: a request only when something was stacked.
    if (!watching_ || nativeEvent == nullptr || eventType != kXcbEventType) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(nativeEvent);
    const std::uint8_t type = event->response_type & ~0x80;
    switch (type) {
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_CREATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
            break;
        default:
            return false;
    }
    const auto* head = reinterpret_cast<const NotifyHead*>(event);
    // The root's own changes (its size) and our own windows' news are the toolkit's.
    if (head->event != root_ || head->window == root_) {
        return false;
    }
    bool stacked = false;
    if (std::find(windows_.begin(), windows_.end(), head->window) == windows_.end()) {
        // A window of a manager's or another client's that may now lie over ours; other
        // unmanaged windows (menus, tooltips, our lists) are left above, or two would fight.
        if (type == XCB_CONFIGURE_NOTIFY) {
            stacked = !reinterpret_cast<const xcb_configure_notify_event_t*>(event)->override_redirect;
        } else if (type == XCB_MAP_NOTIFY) {
            stacked = !reinterpret_cast<const xcb_map_notify_event_t*>(event)->override_redirect;
        } else {
            stacked = type == XCB_CIRCULATE_NOTIFY;
        }
    }
    if (stacked && !windows_.empty()) {
        raiseAll();
    }
    // The toolkit takes a root configure as news of the monitors (xrandr --delmonitor shows
    // only so): it sees those. The rest it never asked for.
    return type != XCB_CONFIGURE_NOTIFY;
}

}  // namespace kivo::x11
