/*
 * Forwards the platform calls to small x11 services, most of them built on one shared XcbSession
 * over the caller's connection. The methods here mostly choose between services and hold little
 * state of their own. The exception is the state set by runBesideCompositor: from then on desktop
 * pictures come from the given source instead of the X server, no pixels are lent, and windows
 * count as composed. x11DisplayReachable stands apart and opens a connection of its own, so it can
 * run before any platform object exists.
 */
#include "X11Platform.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "DesktopGrab.h"
#include "EndRequest.h"
#include "Hotkeys.h"
#include "OnTop.h"
#include "SingleInstance.h"
#include "Sound.h"
#include "SyntheticInput.h"
#include "WindowLookup.h"
#include "WindowState.h"
#include "XcbSession.h"
#include "../DesktopPictureSource.h"

namespace kivo {

// Makes at most five attempts with four pauses of 25 ms between them, so retrying adds about 100
// ms to the time spent connecting before it gives up.
bool x11DisplayReachable() {
    // A server whose last client just left resets and drops connections for a moment,
    // so a connection error is retried briefly; a missing or malformed $DISPLAY is not.
    for (int attempt = 0;; ++attempt) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        // The error is read before the disconnect, which frees the connection. A null pointer
        // counts as a connection error and so is retried like one.
        const int error = c != nullptr ? xcb_connection_has_error(c) : XCB_CONN_ERROR;
        xcb_disconnect(c);  // safe for the error connection too
        if (error == 0) {
            return true;
        }
        // Any other error, such as an unparsable display name, would come back the same on every
        // attempt, so it ends the loop at once. Attempts count from 0, so 4 is the fifth.
        if (error != XCB_CONN_ERROR || attempt == 4) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

// The session has to be complete before the services, because XcbService copies its connection and
// root window when constructed. Members are initialised in the order the header declares them, so
// session_ must stay declared first. An unset DISPLAY is passed on as an empty string, not as a
// null pointer.
X11Platform::X11Platform(xcb_connection_t* connection, int screenNumber)
    : session_(std::make_unique<x11::XcbSession>(connection, screenNumber)),
      windowLookup_(std::make_unique<x11::WindowLookup>(*session_)),
      windowState_(std::make_unique<x11::WindowState>(*session_)),
      desktopGrab_(std::make_unique<x11::DesktopGrab>(*session_)),
      syntheticInput_(std::make_unique<x11::SyntheticInput>(*session_)),
      hotkeys_(std::make_unique<x11::Hotkeys>(*session_)),
      onTop_(std::make_unique<x11::OnTop>(*session_)),
      sound_(std::make_unique<x11::Sound>(connection != nullptr)),
      singleInstance_(std::make_unique<x11::SingleInstance>(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")) {}

// Defaulted here and not in the header, where the service types are only declared: unique_ptr
// needs the complete types to delete them.
X11Platform::~X11Platform() = default;

// Takes ownership of the picture source. A null source is allowed and makes grabDesktopArea return
// false. Nothing switches this mode off again.
void X11Platform::runBesideCompositor(std::unique_ptr<DesktopPictureSource> picture, bool compositorPlacesWindows) {
    besideCompositor_ = true;
    compositorPicture_ = std::move(picture);
    compositorPlacesWindows_ = compositorPlacesWindows;
}

// An unusable session answers true without calling claim(), so the program is not turned away as a
// second instance.
bool X11Platform::claimSingleInstance() {
    // Without a display there is no desktop to share.
    return !session_->usable() || singleInstance_->claim();
}

bool X11Platform::topLevelWindowOfClassExists(const std::string& className) {
    return windowLookup_->topLevelWindowOfClassExists(className);
}

WindowId X11Platform::shownWindowOfClass(const std::string& className) {
    return windowLookup_->shownWindowOfClass(className);
}

void X11Platform::setWindowClass(WindowId window, const std::string& className) {
    windowLookup_->setWindowClass(window, className);
}

std::vector<std::string> X11Platform::topLevelWindowTitles() { return windowLookup_->topLevelWindowTitles(); }

void X11Platform::keepOffTaskbar(WindowId window) { windowState_->keepOffTaskbar(window); }
void X11Platform::setAboveOthers(WindowId window, bool above) { windowState_->setAboveOthers(window, above); }

void X11Platform::keepAbove(WindowId window, WindowId owner) { windowState_->keepAbove(window, owner); }

bool X11Platform::forceForeground(WindowId window) { return windowState_->forceForeground(window); }
void X11Platform::keepOnTop(WindowId window) { onTop_->keepOnTop(window); }
void X11Platform::releaseOnTop(WindowId window) { onTop_->releaseOnTop(window); }
bool X11Platform::stackingChanged(std::string_view eventType, const void* nativeEvent) {
    return onTop_->stackingEvent(eventType, nativeEvent);
}
WindowId X11Platform::foregroundWindow() { return windowState_->foregroundWindow(); }

bool X11Platform::writeDpiCompatEntry(const std::string& /*executablePath*/) {
    return true;  // Windows-only concern; nothing to record on X11
}

ScreenSize X11Platform::desktopSize() { return desktopGrab_->desktopSize(); }

// False until runBesideCompositor says otherwise; a plain X server's window manager is not asked.
bool X11Platform::windowManagerOverridesPlacement() { return compositorPlacesWindows_; }

// A Wayland compositor composes every window of its X server.
bool X11Platform::desktopComposesWindows() { return besideCompositor_ || session_->compositingManagerRunning(); }

// Beside a compositor the area must lie wholly within the desktop, whose size still comes from the
// X server. On a desktop 1920 wide, x 1820 with width 100 ends at 1920 and passes, while x 1900
// with width 100 ends at 2000 and gives false. Without a compositor the area goes to DesktopGrab
// unchecked here.
bool X11Platform::grabDesktopArea(const PixelTarget& target, const ScreenRect& area) {
    if (besideCompositor_) {
        const ScreenSize desktop = desktopSize();
        if (!compositorPicture_ || area.x < 0 || area.y < 0 || area.x + area.width > desktop.width ||
            area.y + area.height > desktop.height)
            return false;
        // The source gets the desktop size as well as the area, measured in the same X server
        // pixels.
        return compositorPicture_->grabArea(target, area, desktop);
    }
    return desktopGrab_->grabDesktopArea(target, area);
}

LentPixels X11Platform::lendDesktopPixels(ScreenSize size) {
    // The compositor's pixels arrive in memory of its connection, not of the X server's.
    return besideCompositor_ ? LentPixels{} : desktopGrab_->lendDesktopPixels(size);
}

int X11Platform::repaintSettleMilliseconds() { return desktopGrab_->repaintSettleMilliseconds(); }

ScreenPoint X11Platform::cursorPosition() { return syntheticInput_->cursorPosition(); }

void X11Platform::clickAt(ScreenPoint at, int holdMilliseconds) { syntheticInput_->clickAt(at, holdMilliseconds); }

bool X11Platform::registerHotkey(WindowId window, const std::string& name, GlobalKey key) {
    return hotkeys_->registerHotkey(window, name, key);
}

void X11Platform::releaseHotkey(WindowId window, const std::string& name) { hotkeys_->releaseHotkey(window, name); }

std::optional<GlobalKey> X11Platform::hotkeyPressed(std::string_view eventType, const void* nativeEvent) {
    return hotkeys_->hotkeyPressed(eventType, nativeEvent);
}

bool X11Platform::sendKeyToWindowOfClass(const std::string& className, GlobalKey key) {
    // X window ids are 32 bits wide, so the cast loses nothing from a valid id.
    return hotkeys_->sendKey(std::uint32_t(windowLookup_->windowOfClass(className)), key);
}

void X11Platform::playCountdownEndSound() { sound_->playCountdownEnd(); }

// Builds the path without creating the folder. With HOME=/home/user and no usable XDG_STATE_HOME
// the result is /home/user/.local/state/kivo-whiteboard.
std::string X11Platform::stateFolder() {
    // A relative $XDG_STATE_HOME is not a place to keep anything: ignored, as desktops do.
    const char* state = std::getenv("XDG_STATE_HOME");
    // The test for a leading slash also passes over a variable that is set but empty.
    if (state && state[0] == '/') return std::string(state) + "/kivo-whiteboard";
    const char* home = std::getenv("HOME");
    // An empty result means there is no place to keep state, so callers must check for it before
    // adding a file name.
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.local/state/kivo-whiteboard";
}

// The listener is made on the first call and kept; later calls hand their handler to the same
// object. It takes nothing from the session, so it is created even without a connection.
void X11Platform::onEndRequest(std::function<void()> handler) {
    if (!endRequest_) endRequest_ = std::make_unique<x11::EndRequest>();
    endRequest_->listen(std::move(handler));
}

}  // namespace kivo
