#include "WindowState.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kivo::x11 {

namespace {
constexpr std::uint32_t kNetWmStateRemove = 0;
constexpr std::uint32_t kNetWmStateAdd = 1;
constexpr std::uint32_t kSourcePager = 2;        // _NET_ACTIVE_WINDOW: from a pager/tool
constexpr std::uint32_t kSourceApplication = 1;  // _NET_WM_STATE: from a normal client
constexpr std::uint32_t kWmStateWithdrawn = 0;
}  // namespace

void WindowState::keepOffTaskbar(WindowId window) {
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
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), &error), &error);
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
        const std::uint32_t data[5] = {kNetWmStateAdd, a.netWmStateSkipTaskbar, a.netWmStateSkipPager,
                                       kSourceApplication, 0};
        session_.sendRootClientMessage(w, a.netWmState, data);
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
        requestOk(connection_,
                  xcb_change_property_checked(connection_, XCB_PROP_MODE_REPLACE, w, a.netWmState, XCB_ATOM_ATOM, 32,
                                              std::uint32_t(states.size()), states.data()));
    }
}

void WindowState::setAboveOthers(WindowId window, bool above) {
    const Atoms& a = atoms();
    if (!usable() || window == 0 || a.netWmState == XCB_ATOM_NONE || a.netWmStateAbove == XCB_ATOM_NONE) {
        return;
    }
    // The window is up and managed: its manager owns the state and must be asked.
    const std::uint32_t data[5] = {above ? kNetWmStateAdd : kNetWmStateRemove, a.netWmStateAbove, 0,
                                   kSourceApplication, 0};
    session_.sendRootClientMessage(xcb_window_t(window), a.netWmState, data);
}

void WindowState::keepAbove(WindowId window, WindowId owner) {
    if (!usable() || window == 0) {
        return;
    }
    if (owner == 0) {
        requestOk(connection_, xcb_delete_property_checked(connection_, xcb_window_t(window), XCB_ATOM_WM_TRANSIENT_FOR));
        return;
    }
    // A transient stays above its owner, in the owner's layer when that one is higher. The
    // property is written again even when unchanged: the change is what makes a window
    // manager look at it once more.
    const auto parent = xcb_window_t(owner);
    requestOk(connection_, xcb_change_property_checked(connection_, XCB_PROP_MODE_REPLACE, xcb_window_t(window),
                                                       XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &parent));
    if (!session_.windowManagerRunning()) {
        // Nobody reads the tie: the window goes right above its owner itself.
        const std::uint32_t values[] = {parent, XCB_STACK_MODE_ABOVE};
        requestOk(connection_, xcb_configure_window_checked(connection_, xcb_window_t(window),
                                                            XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                                            values));
    }
}

bool WindowState::isAncestorOrSelf(std::uint32_t ancestor, std::uint32_t window) {
    // Bounded: real window trees are shallow, and a vanished window ends the walk.
    for (int depth = 0; depth < 32 && window != XCB_WINDOW_NONE; ++depth) {
        if (window == ancestor) {
            return true;
        }
        if (window == root_) {
            return false;
        }
        xcb_generic_error_t* error = nullptr;
        auto tree = takeReply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), &error), &error);
        if (!tree) {
            return false;
        }
        window = tree->parent;
    }
    return false;
}

bool WindowState::isForeground(std::uint32_t window, bool windowManager) {
    if (windowManager) {
        const auto active = windowListProperty(root_, atoms().netActiveWindow, XCB_ATOM_WINDOW);
        // The window manager may name the client or, for some, its frame.
        if (!active.empty() && active.front() != XCB_WINDOW_NONE && active.front() != root_ &&
            isAncestorOrSelf(active.front(), window)) {
            return true;
        }
    }
    xcb_generic_error_t* error = nullptr;
    auto focus = takeReply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), &error), &error);
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return false;
    }
    return isAncestorOrSelf(window, focus->focus);
}

WindowId WindowState::foregroundWindow() {
    if (!usable() || root_ == 0) {
        return 0;
    }
    if (session_.windowManagerRunning()) {
        const auto active = windowListProperty(root_, atoms().netActiveWindow, XCB_ATOM_WINDOW);
        if (!active.empty() && active.front() != root_) {
            return active.front();
        }
    }
    // Without a manager the focus itself, walked up to the root's child that holds it.
    xcb_generic_error_t* error = nullptr;
    auto focus = takeReply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), &error), &error);
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        return 0;
    }
    xcb_window_t window = focus->focus;
    for (int depth = 0; depth < 32 && window != root_; ++depth) {
        auto tree = takeReply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), &error), &error);
        if (!tree) {
            return 0;
        }
        if (tree->parent == root_) {
            return window;
        }
        window = tree->parent;
    }
    return 0;
}

bool WindowState::forceForeground(WindowId window) {
    if (!usable() || root_ == 0 || window == 0) {
        return false;
    }
    const auto w = xcb_window_t(window);
    xcb_generic_error_t* error = nullptr;
    auto attributes = takeReply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w), &error), &error);
    if (!attributes) {
        return false;  // no such window
    }

    const std::uint32_t stackMode = XCB_STACK_MODE_ABOVE;
    requestOk(connection_, xcb_configure_window_checked(connection_, w, XCB_CONFIG_WINDOW_STACK_MODE, &stackMode));

    const Atoms& a = atoms();
    const bool windowManager = session_.windowManagerRunning();
    const auto supported = windowListProperty(root_, a.netSupported, XCB_ATOM_ATOM);
    const bool activeSupported = std::find(supported.begin(), supported.end(), a.netActiveWindow) != supported.end();
    if (a.netActiveWindow != XCB_ATOM_NONE && (windowManager || activeSupported)) {
        const std::uint32_t data[5] = {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0};
        session_.sendRootClientMessage(w, a.netActiveWindow, data);
    }
    if (!windowManager) {
        // Fails harmlessly (BadMatch) while the window is not viewable.
        requestOk(connection_,
                  xcb_set_input_focus_checked(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME));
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

}  // namespace kivo::x11
