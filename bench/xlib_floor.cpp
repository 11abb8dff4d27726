// The floor for bringing a frozen desktop up full screen: what any program must do at least,
// with nothing but xcb and MIT-SHM. It rests as a 3 x 300 strip at the middle of the left
// edge, like the whiteboard's; at the first touch it grabs the root into a fresh shared-memory
// segment, maps a full-screen override-redirect window, puts the picture there and waits until
// the server has drawn it. bench_program touches both strips the same way and compares.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xlib_floor: no display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;

    // Both windows exist before the touch, as the program's board does.
    const xcb_window_t strip = xcb_generate_id(c);
    {
        const std::uint32_t values[] = {0xFF0000u, 1u, XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_POINTER_MOTION};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, strip, screen->root, 0, std::int16_t(height / 2 - 150), 3, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    }
    const xcb_window_t board = xcb_generate_id(c);
    {
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, board, screen->root, 0, 0, std::uint16_t(width),
                          std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    }
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, board, 0, nullptr);
    xcb_map_window(c, strip);
    xcb_flush(c);

    bool shown = false;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const int type = e->response_type & 0x7f;
        std::free(e);
        if (shown || (type != XCB_ENTER_NOTIFY && type != XCB_MOTION_NOTIFY)) continue;
        shown = true;

        const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        void* addr = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
        if (addr == reinterpret_cast<void*>(-1)) {
            std::fprintf(stderr, "xlib_floor: no shared memory\n");
            return 1;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        xcb_shm_attach(c, seg, std::uint32_t(id), 0);
        std::free(
            xcb_shm_get_image_reply(c,
                                    xcb_shm_get_image(c, screen->root, 0, 0, std::uint16_t(width),
                                                      std::uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
                                    nullptr));
        shmctl(id, IPC_RMID, nullptr);
        xcb_map_window(c, board);
        xcb_shm_put_image(c, board, gc, std::uint16_t(width), std::uint16_t(height), 0, 0, std::uint16_t(width),
                          std::uint16_t(height), 0, 0, screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, seg, 0);
        roundTrip(c);  // the server has drawn it: on screen
        // steady_clock is the system's monotonic clock, which the bench reads too.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("painted_ns=%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
        std::fflush(stdout);
        (void)addr;
    }
    xcb_disconnect(c);
    return 0;
}
