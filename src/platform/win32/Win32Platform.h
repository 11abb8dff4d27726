#pragma once
// Win32 implementation of the platform seam: plain Win32 and C++, no Qt, so that it
// builds with any Windows compiler and can be tested on its own. Each service lives in
// its own file, named like its X11 twin; this class only wires them together.

#include "../Platform.h"

#include <memory>
#include <string>
#include <vector>

namespace kivo {

namespace win32 {
class WindowLookup;
class WindowState;
class DesktopGrab;
class SyntheticInput;
class Hotkeys;
class Sound;
class SingleInstance;
}  // namespace win32

class Win32Platform final : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;

    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    bool claimSingleInstance() override;
    bool topLevelWindowOfClassExists(const std::string& className) override;
    WindowId shownWindowOfClass(const std::string& className) override;
    void setWindowClass(WindowId window, const std::string& className) override;
    void keepOffTaskbar(WindowId window) override;
    void setAboveOthers(WindowId window, bool above) override;
    void keepAbove(WindowId window, WindowId owner) override;
    void keepOnTop(WindowId window) override;
    void releaseOnTop(WindowId) override {}
    // Layered windows compose on every Windows the program runs on.
    bool desktopComposesWindows() override { return true; }
    bool writeDpiCompatEntry(const std::string& executablePath) override;
    ScreenSize desktopSize() override;
    bool grabDesktopArea(const PixelTarget& target, const ScreenRect& area) override;
    LentPixels lendDesktopPixels(ScreenSize size) override;
    bool forceForeground(WindowId window) override;
    WindowId foregroundWindow() override;
    ScreenPoint cursorPosition() override;
    std::vector<std::string> topLevelWindowTitles() override;
    void clickAt(ScreenPoint at, int holdMilliseconds) override;
    int repaintSettleMilliseconds() override;
    bool registerHotkey(WindowId window, const std::string& name, GlobalKey key) override;
    void releaseHotkey(WindowId window, const std::string& name) override;
    std::optional<GlobalKey> hotkeyPressed(std::string_view eventType, const void* nativeEvent) override;
    bool sendKeyToWindowOfClass(const std::string& className, GlobalKey key) override;
    void playCountdownEndSound() override;
    std::string stateFolder() override;
    void onEndRequest(std::function<void()> handler) override;

private:
    std::unique_ptr<win32::WindowLookup> windowLookup_;
    std::unique_ptr<win32::WindowState> windowState_;
    std::unique_ptr<win32::DesktopGrab> desktopGrab_;
    std::unique_ptr<win32::SyntheticInput> syntheticInput_;
    std::unique_ptr<win32::Hotkeys> hotkeys_;
    std::unique_ptr<win32::Sound> sound_;
    std::unique_ptr<win32::SingleInstance> singleInstance_;
};

}  // namespace kivo
