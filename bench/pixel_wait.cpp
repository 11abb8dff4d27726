// Waits until a pixel of a window of ours shows a colour: the moment it has painted there. For
// the Wayland benchmark: XWayland's screen has no picture of its own to read, its windows do.
//   pixel_wait CLASS X Y RRGGBB TIMEOUT_MS    exit 0 once shown, 1 at the timeout
// CLASS is the window's class (WM_CLASS); X and Y are in the window.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A child of the root whose class is `wanted`; none: 0.
xcb_window_t windowOfClass(xcb_connection_t* c, xcb_window_t root, const std::string& wanted) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    xcb_window_t found = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_property_reply_t* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        if (p) {
            const char* text = static_cast<const char*>(xcb_get_property_value(p));
            const int length = xcb_get_property_value_length(p);
            const std::string value(text, std::size_t(length));
            const auto split = value.find('\0');
            if (split != std::string::npos && value.compare(split + 1, std::string::npos, wanted + '\0') == 0)
                found = children[i];
            std::free(p);
        }
    }
    std::free(tree);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string wantedClass = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const auto wanted = std::uint32_t(std::stoul(argv[4], nullptr, 16));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[5]));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t window = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!window) window = windowOfClass(c, root, wantedClass);
        if (window) {
            // An unmapped window has no pixels: an error, and another try.
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                nullptr);
            std::uint32_t value = 0;
            const bool read = reply && xcb_get_image_data_length(reply) >= 4;
            if (read) std::memcpy(&value, xcb_get_image_data(reply), 4);
            std::free(reply);
            if (read && (value & 0xFFFFFFu) == wanted) return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
}
