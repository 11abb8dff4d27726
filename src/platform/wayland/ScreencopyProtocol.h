#pragma once
// Client side of wlroots' screencopy protocol (version 3), which sway and other wlroots
// compositors offer for reading an output's pixels. Debian ships no description of it to
// generate code from, so the interfaces are spelled out here as its documentation gives them.

#include <wayland-client.h>

#include <cstdint>

extern "C" {
extern const wl_interface zwlr_screencopy_manager_v1_interface;
extern const wl_interface zwlr_screencopy_frame_v1_interface;
}

namespace kivo::wayland {

struct ScreencopyFrameListener {
    void (*buffer)(void* data, wl_proxy* frame, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                   std::uint32_t stride);
    void (*flags)(void* data, wl_proxy* frame, std::uint32_t flags);
    void (*ready)(void* data, wl_proxy* frame, std::uint32_t secondsHigh, std::uint32_t secondsLow,
                  std::uint32_t nanoseconds);
    void (*failed)(void* data, wl_proxy* frame);
    void (*damage)(void* data, wl_proxy* frame, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                   std::uint32_t height);
    void (*linuxDmabuf)(void* data, wl_proxy* frame, std::uint32_t format, std::uint32_t width, std::uint32_t height);
    void (*bufferDone)(void* data, wl_proxy* frame);
};

constexpr std::uint32_t kScreencopyFlagYInvert = 1;

// A frame that will hold `output` as it shows next, without the cursor.
inline wl_proxy* captureOutput(wl_proxy* manager, wl_output* output) {
    return wl_proxy_marshal_flags(manager, 0, &zwlr_screencopy_frame_v1_interface, wl_proxy_get_version(manager), 0,
                                  nullptr, std::int32_t(0), output);
}

inline void destroyScreencopyManager(wl_proxy* manager) {
    wl_proxy_marshal_flags(manager, 2, nullptr, wl_proxy_get_version(manager), WL_MARSHAL_FLAG_DESTROY);
}

inline void copyFrame(wl_proxy* frame, wl_buffer* buffer) {
    wl_proxy_marshal_flags(frame, 0, nullptr, wl_proxy_get_version(frame), 0, buffer);
}

inline void destroyFrame(wl_proxy* frame) {
    wl_proxy_marshal_flags(frame, 1, nullptr, wl_proxy_get_version(frame), WL_MARSHAL_FLAG_DESTROY);
}

}  // namespace kivo::wayland
