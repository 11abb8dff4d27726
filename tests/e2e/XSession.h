// A private X server (and optionally a window manager) for end-to-end tests, plus the
// processes started on it and a few ways to look at the screen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct xcb_connection_t;

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Calls `done` every `interval` until it returns true or `timeout` passes; true if it did.
template <typename Predicate>
bool pollUntil(Predicate&& done, std::chrono::milliseconds timeout, std::chrono::milliseconds interval = 25ms) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r);
std::ostream& operator<<(std::ostream& os, const std::optional<Rect>& r);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// Pixels of a screen area; at() takes coordinates relative to the area.
struct Image {
    Rect area;
    std::vector<Rgb> pixels;  // row-major
    Rgb at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(area.width) + std::size_t(x)]; }
    std::size_t count(Rgb colour) const;
};

// Name -> value; unset variables are simply absent.
using Environment = std::map<std::string, std::string>;
Environment currentEnvironment();

struct ExitStatus {
    bool exited = false;  // false: killed by `signal`
    int code = -1;
    int signal = 0;
    bool success() const { return exited && code == 0; }
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& os, const ExitStatus& s);

struct CommandResult {
    std::optional<ExitStatus> status;  // empty: timed out and was killed
    std::string out;
    std::string err;
    bool ok() const { return status && status->success(); }
};

struct LaunchOptions {
    std::string name;  // labels the log
    std::vector<std::string> argv;
    Environment env;
    bool separateStderr = false;  // stderr to its own file instead of the shared log
    int inheritFd = -1;           // one extra descriptor the child keeps open
};

struct Child {
    pid_t pid = -1;
    std::string name;
    std::filesystem::path output;  // stdout, and stderr unless separate
    std::filesystem::path errors;  // empty unless separateStderr
};

std::string readFile(const std::filesystem::path& path);

// Owns the children it starts: each runs in its own process group, and the whole group
// is terminated (then killed) on destruction, newest first.
class Processes {
public:
    explicit Processes(std::filesystem::path logDir);
    ~Processes();
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    Child start(const LaunchOptions& options);
    // The exit status once the child has ended, waiting at most `timeout`.
    std::optional<ExitStatus> waitExit(const Child& child, std::chrono::milliseconds timeout);
    bool running(const Child& child);
    // SIGTERM to the group, SIGKILL after `grace`.
    void stop(const Child& child, std::chrono::milliseconds grace = 2s);
    // Runs a short command to completion, capturing stdout and stderr.
    static CommandResult run(const std::vector<std::string>& argv, const Environment& env,
                             std::chrono::milliseconds timeout = 10s);
    // Every child's log, labelled with how it ended (reaped first, so it is current).
    std::string logs();

private:
    struct Entry {
        Child child;
        std::optional<ExitStatus> status;
    };
    Entry* find(const Child& child);
    bool reap(Entry& entry);

    std::filesystem::path logDir_;
    std::vector<Entry> entries_;
};

// A fresh directory under $TMPDIR, removed with everything in it on destruction.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A display number that no server is using right now.
std::string unusedDisplay();

using WindowId = std::uint32_t;

// A button press or release as the server reported it to a window.
struct ButtonEvent {
    bool press = false;
    int button = 0;
    int rootX = 0, rootY = 0;
    std::uint32_t time = 0;  // server milliseconds
};

// Which title properties a window gets: modern clients set both, old ones only WM_NAME.
enum class TitleProperties { Both, WmNameOnly };

class XSession {
public:
    struct Options {
        int width = 1280;
        int height = 768;
        bool windowManager = true;
        std::string manager = "openbox";  // or "xfwm4"
    };

    // Throws std::runtime_error (with the server's log) if the display does not come up.
    XSession();
    explicit XSession(Options options);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const std::string& display() const { return display_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The environment children get: this display, a private HOME, no other Qt platform.
    const Environment& environment() const { return env_; }
    const std::filesystem::path& directory() const { return dir_->path(); }
    Processes& processes() { return *processes_; }

    Child launch(const std::string& name, const std::vector<std::string>& argv);
    CommandResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 10s);
    CommandResult xdotool(const std::vector<std::string>& args);

