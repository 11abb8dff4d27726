#include "WindowLookup.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace kivo::x11 {

namespace {

constexpr std::uint32_t kMaxTitleLength = 1024 / 4;  // in 32-bit units

bool validUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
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
    const auto* data = static_cast<const char*>(xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply)));
    const int length = xcb_get_property_value_length(const_cast<xcb_get_property_reply_t*>(reply));
    const char* end = data + length;
    const char* instanceEnd = std::find(data, end, '\0');
    if (instanceEnd == end) {
        return {};
    }
    const char* classBegin = instanceEnd + 1;
    return std::string(classBegin, std::find(classBegin, end, '\0'));
}

}  // namespace

bool WindowLookup::topLevelWindowOfClassExists(const std::string& className) {
    return findWindowOfClass(className, false) != XCB_WINDOW_NONE;
}

WindowId WindowLookup::shownWindowOfClass(const std::string& className) { return findWindowOfClass(className, true); }

std::uint32_t WindowLookup::findWindowOfClass(const std::string& className, bool onlyViewable) {
    if (!usable() || root_ == 0) {
        return XCB_WINDOW_NONE;
    }
    std::unordered_set<xcb_window_t> checked;

    // Looks up WM_CLASS (and the map state) of many windows with pipelined requests.
    auto withClass = [&](const std::vector<xcb_window_t>& windows) {
        struct Pending {
            xcb_window_t window;
            xcb_get_property_cookie_t classCookie;
            xcb_get_window_attributes_cookie_t attributesCookie;
        };
        std::vector<Pending> pending;
        pending.reserve(windows.size());
        for (xcb_window_t w : windows) {
            if (w != XCB_WINDOW_NONE && checked.insert(w).second) {
                pending.push_back(
                    {w, xcb_get_property(connection_, 0, w, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                     xcb_get_window_attributes(connection_, w)});
            }
        }
        xcb_window_t found = XCB_WINDOW_NONE;
        for (auto& p : pending) {
            xcb_generic_error_t* error = nullptr;
            auto reply = takeReply(xcb_get_property_reply(connection_, p.classCookie, &error), &error);
            auto attributes =
                takeReply(xcb_get_window_attributes_reply(connection_, p.attributesCookie, &error), &error);
            // Keep draining the remaining replies even after a hit.
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            if (found == XCB_WINDOW_NONE && reply && classPart(reply.get()) == className && (shown || !onlyViewable)) {
                found = p.window;
            }
        }
        return found;
    };

    // Managed clients at any depth of frame nesting, when a window manager lists them.
    if (const auto w = withClass(windowListProperty(root_, atoms().netClientList, XCB_ATOM_WINDOW))) {
        return w;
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
    if (const auto w = withClass(level1)) {
        return w;
    }
    return withClass(level2);
}

void WindowLookup::setWindowClass(WindowId window, const std::string& className) {
    if (!usable() || window == 0) {
        return;
    }
    std::string value = "kivo-whiteboard";
    value.push_back('\0');
    value += className;
    value.push_back('\0');
    requestOk(connection_,
              xcb_change_property_checked(connection_, XCB_PROP_MODE_REPLACE, xcb_window_t(window), XCB_ATOM_WM_CLASS,
                                          XCB_ATOM_STRING, 8, std::uint32_t(value.size()), value.data()));
}

std::vector<WindowLookup::WindowInfo> WindowLookup::describeWindows(const std::vector<std::uint32_t>& windows) {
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
            p.netName = xcb_get_property(connection_, 0, w, a.netWmName, a.utf8String, 0, kMaxTitleLength);
        }
        p.name = xcb_get_property(connection_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxTitleLength);
        pending.push_back(p);
    }
    // Windows may vanish meanwhile; their errors just leave the entry empty.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        auto attributes =
            takeReply(xcb_get_window_attributes_reply(connection_, pending[i].attributes, &error), &error);
        infos[i].viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (haveNetName) {
            auto netName = takeReply(xcb_get_property_reply(connection_, pending[i].netName, &error), &error);
            if (netName && netName->type == a.utf8String) {
                infos[i].title = titleText(netName.get());
            }
        }
        auto name = takeReply(xcb_get_property_reply(connection_, pending[i].name, &error), &error);
        if (infos[i].title.empty()) {
            infos[i].title = titleText(name.get());
        }
    }
    return infos;
}

std::vector<std::string> WindowLookup::topLevelWindowTitles() {
    std::vector<std::string> titles;
    if (!usable() || root_ == 0) {
        return titles;
    }
    // The window manager's stacking list names clients, not frames, bottom to top; a
    // crashed manager leaves a stale one behind, hence the liveness check.
    std::vector<std::uint32_t> stacking = windowListProperty(root_, atoms().netClientListStacking, XCB_ATOM_WINDOW);
    if (!stacking.empty() && session_.windowManagerRunning()) {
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
    std::vector<std::uint32_t> inner;     // all those children, each frame's topmost first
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

}  // namespace kivo::x11
