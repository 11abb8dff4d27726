#pragma once
// The xcb plumbing the X11 services share: a connection owned by the caller, the
// screen's root, the atoms they use and a few request helpers.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace kivo::x11 {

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

bool requestOk(xcb_connection_t* c, xcb_void_cookie_t cookie);

// Qt's name for the kind of native event that carries xcb events.
inline constexpr std::string_view kXcbEventType = "xcb_generic_event_t";

// The children of a query-tree reply, bottom to top; none when the window is gone.
std::vector<xcb_window_t> treeChildren(xcb_connection_t* c, xcb_query_tree_cookie_t cookie);

struct Atoms {
    xcb_atom_t netClientList = 0;
    xcb_atom_t netWmState = 0;
    xcb_atom_t netWmStateSkipTaskbar = 0;
    xcb_atom_t netWmStateSkipPager = 0;
    xcb_atom_t netWmStateAbove = 0;
    xcb_atom_t netActiveWindow = 0;
    xcb_atom_t netSupported = 0;
    xcb_atom_t netSupportingWmCheck = 0;
    xcb_atom_t wmState = 0;
    xcb_atom_t netClientListStacking = 0;
    xcb_atom_t netWmName = 0;
    xcb_atom_t utf8String = 0;
};

class XcbSession {
public:
    // `connection` stays owned by the caller; nullptr makes the session unusable.
    XcbSession(xcb_connection_t* connection, int screenNumber);

    xcb_connection_t* connection() const { return connection_; }
    bool usable() const;
    // 0 when the screen was not found.
    xcb_window_t root() const { return root_; }
    xcb_visualid_t rootVisual() const { return rootVisual_; }
    std::uint8_t rootDepth() const { return rootDepth_; }

    const Atoms& atoms();
    std::vector<std::uint32_t> windowListProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    bool windowManagerRunning();
    // A compositing manager owns the screen's _NET_WM_CM_Sn selection while it runs.
    bool compositingManagerRunning();
    // A client message about `window` sent to `to` for the clients that asked for `eventMask`
    // there (none: the client that made `to`).
    bool sendClientMessage(xcb_window_t to, std::uint32_t eventMask, xcb_window_t window, xcb_atom_t type,
                           const std::uint32_t (&data)[5]);
    // A client message to the window manager about `window`, sent through the root.
    void sendRootClientMessage(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_visualid_t rootVisual_ = 0;
    std::uint8_t rootDepth_ = 0;
    int screenNumber_ = 0;
    bool atomsInterned_ = false;
    Atoms atoms_;
};

// What every service builds on: the session and shorthands for its parts.
class XcbService {
protected:
    explicit XcbService(XcbSession& session)
        : session_(session),
          connection_(session.connection()),
          root_(session.root()),
          rootVisual_(session.rootVisual()),
          rootDepth_(session.rootDepth()) {}

    bool usable() const { return session_.usable(); }
    const Atoms& atoms() { return session_.atoms(); }
    std::vector<std::uint32_t> windowListProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        return session_.windowListProperty(window, property, type);
    }

    XcbSession& session_;
    xcb_connection_t* const connection_;
    const xcb_window_t root_;
    const xcb_visualid_t rootVisual_;
    const std::uint8_t rootDepth_;
};

}  // namespace kivo::x11
