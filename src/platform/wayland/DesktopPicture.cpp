/*
 * Copies an area of the desktop out of a Wayland compositor through wlroots' screencopy protocol.
 * The constructor connects and, in two round trips, learns the globals and then each output's
 * place and size, which listener callbacks write into Globals and Output. A grab asks for one
 * frame per output that overlaps the area, waits for the buffer's description, has the compositor
 * copy into shared memory and maps those pixels to logical coordinates.
 */
#include "DesktopPicture.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "ScreencopyProtocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace kivo::wayland {

namespace {

// A compositor that stops answering must not hang the board.
constexpr int kAnswerMilliseconds = 2000;

// The listeners hold its address as their data, so it lives behind a unique_ptr: growth of the
// vector moves the pointer, not the Output.
struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::uint32_t name = 0;
    ScreenRect fromOutput;   // position from wl_output, size in pixels / scale
    ScreenRect logical;      // from xdg-output, when the compositor has it
    int pixelWidth = 0, pixelHeight = 0, scale = 1;
    // The xdg-output size is preferred because wl_output's scale is a whole number: 2560 pixels at
    // a scale of 1.25 are 2048 logical ones, which pixels / scale cannot give.
    ScreenRect area() const { return logical.width > 0 ? logical : fromOutput; }
};

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    // Binding above the offered version is a protocol error, and going above the wanted one could
    // bring events the listener has no entry for. Offered 4 and wanted 2 gives 2.
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

struct DesktopPicture::Globals {
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    wl_proxy* screencopy = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
};

namespace {

void outputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t) {
    auto* o = static_cast<Output*>(data);
    o->fromOutput.x = x;
    o->fromOutput.y = y;
}
void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    auto* o = static_cast<Output*>(data);
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    o->pixelWidth = width;
    o->pixelHeight = height;
}
// Runs once the compositor has sent a full set of properties, so mode and scale may come in either
// order: 3840 pixels at scale 2 become 1920. The max keeps a zero scale out of the division.
void outputDone(void* data, wl_output*) {
    auto* o = static_cast<Output*>(data);
    o->fromOutput.width = o->pixelWidth / std::max(1, o->scale);
    o->fromOutput.height = o->pixelHeight / std::max(1, o->scale);
}
void outputScale(void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->scale = factor; }
void outputText(void*, wl_output*, const char*) {}
// Bound at version 2: name and description (version 4) never come.
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone, outputScale, outputText, outputText};

void logicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->logical.x = x;
    o->logical.y = y;
}
void logicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* o = static_cast<Output*>(data);
    o->logical.width = width;
    o->logical.height = height;
}
void xdgDone(void*, zxdg_output_v1*) {}
void xdgName(void*, zxdg_output_v1*, const char*) {}
void xdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {logicalPosition, logicalSize, xdgDone, xdgName, xdgDescription};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* g = static_cast<DesktopPicture::Globals*>(data);
    const std::string kind = interface;
    if (kind == wl_shm_interface.name) {
        g->shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (kind == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->name = name;
        output->output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        // Added before the next dispatch, or the first events of the output would be lost.
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        g->outputs.push_back(std::move(output));
    } else if (kind == zwlr_screencopy_manager_v1_interface.name) {
        g->screencopy = bind<wl_proxy>(registry, name, &zwlr_screencopy_manager_v1_interface, version, 3);
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        g->xdgOutputs = bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 2);
    }
}
void globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* g = static_cast<DesktopPicture::Globals*>(data);
    // The removal gives only the global's number, which is why Output keeps it. Numbers of other
    // kinds of globals match nothing here and are ignored.
    const auto gone = std::find_if(g->outputs.begin(), g->outputs.end(), [&](const auto& o) { return o->name == name; });
    if (gone == g->outputs.end()) return;
    if ((*gone)->xdgOutput) zxdg_output_v1_destroy((*gone)->xdgOutput);
    wl_output_destroy((*gone)->output);
    g->outputs.erase(gone);
}
const wl_registry_listener kRegistryListener = {global, globalRemove};

