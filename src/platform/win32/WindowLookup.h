#pragma once
// Top-level windows by class and by title, and the class name of our own windows.

#include <map>
#include <string>
#include <vector>

#include "WinApi.h"

namespace kivo::win32 {

class WindowLookup {
public:
    WindowLookup() = default;
    ~WindowLookup();

    WindowLookup(const WindowLookup&) = delete;
    WindowLookup& operator=(const WindowLookup&) = delete;

    bool topLevelWindowOfClassExists(const std::string& className);
    // Shown or not (a marker included); none: nullptr.
    static HWND windowOfClass(const std::string& className) { return FindWindowA(className.c_str(), nullptr); }
    // The visible window that carries the class: itself, or the owner of its marker.
    WindowId shownWindowOfClass(const std::string& className);
    void setWindowClass(WindowId window, const std::string& className);
    // ANSI text, at most 255 characters each, from the top of the z-order down.
    std::vector<std::string> topLevelWindowTitles();

private:
    // A window's class is fixed when it is created (by Qt, for ours), so the class name
    // is carried by a hidden window of that class owned by it, which dies with it.
    std::map<HWND, HWND> markers_;  // owner -> its class marker
};

}  // namespace kivo::win32
