#pragma once
// X11 implementation of the platform seam, speaking xcb on a connection it does not
// own (normally Qt's). Free of Qt so it can be built and tested on its own.

#include "../Platform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;
struct ca_context;

namespace kivo {

// Whether an X display can be reached at all ($DISPLAY); checked before Qt starts so
// that the program can explain the problem instead of aborting inside Qt.
bool x11DisplayReachable();

class X11Platform final : public Platform {
public:
    // `connection` stays owned by the caller and must outlive this object; nullptr
    // makes every call a no-op that reports failure.
    explicit X11Platform(xcb_connection_t* connection, int screenNumber);
    ~X11Platform() override;

    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    bool topLevelWindowOfClassExists(const std::string& className) override;
    void setWindowClass(WindowId window, const std::string& className) override;
    void keepOffTaskbar(WindowId window) override;
    bool writeDpiCompatEntry(const std::string& executablePath) override;
    ScreenSize desktopSize() override;
    bool grabDesktop(const PixelTarget& target) override;
    bool forceForeground(WindowId window) override;
    ScreenPoint cursorPosition() override;
    std::vector<std::string> topLevelWindowTitles() override;
    void clickAt(ScreenPoint at, int holdMilliseconds) override;
    int repaintSettleMilliseconds() override;
    bool registerHotkey(WindowId window, const std::string& name, int virtualKey) override;
    void releaseHotkey(WindowId window, const std::string& name) override;
    int hotkeyPressed(const void* nativeEvent) override;
    void playSoundAsync(const std::string& path) override;

private:
    struct Atoms {
        std::uint32_t netClientList = 0;
        std::uint32_t netWmState = 0;
        std::uint32_t netWmStateSkipTaskbar = 0;
        std::uint32_t netWmStateSkipPager = 0;
        std::uint32_t netActiveWindow = 0;
        std::uint32_t netSupported = 0;
        std::uint32_t netSupportingWmCheck = 0;
        std::uint32_t wmState = 0;
        std::uint32_t netClientListStacking = 0;
        std::uint32_t netWmName = 0;
        std::uint32_t utf8String = 0;
    };
    struct WindowInfo {
        std::string title;  // UTF-8, empty when the window has none
        bool viewable = false;
    };

    bool usable() const;
    const Atoms& atoms();
    std::vector<std::uint32_t> windowListProperty(std::uint32_t window, std::uint32_t property,
                                                  std::uint32_t type);
    bool windowManagerRunning();
    bool isForeground(std::uint32_t window, bool windowManager);
    bool isAncestorOrSelf(std::uint32_t ancestor, std::uint32_t window);
    bool pixelFormatSupported();
    bool grabWithShm(const PixelTarget& target);
    bool grabWithGetImage(const PixelTarget& target);
    bool ensureShmSegment(std::size_t bytes);
    void releaseShmSegment();
    std::vector<WindowInfo> describeWindows(const std::vector<std::uint32_t>& windows);
    bool xtestAvailable();
    std::vector<std::uint8_t> keycodesFor(std::uint32_t keysym);
    std::uint16_t numLockMask();
    static std::vector<std::uint16_t> lockCombinations(std::uint16_t numLock);
    bool keycodeHeldByUs(std::uint8_t keycode) const;
    void ungrabKey(std::uint8_t keycode, std::uint16_t numLock);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;  // 0 when the screen was not found
    std::uint32_t rootVisual_ = 0;
    std::uint8_t rootDepth_ = 0;

    bool atomsInterned_ = false;
    Atoms atoms_;

    int formatChecked_ = -1;  // -1 unknown, 0 unsupported, 1 supported
    int xtestAvailable_ = -1;  // -1 unknown, 0 no, 1 yes

    // MIT-SHM state; shmAvailable_ drops to 0 for good once the server refuses it
    // (e.g. a remote display), so later grabs go straight to GetImage.
    int shmAvailable_ = -1;  // -1 unknown, 0 no, 1 yes
    std::uint32_t shmSeg_ = 0;
    std::uint8_t* shmAddr_ = nullptr;
    std::size_t shmSize_ = 0;

    struct Hotkey {
        std::uint8_t keycode = 0;
        int virtualKey = 0;
        std::uint16_t numLock = 0;  // NumLock's modifier bit when it was grabbed
    };
    std::map<std::string, Hotkey> hotkeys_;
    _XCBKeySymbols* keySymbols_ = nullptr;  // xcb_key_symbols_t, made on first use
    ca_context* sound_ = nullptr;           // made on the first sound
};

}  // namespace kivo
