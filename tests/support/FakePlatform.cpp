/*
 * Stands in for the desktop in memory: most calls are first written to `calls`, then answered from
 * public fields a test sets beforehand. Some calls also change those fields, so later answers
 * follow from earlier ones: a class given to a window is then found by the lookup and can be sent
 * keys, and a click moves the cursor. Requests that fail are logged as well, which lets a test
 * tell a refused call from one never made.
 */
#include "support/FakePlatform.h"

#include <cstring>

namespace kivo {

bool FakePlatform::claimSingleInstance() {
    calls.push_back("claimSingleInstance");
    return !claimHeldElsewhere;
}

WindowId FakePlatform::shownWindowOfClass(const std::string& className) {
    calls.push_back("shownWindowOfClass:" + className);
    const auto it = shownWindows.find(className);
    return it == shownWindows.end() ? 0 : it->second;
}

bool FakePlatform::topLevelWindowOfClassExists(const std::string& className) {
    calls.push_back("topLevelWindowOfClassExists:" + className);
    return windowClasses.count(className) > 0;
}

// Only the class name is kept, not the window, and `shownWindows` stays as it was, so
// shownWindowOfClass does not find the window through this call.
void FakePlatform::setWindowClass(WindowId, const std::string& className) {
    calls.push_back("setWindowClass:" + className);
    windowClasses.insert(className);
}

void FakePlatform::keepOffTaskbar(WindowId) { calls.push_back("keepOffTaskbar"); }

void FakePlatform::keepAbove(WindowId window, WindowId owner) {
    calls.push_back("keepAbove:" + std::to_string(window) + "," + std::to_string(owner));
}

bool FakePlatform::writeDpiCompatEntry(const std::string& executablePath) {
    calls.push_back("writeDpiCompatEntry:" + executablePath);
    return dpiEntryWritable;
}

ScreenSize FakePlatform::desktopSize() { return desktop; }

bool FakePlatform::grabDesktopArea(const PixelTarget& t, const ScreenRect& area) {
    calls.push_back("grabDesktop:" + std::to_string(area.x) + "," + std::to_string(area.y) + "," +
                    std::to_string(area.width) + "," + std::to_string(area.height));
    // Runs before the checks and before any pixel is read, so it fires for a failing grab too, and
    // changes it makes to the desktop fields show in the result.
    if (onGrab) onGrab();
    if (!desktopReadable || t.width != area.width || t.height != area.height) return false;
    if (area.x < 0 || area.y < 0 || area.x + area.width > desktop.width || area.y + area.height > desktop.height)
        return false;
    for (int y = 0; y < t.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(t.bits + std::ptrdiff_t(y) * t.bytesPerLine);
        for (int x = 0; x < t.width; ++x) {
            // Indexes the whole desktop, not the area: on one 800 wide, the pixel at x 2, y 1 is
            // entry 802. Entries beyond a short or empty vector take the fill colour.
            const size_t i = size_t(area.y + y) * size_t(desktop.width) + size_t(area.x + x);
            row[x] = i < desktopPixels.size() ? desktopPixels[i] : desktopFill;
        }
    }
    return true;
}

LentPixels FakePlatform::lendDesktopPixels(ScreenSize size) {
    calls.push_back("lendDesktopPixels");
    if (!lendsPixels || size.width <= 0 || size.height <= 0) return {};
    auto buffer = std::make_shared<std::vector<std::uint32_t>>(std::size_t(size.width) * std::size_t(size.height));
    ++pixelsLentOut;
    // The release function may outlive this object. `alive_` dies with it, so a late release finds
    // the weak pointer expired and leaves the counter alone.
    const std::weak_ptr<int> alive = alive_;
    return {{reinterpret_cast<std::uint8_t*>(buffer->data()), size.width, size.height, size.width * 4},
            [this, alive, buffer] {
                if (alive.lock()) --pixelsLentOut;
            }};
}

bool FakePlatform::forceForeground(WindowId window) {
    calls.push_back("forceForeground");
    // Noted whether or not it works; `foreground` changes only on success.
    foregroundAsked.push_back(window);
    if (foregroundWorks) foreground = window;
    return foregroundWorks;
}

ScreenPoint FakePlatform::cursorPosition() { return cursor; }

std::vector<std::string> FakePlatform::topLevelWindowTitles() {
    calls.push_back("topLevelWindowTitles");
    return windowTitles;
}

void FakePlatform::clickAt(ScreenPoint at, int holdMilliseconds) {
    calls.push_back("clickAt:" + std::to_string(at.x) + "," + std::to_string(at.y) + "," +
                    std::to_string(holdMilliseconds));
    cursor = at;
}

// Keys are not tied to names: only `keysHeldElsewhere` causes a refusal, so two names may take the
// same key.
bool FakePlatform::registerHotkey(WindowId, const std::string& name, GlobalKey key) {
    calls.push_back("registerHotkey:" + name + "," + (key == GlobalKey::F2 ? "F2" : "F9"));
    if (keysHeldElsewhere.count(key)) return false;
    hotkeys.insert(name);
    return true;
}

void FakePlatform::releaseHotkey(WindowId, const std::string& name) {
    calls.push_back("releaseHotkey:" + name);
    hotkeys.erase(name);
}

std::optional<GlobalKey> FakePlatform::hotkeyPressed(std::string_view eventType, const void* nativeEvent) {
    // The type is checked before the cast, since other events would not point to a GlobalKey.
    if (nativeEvent == nullptr || eventType != kHotkeyEventType) return std::nullopt;
    return *static_cast<const GlobalKey*>(nativeEvent);
}

bool FakePlatform::sendKeyToWindowOfClass(const std::string& className, GlobalKey key) {
    if (!windowClasses.contains(className)) return false;
    keysSent.push_back(key);
    return true;
}

void FakePlatform::playCountdownEndSound() { calls.push_back("playCountdownEndSound"); }

// Matches by prefix, so "registerHotkey" counts every registration whatever its arguments, and
// "registerHotkey:a" also counts names that merely begin with a.
int FakePlatform::count(const std::string& name) const {
    int n = 0;
    for (const auto& c : calls)
        if (c.rfind(name, 0) == 0) ++n;
    return n;
}

}  // namespace kivo