    // Windows whose WM_CLASS class / name match the regular expression (xdotool search).
    std::vector<WindowId> findWindowsByClass(const std::string& pattern, bool onlyVisible = true);
    std::vector<WindowId> findWindowsByName(const std::string& pattern, bool onlyVisible = true);
    // The top-level ancestor's outer rectangle, so a window manager's frame is included.
    std::optional<Rect> frameGeometry(WindowId window);
    // The window's own inside area, in root coordinates.
    std::optional<Rect> windowArea(WindowId window);
    std::optional<std::uint32_t> windowPid(WindowId window);
    bool viewable(WindowId window);

    Image screenshot(const Rect& area);
    Image screenshot() { return screenshot({0, 0, width_, height_}); }
    Rgb pixel(int x, int y) { return screenshot({x, y, 1, 1}).pixels.at(0); }

    // A solid desktop instead of the server's default weave.
    void setRootColour(Rgb colour);
    // A plain window of one colour, waited for until viewable. Managed windows are asked
    // to stay where requested, but a window manager frame may shift them: see windowArea().
    WindowId showColourWindow(const Rect& area, Rgb colour, bool overrideRedirect = false);
    void destroyWindow(WindowId window);
    // A panel along the top edge: a dock window holding a strut of `height` pixels.
    WindowId showTopDock(int height, Rgb colour);
    // Asks the window manager to make the window full screen, as a slide show makes itself.
    void setFullScreen(WindowId window);
    // The names of the window's _NET_WM_STATE atoms.
    std::vector<std::string> windowStates(WindowId window);
    // The managed windows bottom to top, as the window manager reports them.
    std::vector<WindowId> stackingOrder();
    // The root's children from the bottom up, as the server stacks them (with or without a manager).
    std::vector<WindowId> serverStackingOrder();
    // The window that has the keyboard focus, as the server holds it.
    WindowId inputFocus();
    // Whether a client owns the selection (a compositing manager owns _NET_WM_CM_S0).
    bool selectionOwned(const char* selection);
    void setWindowTitle(WindowId window, const std::string& title, TitleProperties which = TitleProperties::Both);
    // _NET_WM_NAME when set, else WM_NAME; empty if the window is gone.
    std::optional<std::string> windowTitle(WindowId window);
    // The window the window manager calls active (_NET_ACTIVE_WINDOW); 0 when none.
    WindowId activeWindow();

    // From now on this connection keeps the window's button presses and releases. Only one
    // client may select those on a window, so it should be one of ours.
    void recordButtons(WindowId window);
    // What the window got since the last call, oldest first.
    std::vector<ButtonEvent> takeButtonEvents(WindowId window);

    // Grabs the key (an X keysym) on the root for every modifier state, as another program
    // holding it as a hotkey would; held until this session ends. False if it was taken.
    bool grabKey(std::uint32_t keysym);
    void movePointer(int x, int y);
    // A round trip, so every request sent before has been handled by the server.
    void sync();

    // Splits the screen into logical monitors (RandR 1.5) at 96 dpi, the first the primary,
    // named "M0", "M1"... by their place in the list. False when xrandr refuses.
    bool setMonitors(const std::vector<Rect>& monitors);
    // Takes one of those monitors off the desktop, as unplugging it would.
    bool removeMonitor(int index);
    // Puts monitor "M<index>" on the desktop (again), as plugging it in would.
    bool addMonitor(int index, const Rect& area);

    // Merges X resources (lines such as "Xft.dpi: 192") into the server's, as a desktop's
    // settings do at login; programs started afterwards read them.
    void mergeXResources(const std::string& lines);

private:
    struct ConnectionDeleter {
        void operator()(xcb_connection_t* c) const;
    };

    std::vector<WindowId> search(const std::vector<std::string>& args);
    std::uint32_t atom(const char* name);
    std::uint32_t pixelValue(Rgb colour) const;
    Rgb decode(std::uint32_t value) const;
    std::string startServer(const Options& options);
    void startWindowManager(const std::string& manager);

    // Torn down bottom-up: the connection, then the processes (server last), then the files.
    std::unique_ptr<TempDirectory> dir_;
    std::unique_ptr<Processes> processes_;
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> conn_;
    std::string display_;
    Environment env_;
    std::uint32_t root_ = 0;
    std::uint32_t rootVisual_ = 0;
    std::uint8_t rootDepth_ = 0;
    std::uint32_t masks_[3] = {0, 0, 0};                          // red, green, blue
    std::vector<std::pair<WindowId, ButtonEvent>> buttonEvents_;  // read, not yet taken
    int width_ = 0;
    int height_ = 0;
};

}  // namespace e2e
