#include "WindowLookup.h"

namespace kivo::win32 {

namespace {

constexpr int kMaxTitleLength = 255;

// The marker dies with its owner and its handle may then be reused: only a window still
// owned by the same owner is ours to destroy.
void destroyMarker(HWND owner, HWND marker) {
    if (IsWindow(marker) && GetWindow(marker, GW_OWNER) == owner) {
        DestroyWindow(marker);
    }
}

}  // namespace

WindowLookup::~WindowLookup() {
    for (const auto& [owner, marker] : markers_) {
        destroyMarker(owner, marker);
    }
}

bool WindowLookup::topLevelWindowOfClassExists(const std::string& className) {
    // No window name: any title matches.
    return windowOfClass(className) != nullptr;
}

WindowId WindowLookup::shownWindowOfClass(const std::string& className) {
    for (HWND w = FindWindowExA(nullptr, nullptr, className.c_str(), nullptr); w != nullptr;
         w = FindWindowExA(nullptr, w, className.c_str(), nullptr)) {
        if (IsWindowVisible(w)) {
            return toWindowId(w);
        }
        // A marker stays hidden; the window it names is its owner.
        const HWND owner = GetWindow(w, GW_OWNER);
        if (owner != nullptr && IsWindowVisible(owner)) {
            return toWindowId(owner);
        }
    }
    return 0;
}

void WindowLookup::setWindowClass(WindowId window, const std::string& className) {
    const HWND owner = toHwnd(window);
    if (owner == nullptr || !IsWindow(owner) || className.empty()) {
        return;
    }
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExA(instance, className.c_str(), &existing)) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = instance;
        wc.lpszClassName = className.c_str();
        if (RegisterClassExA(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return;
        }
    }
    const auto previous = markers_.find(owner);
    if (previous != markers_.end()) {
        destroyMarker(owner, previous->second);
        markers_.erase(previous);
    }
    // Not a child: FindWindow looks at top-level windows only. Hidden, off the taskbar.
    const HWND marker = CreateWindowExA(WS_EX_TOOLWINDOW, className.c_str(), "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                                        instance, nullptr);
    if (marker != nullptr) {
        markers_[owner] = marker;
    }
}

std::vector<std::string> WindowLookup::topLevelWindowTitles() {
    std::vector<std::string> titles;
    // The toolbar stays on top, so the first window of its level is the topmost one.
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        char text[kMaxTitleLength + 1] = {};
        const int length = GetWindowTextA(w, text, int(sizeof text));
        titles.emplace_back(text, std::size_t(length > 0 ? length : 0));
    }
    return titles;
}

}  // namespace kivo::win32
