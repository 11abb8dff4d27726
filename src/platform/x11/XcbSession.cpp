/*
 * Gives the X11 services their common ground: the chosen screen's root, the interned atoms, and
 * helpers that read list properties and send client messages. Requests here wait for the server's
 * answer, so each call can block for a round trip or more. Failures come back as empty lists,
 * false or zero ids, and the xcb errors are freed on the way. The window manager check builds on
 * atoms() and windowListProperty, which both cope with an unusable connection.
 */
#include "XcbSession.h"

#include <string>

#include <cstring>
#include <iterator>

namespace kivo::x11 {

namespace {
// 65536 units are 256 KiB; a longer property is cut to its first 65536 values.
constexpr std::uint32_t kMaxListLength = 1u << 16;  // in 32-bit units
}

// Waits for the server to process the request. The cookie must come from a _checked variant,
// because errors of unchecked requests go to the event queue instead.
bool requestOk(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool ok = error == nullptr;
    std::free(error);
    return ok;
}

// Takes a cookie and not a window, so a caller can send several queries before collecting the
// first reply.
std::vector<xcb_window_t> treeChildren(xcb_connection_t* c, xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    auto tree = takeReply(xcb_query_tree_reply(c, cookie, &error), &error);
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The ids are copied because the children pointer points into the reply, which is freed on
    // return.
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

XcbSession::XcbSession(xcb_connection_t* connection, int screenNumber)
    : connection_(connection), screenNumber_(screenNumber) {
    // Without the test for a negative number the loop below would run zero times and silently pick
    // the first screen.
    if (!usable() || screenNumber < 0) {
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    // Nothing is left when the number is too high: on a server with two screens, number 2 steps
    // past both and root_ stays 0.
    if (it.rem > 0) {
        root_ = it.data->root;
        rootVisual_ = it.data->root_visual;
        rootDepth_ = it.data->root_depth;
    }
}

// An xcb connection that has failed stays failed, so once this turns false it does not recover.
bool XcbSession::usable() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }

// The reference is to the session's own member, so it stays valid as long as the session does. On
// an unusable connection that never interned them, the atoms are all XCB_ATOM_NONE, which
// windowListProperty answers with an empty list.
const Atoms& XcbSession::atoms() {
    if (atomsInterned_ || !usable()) {
        return atoms_;
    }
    struct Entry {
        const char* name;
        xcb_atom_t* slot;
    };
    const Entry entries[] = {
        {"_NET_CLIENT_LIST", &atoms_.netClientList},
        {"_NET_WM_STATE", &atoms_.netWmState},
        {"_NET_WM_STATE_SKIP_TASKBAR", &atoms_.netWmStateSkipTaskbar},
        {"_NET_WM_STATE_SKIP_PAGER", &atoms_.netWmStateSkipPager},
        {"_NET_WM_STATE_ABOVE", &atoms_.netWmStateAbove},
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
        // The 0 asks the server to create a missing atom, so XCB_ATOM_NONE in a slot means the
        // request failed, not that nobody uses the name.
        cookies[i] = xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(entries[i].name)), entries[i].name);
    }
    bool all = true;
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        xcb_generic_error_t* error = nullptr;
        auto reply = takeReply(xcb_intern_atom_reply(connection_, cookies[i], &error), &error);
        *entries[i].slot = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        // One failed reply is enough to have the whole list requested again on the next call; the
        // atoms that did arrive can be used meanwhile.
        all = all && reply;
    }
    atomsInterned_ = all;  // retry next time if the server hiccuped
    return atoms_;
}

// Reads a property holding 32-bit values, such as window ids or atoms. Empty covers an absent
// property, a vanished window and a property of another type alike. The type must be a real atom,
// since the wildcard type would never equal the type in the reply.
std::vector<std::uint32_t> XcbSession::windowListProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    std::vector<std::uint32_t> values;
    if (!usable() || window == 0 || property == XCB_ATOM_NONE) {
        return values;
    }
    xcb_generic_error_t* error = nullptr;
    const auto cookie = xcb_get_property(connection_, 0, window, property, type, 0, kMaxListLength);
    auto reply = takeReply(xcb_get_property_reply(connection_, cookie, &error), &error);
    // A missing property still gets a reply, with format 0 and no type, so a reply alone does not
    // prove there is data.
    if (!reply || reply->format != 32 || reply->type != type) {
        return values;
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes give three values.
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}

// Asks the server afresh on each call, so a window manager that starts or stops later is noticed.
bool XcbSession::windowManagerRunning() {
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

bool XcbSession::compositingManagerRunning() {
    if (!usable()) {
        return false;
    }
    // The name depends on the screen, _NET_WM_CM_S0 for screen 0, which keeps it out of the fixed
    // list in atoms().
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber_);
    xcb_generic_error_t* error = nullptr;
    auto atom = takeReply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, std::uint16_t(name.size()), name.c_str()),
                              &error),
        &error);
    // Only asked for: an atom nobody made has no owner.
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    auto owner =
        takeReply(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom->atom), &error),
                  &error);
    return owner && owner->owner != XCB_NONE;
}

// True means the server accepted the request, not that a client received the message or acted on
// it.
bool XcbSession::sendClientMessage(xcb_window_t to, std::uint32_t eventMask, xcb_window_t window, xcb_atom_t type,
                                   const std::uint32_t (&data)[5]) {
    xcb_client_message_event_t event;
    // Clears the fields not set below too, so no stray stack bytes are sent.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    // data is a reference to an array, so sizeof gives its full 20 bytes and not the size of a
    // pointer.
    std::memcpy(event.data.data32, data, sizeof data);
    // xcb copies a fixed 32 bytes from the pointer; the event struct is exactly that.
    static_assert(sizeof event == 32);
    return requestOk(connection_,
                     xcb_send_event_checked(connection_, 0, to, eventMask, reinterpret_cast<const char*>(&event)));
}

// Window managers select these substructure events on the root, which is how the message reaches
// them. The result is dropped, so a caller does not learn of a failure here.
void XcbSession::sendRootClientMessage(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]) {
    sendClientMessage(root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, window, type,
                      data);
}

}  // namespace kivo::x11