// Dispatches until `done` holds; false when the compositor went away or let the time pass.
template <typename Done>
bool dispatchUntil(wl_display* display, Done done) {
    // One deadline covers the whole wait, so a compositor that keeps sending other events than the
    // awaited one does not prolong it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
    while (!done()) {
        // Libwayland lets a read be prepared only when the queue is empty, so queued events are
        // dispatched first. These may already satisfy `done`, and polling then would wait for
        // nothing.
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return false;
            if (done()) return true;
        }
        // Requests may still sit in the client's buffer; without the flush the compositor might
        // not see them and no answer would come.
        wl_display_flush(display);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        if (left <= 0 || poll(&fd, 1, int(left)) <= 0) {
            // A prepared read must be either carried out or cancelled, or other readers of the
            // display would block.
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
}

// One output's pixels, as the compositor copied them.
struct Frame {
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    // In grabArea bufferKnown and buffersListed end the first wait and ready ends the second;
    // failed ends either.
    bool bufferKnown = false, buffersListed = false, ready = false, failed = false, yInvert = false;
};

void frameBuffer(void* data, wl_proxy*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                 std::uint32_t stride) {
    auto* f = static_cast<Frame*>(data);
    // The first shared-memory format offered is taken.
    if (f->bufferKnown) return;
    f->format = format;
    f->width = int(width);
    f->height = int(height);
    f->stride = int(stride);
    f->bufferKnown = true;
}
void frameFlags(void* data, wl_proxy*, std::uint32_t flags) {
    static_cast<Frame*>(data)->yInvert = (flags & kScreencopyFlagYInvert) != 0;
}
void frameReady(void* data, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t) { static_cast<Frame*>(data)->ready = true; }
void frameFailed(void* data, wl_proxy*) { static_cast<Frame*>(data)->failed = true; }
void frameDamage(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void frameDmabuf(void*, wl_proxy*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void frameBufferDone(void* data, wl_proxy*) { static_cast<Frame*>(data)->buffersListed = true; }
const ScreencopyFrameListener kFrameListener = {frameBuffer, frameFlags, frameReady, frameFailed,
                                                frameDamage, frameDmabuf, frameBufferDone};

// Memory shared with the compositor for one frame.
class SharedBuffer {
public:
    // On a failure buffer_ stays null, which grabArea checks, and the destructor frees whatever
    // was made up to then. A stride of 7680 and a height of 1080 make 8294400 bytes.
    SharedBuffer(wl_shm* shm, const Frame& frame) : size_(std::size_t(frame.stride) * std::size_t(frame.height)) {
        fd_ = memfd_create("kivo-desktop", MFD_CLOEXEC);
        if (fd_ < 0 || ftruncate(fd_, off_t(size_)) != 0) return;
        void* bits = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (bits == MAP_FAILED) return;
        bits_ = static_cast<std::uint8_t*>(bits);
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd_, std::int32_t(size_));
        buffer_ = wl_shm_pool_create_buffer(pool, 0, frame.width, frame.height, frame.stride, frame.format);
        // The buffer keeps the pool's memory in use on the compositor's side, so the pool object
        // is no longer needed.
        wl_shm_pool_destroy(pool);
    }
    ~SharedBuffer() {
        if (buffer_) wl_buffer_destroy(buffer_);
        if (bits_) munmap(bits_, size_);
        if (fd_ >= 0) close(fd_);
    }
    SharedBuffer(const SharedBuffer&) = delete;
    SharedBuffer& operator=(const SharedBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    const std::uint8_t* bits() const { return bits_; }

private:
    std::size_t size_;
    int fd_ = -1;
    std::uint8_t* bits_ = nullptr;
    wl_buffer* buffer_ = nullptr;
};

// 0xFFRRGGBB from a pixel of the formats a compositor offers for shared memory.
bool pixelReader(std::uint32_t format, bool& swapRedBlue) {
    // ARGB already reads as 0xAARRGGBB, while ABGR has red and blue exchanged. The X kinds leave
    // the top byte undefined, which grabArea overwrites. With another format the grab is given up.
    switch (format) {
        case WL_SHM_FORMAT_ARGB8888:
        case WL_SHM_FORMAT_XRGB8888:
            swapRedBlue = false;
            return true;
        case WL_SHM_FORMAT_ABGR8888:
        case WL_SHM_FORMAT_XBGR8888:
            swapRedBlue = true;
            return true;
        default:
            return false;
    }
}

}  // namespace

DesktopPicture::DesktopPicture() : globals_(std::make_unique<Globals>()) {
    display_ = wl_display_connect(nullptr);
    // Without a compositor display_ stays null; usable() is then false and the destructor has
    // nothing to close.
    if (display_ == nullptr) return;
    globals_->registry = wl_display_get_registry(display_);
    wl_registry_add_listener(globals_->registry, &kRegistryListener, globals_.get());
    // Globals, then what the outputs say of themselves.
    wl_display_roundtrip(display_);
    // Only after the first round trip are both the manager and the outputs known, whichever the
    // compositor announced first.
    if (globals_->xdgOutputs) {
        for (auto& o : globals_->outputs) {
            o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(globals_->xdgOutputs, o->output);
            zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutputListener, o.get());
        }
    }
    wl_display_roundtrip(display_);
}

DesktopPicture::~DesktopPicture() {
    if (display_ == nullptr) return;
    for (auto& o : globals_->outputs) {
        if (o->xdgOutput) zxdg_output_v1_destroy(o->xdgOutput);
        wl_output_destroy(o->output);
    }
    if (globals_->xdgOutputs) zxdg_output_manager_v1_destroy(globals_->xdgOutputs);
    if (globals_->screencopy) destroyScreencopyManager(globals_->screencopy);
    if (globals_->shm) wl_shm_destroy(globals_->shm);
    wl_registry_destroy(globals_->registry);
    // Comes last, because the destroy calls above need the connection.
    wl_display_disconnect(display_);
}

bool DesktopPicture::usable() const {
    return display_ != nullptr && globals_->screencopy != nullptr && globals_->shm != nullptr &&
           !globals_->outputs.empty();
}

bool DesktopPicture::grabArea(const PixelTarget& target, const ScreenRect& area, ScreenSize /*desktop*/) {
    if (!usable() || target.bits == nullptr || target.width != area.width || target.height != area.height) return false;
    // Outputs do not cover every corner of a desktop of several.
    for (int y = 0; y < target.height; ++y)
        std::fill_n(reinterpret_cast<std::uint32_t*>(target.bits + std::size_t(y) * target.bytesPerLine),
                    target.width, 0xFF000000u);
    for (const auto& o : globals_->outputs) {
        const ScreenRect out = o->area();
        // The overlap of area and output: an area from x 1800, 300 wide, meets an output that
        // starts at 1920 in columns 1920 to 2099, written to target columns 120 to 299. An empty
        // overlap asks for no frame.
        const int left = std::max(area.x, out.x), right = std::min(area.x + area.width, out.x + out.width);
        const int top = std::max(area.y, out.y), bottom = std::min(area.y + area.height, out.y + out.height);
        if (left >= right || top >= bottom) continue;

        Frame frame;
        wl_proxy* capture = captureOutput(globals_->screencopy, o->output);
        // The listener gets the address of the local frame, so each way out of this iteration
        // destroys the capture first.
        wl_proxy_add_listener(capture, reinterpret_cast<void (**)(void)>(const_cast<ScreencopyFrameListener*>(&kFrameListener)),
                              &frame);
        // Version 3 lists every buffer kind before the copy may start; older ones only one.
        const bool listsBuffers = wl_proxy_get_version(capture) >= 3;
        bool swap = false;
        const bool described = dispatchUntil(display_, [&] {
            return frame.failed || (frame.bufferKnown && (!listsBuffers || frame.buffersListed));
        });
        if (!described || frame.failed || !pixelReader(frame.format, swap) || frame.width <= 0 || frame.height <= 0) {
            destroyFrame(capture);
            return false;
        }
        // The compositor accepts only a buffer of the size, stride and format it described, hence
        // the wait for the description above.
        SharedBuffer shared(globals_->shm, frame);
        if (shared.buffer() == nullptr) {
            destroyFrame(capture);
            return false;
        }
        copyFrame(capture, shared.buffer());
        // The pixels are complete only once ready arrives. A timeout, a lost connection or a
        // failed copy gives up the whole grab, even if earlier outputs are already in the target.
        const bool copied = dispatchUntil(display_, [&] { return frame.ready || frame.failed; }) && frame.ready;
        destroyFrame(capture);
        if (!copied) return false;

        // Each logical pixel takes the output pixel under its top-left corner.
        for (int y = top; y < bottom; ++y) {
            // With 1080 logical rows on a frame of 2160, row 100 of the output reads frame row
            // 200, or 2159 - 200 = 1959 when the frame is stored bottom up. The product is taken
            // in 64 bits so that it does not overflow.
            int sourceY = int(std::int64_t(y - out.y) * frame.height / out.height);
            if (frame.yInvert) sourceY = frame.height - 1 - sourceY;
            const auto* row = reinterpret_cast<const std::uint32_t*>(shared.bits() + std::size_t(sourceY) * frame.stride);
            auto* into = reinterpret_cast<std::uint32_t*>(target.bits + std::size_t(y - area.y) * target.bytesPerLine);
            for (int x = left; x < right; ++x) {
                std::uint32_t p = row[std::int64_t(x - out.x) * frame.width / out.width];
                // Green and alpha stay in place: 0xFF112233 becomes 0xFF332211.
                if (swap) p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
                into[x - area.x] = p | 0xFF000000u;
            }
        }
    }
    return true;
}

}  // namespace kivo::wayland
