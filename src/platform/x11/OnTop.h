#pragma once
// Our strips above every other window, full-screen ones (a slide show) included: they are not
// managed (override-redirect), and whenever another client's window is stacked, they are
// raised again. A window manager cannot put a managed window above a focused full-screen one,
// so this is the one way that holds with every manager.

#include <chrono>
#include <string_view>
#include <vector>

#include "../Platform.h"
#include "XcbSession.h"

namespace kivo::x11 {

class OnTop : XcbService {
public:
    explicit OnTop(XcbSession& session) : XcbService(session) {}

    void keepOnTop(WindowId window);
    void releaseOnTop(WindowId window);
    // True for the news of the root's children that only this service asked for and the
    // toolkit has no use for; a configure it sees, as it reads the monitors again on one.
    bool stackingEvent(std::string_view eventType, const void* nativeEvent);

private:
    void watchRoot();
    void raiseAll();
    // Above its siblings; the caller flushes.
    void raise(xcb_window_t window);

    std::vector<xcb_window_t> windows_;
    bool watching_ = false;
    // A bound on raising, should another program fight for the top the same way.
    std::chrono::steady_clock::time_point second_{};
    int raisesThisSecond_ = 0;
};

}  // namespace kivo::x11
