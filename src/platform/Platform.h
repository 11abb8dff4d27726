#pragma once
// Operating-system services that Qt does not cover. Kept free of Qt so that the
// Windows implementation can build on its own; every call degrades to doing nothing
// (and reporting failure) when the service is not available in this session, except
// writeDpiCompatEntry, which has nothing to record off Windows and reports success.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

using WindowId = std::uint64_t;  // native top-level window handle (X11 window, HWND)

// The keys the program takes for the whole desktop; each platform knows its own code for them.
enum class GlobalKey { F2, F9, F10 };

struct ScreenSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// An area of the desktop in device pixels, in the desktop's coordinates: the primary
// monitor's top-left corner is (0, 0), and a monitor left of or above it has negative ones.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Caller-owned pixels, 32 bits per pixel as 0xFFRRGGBB in native byte order.
struct PixelTarget {
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
};

// Pixels the platform lends for a desktop-sized picture, so that grabDesktop fills them in
// place instead of copying out of a buffer of its own. `giveBack` hands them back once the
// picture is gone; it is safe to call after the platform has ended.
struct LentPixels {
    PixelTarget target;  // null bits: nothing to lend
    std::function<void()> giveBack;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Makes this process the one running copy on the desktop for the rest of its life. Taken
    // before any window exists, so two copies started at the same moment cannot both go on
    // (neither has a window yet for the other to find). False only when another copy holds
    // it; where no claim can be made the call grants it, and the window probe alone guards.
    virtual bool claimSingleInstance() = 0;

    // True when some top-level window of another client or ours has this class.
    virtual bool topLevelWindowOfClassExists(const std::string& className) = 0;

    // A shown top-level window of this class, of any program (ours included); 0 when none.
    virtual WindowId shownWindowOfClass(const std::string& className) = 0;

    // Gives a not yet shown top-level window its class name.
    virtual void setWindowClass(WindowId window, const std::string& className) = 0;

    // Keeps a top-level window off the taskbar and the window switcher. Ask each time the
    // window is shown: a window manager may forget it while the window is hidden.
    virtual void keepOffTaskbar(WindowId window) = 0;

    // Keeps `window` stacked above `owner`, wherever the window manager puts the owner (a
    // full-screen owner included): an owned window, on X11 a transient of the owner. Ask again
    // each time the owner is shown, since a window manager drops the tie while it is hidden.
    // An owner of 0 unties the window.
    virtual void keepAbove(WindowId window, WindowId owner) = 0;

    // Puts a managed window of ours in the band above ordinary windows, or back among them:
    // the board while clicks pass through it, so that a program they bring forward stays
    // under its ink.
    virtual void setAboveOthers(WindowId window, bool above) = 0;
    // Keeps one of our windows that the window manager does not manage (a strip) above every
    // other window, full-screen ones (a slide show) included, without taking the keyboard,
    // until it is released. Ask each time the window is shown.
    virtual void keepOnTop(WindowId window) = 0;
    virtual void releaseOnTop(WindowId window) = 0;
    // Fed every native event, as hotkeyPressed is. True for an event that only keepOnTop
    // asked for (news of other windows' stacking): nobody else is to see it.
    virtual bool stackingChanged(std::string_view eventType, const void* nativeEvent) {
        (void)eventType, (void)nativeEvent;
        return false;
    }

    // True where the window manager places and sizes windows as it likes, whatever they ask (a
    // Wayland compositor that tiles or centres the windows of its X server): a window that must
    // stand at an exact place and needs no keyboard of its own (the toolbar) then goes around
    // it, as the strips do.
    virtual bool windowManagerOverridesPlacement() { return false; }

    // Whether the desktop composes its windows, so that a window with an alpha channel shows
    // what lies behind it (X11: a compositing manager runs; Windows: always).
    virtual bool desktopComposesWindows() { return false; }

    // Writes the per-user display-scaling compatibility entry for an executable.
    // Returns false when the entry could not be written.
    virtual bool writeDpiCompatEntry(const std::string& executablePath) = 0;

