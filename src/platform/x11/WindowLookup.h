#pragma once
// Top-level windows by class and by title, and our own windows' class.

#include <string>
#include <vector>

#include "../Platform.h"
#include "XcbSession.h"

namespace kivo::x11 {

class WindowLookup : XcbService {
public:
    explicit WindowLookup(XcbSession& session) : XcbService(session) {}

    bool topLevelWindowOfClassExists(const std::string& className);
    WindowId shownWindowOfClass(const std::string& className);
    // Shown or not; 0 when none.
    WindowId windowOfClass(const std::string& className) { return findWindowOfClass(className, false); }
    void setWindowClass(WindowId window, const std::string& className);
    std::vector<std::string> topLevelWindowTitles();

private:
    // The first top-level window (client or frame child) of the class; none: 0.
    std::uint32_t findWindowOfClass(const std::string& className, bool onlyViewable);
    struct WindowInfo {
        std::string title;  // UTF-8, empty when the window has none
        bool viewable = false;
    };
    std::vector<WindowInfo> describeWindows(const std::vector<std::uint32_t>& windows);
};

}  // namespace kivo::x11
