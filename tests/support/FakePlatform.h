#pragma once
// An in-process platform for tests: records every call and answers from its fields.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace kivo {

class FakePlatform final : public Platform {
public:
    // Scripted answers.
    std::set<std::string> windowClasses;           // classes of the top-level windows that exist
    std::map<std::string, WindowId> shownWindows;  // shown windows by class, of any program
    bool claimHeldElsewhere = false;               // another copy holds the single-instance claim
    bool dpiEntryWritable = true;
    ScreenSize desktop{800, 600};
    std::vector<std::uint32_t> desktopPixels;  // row-major over `desktop`; empty means plain `desktopFill`
    std::uint32_t desktopFill = 0xFF336699u;
    bool desktopReadable = true;
    bool foregroundWorks = true;
    bool composes = true;  // the desktop composes windows (a compositing manager runs)
    ScreenPoint cursor;
    std::vector<std::string> windowTitles;  // topmost first
    std::function<void()> onGrab;           // runs as the desktop is read, to look at the moment
    bool lendsPixels = false;               // lends buffers for snapshots, as shared memory would be
    int pixelsLentOut = 0;                  // lent and not yet given back
    std::set<GlobalKey> keysHeldElsewhere;  // hotkeys another program already registered
    std::set<std::string> hotkeys;          // names registered now
    int repaintSettle = 0;                  // milliseconds; 0 runs the commands straight through
    std::string stateDirectory;             // none: nothing is kept for recovery
    std::function<void()> endRequested;     // what a SIGTERM would run

    // What was asked, one entry per call: "name" or "name:argument".
    std::vector<std::string> calls;
    WindowId foreground = 0;
    std::vector<WindowId> foregroundAsked;  // the window of each forceForeground call
    std::set<WindowId> onTop;               // kept above every other window

    bool claimSingleInstance() override;
    bool topLevelWindowOfClassExists(const std::string& className) override;
    WindowId shownWindowOfClass(const std::string& className) override;
    void setWindowClass(WindowId window, const std::string& className) override;
    void keepOffTaskbar(WindowId window) override;
    void setAboveOthers(WindowId, bool above) override { calls.push_back(above ? "aboveOthers" : "amongOthers"); }
    void keepAbove(WindowId window, WindowId owner) override;
    void keepOnTop(WindowId window) override { onTop.insert(window); }
    void releaseOnTop(WindowId window) override { onTop.erase(window); }
    bool writeDpiCompatEntry(const std::string& executablePath) override;
    ScreenSize desktopSize() override;
    // Records "grabDesktop:x,y,w,h", the area asked for.
    bool grabDesktopArea(const PixelTarget& target, const ScreenRect& area) override;
    LentPixels lendDesktopPixels(ScreenSize size) override;
    bool forceForeground(WindowId window) override;
    WindowId foregroundWindow() override { return foreground; }
    ScreenPoint cursorPosition() override;
    std::vector<std::string> topLevelWindowTitles() override;
    void clickAt(ScreenPoint at, int holdMilliseconds) override;
    int repaintSettleMilliseconds() override { return repaintSettle; }
    bool desktopComposesWindows() override { return composes; }
    bool registerHotkey(WindowId window, const std::string& name, GlobalKey key) override;
    void releaseHotkey(WindowId window, const std::string& name) override;
    // A press is an event of kind `kHotkeyEventType` that points to the GlobalKey pressed.
    std::optional<GlobalKey> hotkeyPressed(std::string_view eventType, const void* nativeEvent) override;
    // Taken when a window of the class exists; each key taken is kept in `keysSent`.
    bool sendKeyToWindowOfClass(const std::string& className, GlobalKey key) override;
    std::vector<GlobalKey> keysSent;
    static constexpr const char* kHotkeyEventType = "kivo_fake_hotkey";
    void playCountdownEndSound() override;
    std::string stateFolder() override { return stateDirectory; }
    void onEndRequest(std::function<void()> handler) override { endRequested = std::move(handler); }

    // How many calls began with `name`.
    int count(const std::string& name) const;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kivo
