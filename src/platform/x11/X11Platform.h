#pragma once
// X11 implementation of the platform seam, speaking xcb on a connection it does not
// own (normally Qt's). Free of Qt so it can be built and tested on its own. Each
// service lives in its own file; this class only wires them together.

#include "../Platform.h"

#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace kivo {

class DesktopPictureSource;

namespace x11 {
class XcbSession;
class WindowLookup;
class WindowState;
class DesktopGrab;
class SyntheticInput;
class Hotkeys;
class OnTop;
class Sound;
class SingleInstance;
class EndRequest;
}  // namespace x11

// Whether an X display can be reached at all ($DISPLAY); checked before Qt starts so
// that the program can explain the problem instead of aborting inside Qt.
bool x11DisplayReachable();

class X11Platform final : public Platform {
public:
    // `connection` stays owned by the caller and must outlive this object; nullptr
    // makes every call a no-op that reports failure.
    explicit X11Platform(xcb_connection_t* connection, int screenNumber);
    ~X11Platform() override;

    // On an X server beside a Wayland compositor (XWayland), which sees only X windows: the
    // desktop's picture comes from the compositor instead (none: a white page), and such a
    // compositor may place the windows it manages as it likes.
    void runBesideCompositor(std::unique_ptr<DesktopPictureSource> picture, bool compositorPlacesWindows);

    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    bool claimSingleInstance() override;
    bool topLevelWindowOfClassExists(const std::string& className) override;
    WindowId shownWindowOfClass(const std::string& className) override;
    void setWindowClass(WindowId window, const std::string& className) override;
    void keepOffTaskbar(WindowId window) override;
    void setAboveOthers(WindowId window, bool above) override;
    void keepAbove(WindowId window, WindowId owner) override;
    void keepOnTop(WindowId window) override;
    void releaseOnTop(WindowId window) override;
    bool stackingChanged(std::string_view eventType, const void* nativeEvent) override;
    bool windowManagerOverridesPlacement() override;
    bool desktopComposesWindows() override;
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
    // The session outlives the services built on it.
    std::unique_ptr<x11::XcbSession> session_;
    std::unique_ptr<x11::WindowLookup> windowLookup_;
    std::unique_ptr<x11::WindowState> windowState_;
    std::unique_ptr<x11::DesktopGrab> desktopGrab_;
    std::unique_ptr<x11::SyntheticInput> syntheticInput_;
    std::unique_ptr<x11::Hotkeys> hotkeys_;
    std::unique_ptr<x11::OnTop> onTop_;
    std::unique_ptr<x11::Sound> sound_;
    std::unique_ptr<x11::SingleInstance> singleInstance_;
    std::unique_ptr<x11::EndRequest> endRequest_;
    bool besideCompositor_ = false;
    bool compositorPlacesWindows_ = false;
    std::unique_ptr<DesktopPictureSource> compositorPicture_;
};

}  // namespace kivo
