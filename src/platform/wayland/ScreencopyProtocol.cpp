/*
 * Describes the two screencopy interfaces as the tables from which libwayland packs requests and
 * unpacks events. A message's position in its table is its opcode, so the request numbers used by
 * the marshalling helpers and the order of ScreencopyFrameListener's members must follow these
 * tables.
 */
#include "ScreencopyProtocol.h"

namespace {

// Each message's argument interfaces, in order; null for arguments that are not objects.
const wl_interface* kCaptureOutputTypes[] = {&zwlr_screencopy_frame_v1_interface, nullptr, &wl_output_interface};
const wl_interface* kCaptureRegionTypes[] = {
    &zwlr_screencopy_frame_v1_interface, nullptr, &wl_output_interface, nullptr, nullptr, nullptr, nullptr};
const wl_interface* kBufferTypes[] = {&wl_buffer_interface};
const wl_interface* kNoObjects[] = {nullptr, nullptr, nullptr, nullptr};

const wl_message kManagerRequests[] = {
    {"capture_output", "nio", kCaptureOutputTypes},
    {"capture_output_region", "nioiiii", kCaptureRegionTypes},
    {"destroy", "", kNoObjects},
};

// A leading digit in a signature is the first version that has the message: "2o" is one object
// argument, from version 2 on.
const wl_message kFrameRequests[] = {
    {"copy", "o", kBufferTypes},
    {"destroy", "", kNoObjects},
    {"copy_with_damage", "2o", kBufferTypes},
};

const wl_message kFrameEvents[] = {
    {"buffer", "uuuu", kNoObjects},
    {"flags", "u", kNoObjects},
    {"ready", "uuu", kNoObjects},
    {"failed", "", kNoObjects},
    {"damage", "2uuuu", kNoObjects},
    {"linux_dmabuf", "3uuu", kNoObjects},
    {"buffer_done", "3", kNoObjects},
};

}  // namespace

extern "C" {
const wl_interface zwlr_screencopy_manager_v1_interface = {
    "zwlr_screencopy_manager_v1", 3, 3, kManagerRequests, 0, nullptr,
};
const wl_interface zwlr_screencopy_frame_v1_interface = {
    "zwlr_screencopy_frame_v1", 3, 3, kFrameRequests, 7, kFrameEvents,
};
}
