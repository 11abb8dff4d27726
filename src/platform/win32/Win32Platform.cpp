/*
 * Forwards platform calls to service objects that are built with this object and owned by it.
 * State that must outlast a call sits in those services: the registered hotkeys, the class
 * markers, the lent bitmaps and the single-instance mutex. The registry entry and the state folder
 * need no such state, so they are handled without a service object. Sending a key joins two
 * services: a class lookup finds the window, then the hotkey service posts to it.
 */
#include "Win32Platform.h"

#include "DesktopGrab.h"
#include "DpiCompatEntry.h"
#include "Hotkeys.h"
#include "SingleInstance.h"
#include "Sound.h"
#include "SyntheticInput.h"
#include "WindowLookup.h"
#include "WindowState.h"
#include "WinApi.h"

#include <cstdlib>

namespace kivo {

Win32Platform::Win32Platform()
    : windowLookup_(std::make_unique<win32::WindowLookup>()),
      windowState_(std::make_unique<win32::WindowState>()),
      desktopGrab_(std::make_unique<win32::DesktopGrab>()),
      syntheticInput_(std::make_unique<win32::SyntheticInput>()),
      hotkeys_(std::make_unique<win32::Hotkeys>()),
      sound_(std::make_unique<win32::Sound>()),
      singleInstance_(std::make_unique<win32::SingleInstance>()) {}

// Must stand here, where the service headers are included: unique_ptr needs complete types to
// delete, and the class header only declares them. Members go in reverse order of declaration, so
// the single-instance claim is given up first and the window markers last.
Win32Platform::~Win32Platform() = default;

bool Win32Platform::claimSingleInstance() { return singleInstance_->claim(); }

bool Win32Platform::topLevelWindowOfClassExists(const std::string& className) {
    return windowLookup_->topLevelWindowOfClassExists(className);
}

WindowId Win32Platform::shownWindowOfClass(const std::string& className) {
    return windowLookup_->shownWindowOfClass(className);
}

void Win32Platform::setWindowClass(WindowId window, const std::string& className) {
    windowLookup_->setWindowClass(window, className);
}

std::vector<std::string> Win32Platform::topLevelWindowTitles() { return windowLookup_->topLevelWindowTitles(); }

void Win32Platform::keepOffTaskbar(WindowId window) { windowState_->keepOffTaskbar(window); }
void Win32Platform::setAboveOthers(WindowId window, bool above) { windowState_->setAboveOthers(window, above); }

void Win32Platform::keepAbove(WindowId window, WindowId owner) { windowState_->keepAbove(window, owner); }

bool Win32Platform::forceForeground(WindowId window) { return windowState_->forceForeground(window); }
void Win32Platform::keepOnTop(WindowId window) { windowState_->keepOnTop(window); }
WindowId Win32Platform::foregroundWindow() { return windowState_->foregroundWindow(); }

bool Win32Platform::writeDpiCompatEntry(const std::string& executablePath) {
    // The namespace is needed: the bare name would find this member function and call it again
    // without end.
    return win32::writeDpiCompatEntry(executablePath);
}

ScreenSize Win32Platform::desktopSize() { return desktopGrab_->desktopSize(); }

bool Win32Platform::grabDesktopArea(const PixelTarget& target, const ScreenRect& area) {
    return desktopGrab_->grabDesktopArea(target, area);
}

LentPixels Win32Platform::lendDesktopPixels(ScreenSize size) { return desktopGrab_->lendDesktopPixels(size); }

int Win32Platform::repaintSettleMilliseconds() { return desktopGrab_->repaintSettleMilliseconds(); }

ScreenPoint Win32Platform::cursorPosition() { return syntheticInput_->cursorPosition(); }

void Win32Platform::clickAt(ScreenPoint at, int holdMilliseconds) { syntheticInput_->clickAt(at, holdMilliseconds); }

bool Win32Platform::registerHotkey(WindowId window, const std::string& name, GlobalKey key) {
    return hotkeys_->registerHotkey(window, name, key);
}

void Win32Platform::releaseHotkey(WindowId window, const std::string& name) { hotkeys_->releaseHotkey(window, name); }

std::optional<GlobalKey> Win32Platform::hotkeyPressed(std::string_view eventType, const void* nativeEvent) {
    return hotkeys_->hotkeyPressed(eventType, nativeEvent);
}

// A class with no window gives nullptr, which sendKey turns into false. True means the message was
// posted, not that the key was acted on.
bool Win32Platform::sendKeyToWindowOfClass(const std::string& className, GlobalKey key) {
    return hotkeys_->sendKey(win32::WindowLookup::windowOfClass(className), key);
}

void Win32Platform::playCountdownEndSound() { sound_->playCountdownEnd(); }

// With LOCALAPPDATA set to D:\Data the result is D:\Data\kivo-whiteboard in UTF-8. An unset or
// empty variable or a failed conversion gives an empty string. The folder is only named here, not
// created.
std::string Win32Platform::stateFolder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return {};
    const std::wstring folder = std::wstring(local) + L"\\kivo-whiteboard";
    // Measures first; the explicit count leaves out the terminating zero, which std::string keeps
    // by itself.
    const int length = WideCharToMultiByte(CP_UTF8, 0, folder.data(), int(folder.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(length > 0 ? length : 0), '\0');
    if (length <= 0 ||
        WideCharToMultiByte(CP_UTF8, 0, folder.data(), int(folder.size()), utf8.data(), length, nullptr, nullptr) != length)
        return {};
    return utf8;
}

// Windows has no signal to end a program with the windows' consent; it closes them.
void Win32Platform::onEndRequest(std::function<void()>) {}

}  // namespace kivo