    // The desktop's full physical resolution.
    virtual ScreenSize desktopSize() = 0;

    // Copies `area` of the desktop as the screens show it now into `target`, which has the
    // area's size (a platform that can stretch, Windows, fills a target of another size with
    // the whole area). Returns false (and leaves `target` alone) when it cannot, an area
    // reaching past the desktop included.
    virtual bool grabDesktopArea(const PixelTarget& target, const ScreenRect& area) = 0;

    // The whole desktop, from (0, 0) at desktopSize(), into `target`.
    bool grabDesktop(const PixelTarget& target) {
        const ScreenSize size = desktopSize();
        return grabDesktopArea(target, {0, 0, size.width, size.height});
    }

    // Lends pixels of `size` for grabDesktop to fill without a copy (on X11 memory shared
    // with the server). A platform without such memory lends nothing. A grab into lent pixels
    // may leave their alpha byte as it finds it: their reader makes them opaque.
    virtual LentPixels lendDesktopPixels(ScreenSize size) {
        (void)size;
        return {};
    }

    // Tries to make the window the active, topmost one; true when it is afterwards.
    virtual bool forceForeground(WindowId window) = 0;

    // The top-level window that has the keyboard now, of any program; 0 when none or unknown.
    virtual WindowId foregroundWindow() = 0;

    // The mouse cursor's position in screen pixels.
    virtual ScreenPoint cursorPosition() = 0;

    // Titles of the top-level windows, topmost first (untitled ones as empty strings).
    virtual std::vector<std::string> topLevelWindowTitles() = 0;

    // Moves the cursor to `at`, presses the left button, holds it for `holdMilliseconds`
    // and releases it, as if the user had clicked there. The cursor stays there.
    virtual void clickAt(ScreenPoint at, int holdMilliseconds) = 0;

    // How long other programs need to redraw what our hidden windows uncovered before the
    // desktop is worth a snapshot.
    virtual int repaintSettleMilliseconds() = 0;

    // Global hotkeys: `key`, without modifiers, reaches `window` from whatever program has the
    // keyboard. `name` tells the hotkeys apart. A key another program already holds is not
    // registered: false, and nothing else happens.
    virtual bool registerHotkey(WindowId window, const std::string& name, GlobalKey key) = 0;
    virtual void releaseHotkey(WindowId window, const std::string& name) = 0;

    // Hands `key` to the running copy as if it had been pressed there: its window of `className`
    // hears it as a hotkey press (hotkeyPressed). So `--board` and `--countdown` reach it from a
    // shortcut that the desktop binds, where no global key can be taken. False when no window of
    // the class took it.
    virtual bool sendKeyToWindowOfClass(const std::string& className, GlobalKey key) = 0;

    // The key of a registered hotkey's press when the native event or message is one. Fed
    // every native event the application receives, with the toolkit's name for its kind
    // (`eventType`, Qt's "xcb_generic_event_t" or "windows_generic_MSG"): only the platform
    // knows which kind carries its presses, so events of any other kind are never one. A key
    // sent by sendKeyToWindowOfClass is a press too, registered or not.
    virtual std::optional<GlobalKey> hotkeyPressed(std::string_view eventType, const void* nativeEvent) = 0;

    // Starts the sound that ends a countdown without waiting for it. No sound device is not
    // an error.
    virtual void playCountdownEndSound() = 0;

    // The folder for what must outlive a run (the pages kept against a crash), in UTF-8:
    // $XDG_STATE_HOME/kivo-whiteboard (~/.local/state/kivo-whiteboard) on Linux,
    // %LOCALAPPDATA%\kivo-whiteboard on Windows. Empty when there is none.
    virtual std::string stateFolder() = 0;

    // From now on the system's request to end the program at once (SIGTERM or SIGHUP on Linux:
    // a shutdown, `kill`, the terminal closed) runs `handler` on a thread of the platform's,
    // instead of ending the process. Windows asks the windows instead, as the close box does.
    virtual void onEndRequest(std::function<void()> handler) = 0;
};

}  // namespace kivo
