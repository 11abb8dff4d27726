// The real program as a user meets it, on a private Xvfb with openbox at 1920 x 1080 and
// 3840 x 2160. One repetition starts the yardstick (an empty 3 x 80 Qt window) and the
// program, then hovers over the strip, draws 20 shapes and brings the board up again:
//
//   empty_start_ms  start of the empty window to its window mapped
//   strip_ms        start of the program to the strip mapped (also the benchmark's time)
//   start_ratio     strip_ms / empty_start_ms, measured back to back
//   rest_rss_mb     VmRSS with only the strip shown, a second after it appeared
//   first_board_ms          first touch of the strip to the board mapped
//   first_board_painted_ms  first touch of the strip to the board's frozen desktop on screen
//   first_board_cpu_ms      the program's CPU time (all threads) over first_board_painted_ms
//   floor_ms                the same touch to the picture on screen for bench_xlib_floor, which
//                           only grabs into fresh shared memory, maps a full-screen window and
//                           puts the picture (the least any program can do)
//   floor_cpu_ms            its CPU time over floor_ms
//   painted_ratio           first_board_painted_ms / floor_ms, measured back to back
//   later_board_ms          the median of three later touches (the board sent away by a right click)
//   later_board_painted_ms  the same, to the board on screen
//   board_rss_mb            VmRSS with the board up after 20 shapes
//
// "On screen": a few pixels away from the toolbar are filled with a colour the desktop lacks,
// straight into the screen over every window, the moment the board is mapped; the board is
// painted once none of them shows it any more. The floor tells the moment itself, since it
// puts its picture right after mapping its window. Neither counts the X server's own time.
//
// Every figure is the median of KIVO_BENCH_ROUNDS rounds (5 unless set). Run by hand:
//   bench/bench_program
// KIVO_PROGRAM=/path/to/kivo-whiteboard measures another build (an older one, say).
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <filesystem>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "XSession.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

std::string programPath() {
    const char* custom = std::getenv("KIVO_PROGRAM");
    return custom && *custom ? custom : KIVO_PROGRAM;
}

// KIVO_BENCH_VERBOSE=1 tells what the watcher sees.
bool verbose() {
    static const bool on = std::getenv("KIVO_BENCH_VERBOSE") != nullptr;
    return on;
}

double rssMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// Our own connection: it hears windows being mapped on the root and plays the user's input.
class Watcher {
public:
    explicit Watcher(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(c_)) throw std::runtime_error("cannot reach " + display);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        keys_ = xcb_key_symbols_alloc(c_);
        sync();
    }
    ~Watcher() {
        xcb_key_symbols_free(keys_);
        xcb_disconnect(c_);
    }

    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
    }

    // The moment a managed (not override-redirect, unless asked) window is mapped or unmapped
    // on the root.
    std::optional<Clock::time_point> waitFor(bool mapped, std::chrono::milliseconds timeout,
                                             bool overrideRedirect = false) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const int type = e->response_type & 0x7f;
                if (verbose() && (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY))
                    std::fprintf(stderr, "%s window 0x%x\n", type == XCB_MAP_NOTIFY ? "mapped" : "unmapped",
                                 reinterpret_cast<xcb_map_notify_event_t*>(e)->window);
                bool hit = false;
                if (mapped && type == XCB_MAP_NOTIFY)
                    hit = overrideRedirect || !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
                if (!mapped && type == XCB_UNMAP_NOTIFY)
                    hit = reinterpret_cast<xcb_unmap_notify_event_t*>(e)->event == root_;
                std::free(e);
                if (hit) return Clock::now();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, int(std::min<long>(left.count(), 50)));
        }
    }

    // Fills the probe pixels with a colour the desktop lacks, straight into the screen over
    // every window; false when the desktop itself shows it there.
    bool markProbes(int width, int height) {
        probes_ = {{width * 3 / 4, height / 4}, {width / 2 + 37, height / 2 + 11}, {width - 9, height - 9}};
        if (probeShows()) return false;
        if (!gc_) {
            gc_ = xcb_generate_id(c_);
            const std::uint32_t values[] = {kMarker, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
            xcb_create_gc(c_, gc_, root_, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE, values);
        }
        for (const auto& [x, y] : probes_) {
            const xcb_rectangle_t r{std::int16_t(x - 1), std::int16_t(y - 1), 3, 3};
            xcb_poly_fill_rectangle(c_, root_, gc_, 1, &r);
        }
        xcb_flush(c_);
        return true;
    }
    // Whether any probe pixel still shows the marker.
    bool probeShows() {
        std::vector<xcb_get_image_cookie_t> cookies;
        for (const auto& [x, y] : probes_)
            cookies.push_back(
                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(x), std::int16_t(y), 1, 1, ~0u));
        bool shows = false;
        for (auto cookie : cookies) {
            xcb_get_image_reply_t* reply = xcb_get_image_reply(c_, cookie, nullptr);
            if (!reply) continue;
            std::uint32_t value = 0;
            if (xcb_get_image_data_length(reply) >= 4) std::memcpy(&value, xcb_get_image_data(reply), sizeof value);
            shows = shows || (value & 0xFFFFFFu) == kMarker;
            std::free(reply);
        }
        return shows;
    }
    // The moment no probe shows the marker any more.
    std::optional<Clock::time_point> waitPainted(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (!probeShows()) return Clock::now();
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

    void move(int x, int y) {
        xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(x), std::int16_t(y), 0);
        xcb_flush(c_);
    }
    void button(int number, bool press) {
        xcb_test_fake_input(c_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(number), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        xcb_flush(c_);
    }
    void key(xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keys_, sym);
        if (!codes) return;
        xcb_test_fake_input(c_, XCB_KEY_PRESS, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(codes);
        xcb_flush(c_);
    }

private:
    static constexpr std::uint32_t kMarker = 0x13F08Du;  // on a 24-bit true-colour root
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::vector<std::pair<int, int>> probes_;
    xcb_key_symbols_t* keys_ = nullptr;
};

e2e::XSession& sessionFor(int width, int height) {
    static std::map<std::pair<int, int>, std::unique_ptr<e2e::XSession>> sessions;
    auto& s = sessions[{width, height}];
    if (!s) {
        e2e::XSession::Options options;
        options.width = width;
        options.height = height;
        s = std::make_unique<e2e::XSession>(options);
    }
    return *s;
}

// Start to the first managed window mapped, in milliseconds; the process is left running.
double startToMapped(e2e::XSession& session, Watcher& watch, const std::string& name, const std::string& path,
                     e2e::Child& child) {
    watch.drain();
    if (verbose()) std::fprintf(stderr, "starting %s\n", name.c_str());
    const auto t0 = Clock::now();
    child = session.launch(name, {path});
    const auto mapped = watch.waitFor(true, 20s);
    if (!mapped) throw std::runtime_error(name + " never mapped a window:\n" + session.processes().logs());
    return Ms(*mapped - t0).count();
}

void pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// CPU time of every thread of the process so far, from the scheduler's nanosecond counts.
double cpuMs(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    double ns = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream stat(dir + "/" + entry->d_name + "/schedstat");
            double onCpu = 0;
            if (stat >> onCpu) ns += onCpu;
        }
        closedir(d);
    }
    return ns / 1e6;
}

// Touch to the floor's picture on screen, and its CPU time meanwhile.
std::pair<double, double> floorRound(e2e::XSession& session, Watcher& watch, int stripY) {
    watch.drain();
    e2e::Child floor = session.launch("floor", {KIVO_XLIB_FLOOR});
    if (!watch.waitFor(true, 10s, true)) {
        session.processes().stop(floor);
        throw std::runtime_error("the floor never showed its strip");
    }
    pause(300ms);
    const double cpu0 = cpuMs(floor.pid);
    const auto t0 = Clock::now();
    watch.move(1, stripY);
    watch.move(1, stripY + 1);
    std::optional<long long> paintedNs;
    e2e::pollUntil(
        [&] {
            const std::string out = e2e::readFile(floor.output);
            const auto at = out.find("painted_ns=");
            if (at != std::string::npos && out.find('\n', at) != std::string::npos)
                paintedNs = std::stoll(out.substr(at + 11));
            return paintedNs.has_value();
        },
        5s, 1ms);
    const double cpu = cpuMs(floor.pid) - cpu0;
    session.processes().stop(floor);
    if (!paintedNs) throw std::runtime_error("the floor never put its picture:\n" + session.processes().logs());
    const Clock::time_point painted{std::chrono::nanoseconds(*paintedNs)};
    return {Ms(painted - t0).count(), cpu};
}

void stroke(Watcher& watch, int x0, int y0, int dx, int dy) {
    watch.move(x0, y0);
    pause(10ms);
    watch.button(1, true);
    for (int i = 1; i <= 12; ++i) {
        watch.move(x0 + dx * i / 12, y0 + dy * i / 12);
        pause(8ms);
    }
    watch.button(1, false);
    pause(20ms);
}

void BM_RealProgram(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    e2e::XSession& session = sessionFor(width, height);
    Watcher watch(session.display());
    const int centre = int(std::nearbyint(height / 2.0));
    const int stripY = centre - 150 + 30;
    const auto awayFromStrip = [&] { watch.move(width / 2, height / 2); };

    const char* roundsText = std::getenv("KIVO_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 5);
    std::map<std::string, std::vector<double>> figures;
    e2e::Child empty, kivo;
    // An untimed start first: the window manager's first window and cold caches are not what
    // either program's start is about.
    watch.drain();
    empty = session.launch("warm-up", {KIVO_EMPTY_WINDOW});
    watch.waitFor(true, 10s);
    session.processes().stop(empty);
    pause(300ms);
    for (auto _ : state) try {
            for (int round = 0; round < rounds; ++round) {
                awayFromStrip();
                const double emptyMs = startToMapped(session, watch, "empty", KIVO_EMPTY_WINDOW, empty);
                session.processes().stop(empty);
                pause(300ms);

                const auto [floorMs, floorCpu] = floorRound(session, watch, stripY);
                pause(300ms);

                const double stripMs = startToMapped(session, watch, "kivo", programPath(), kivo);
                pause(1000ms);
                const double restRss = rssMegabytes(kivo.pid);

                struct Board {
                    double mappedMs, paintedMs, cpuMs;
                };
                auto touchStrip = [&] {
                    watch.drain();
                    if (verbose()) std::fprintf(stderr, "touching the strip\n");
                    const double cpu0 = cpuMs(kivo.pid);
                    const auto t0 = Clock::now();
                    // Two moves, so that at least one is motion within the strip, not only the entry.
                    watch.move(1, stripY);
                    watch.move(1, stripY + 1);
                    const auto mapped = watch.waitFor(true, 3s);
                    if (!mapped) throw std::runtime_error("the board did not come up at a touch of the strip");
                    if (!watch.markProbes(width, height)) throw std::runtime_error("the desktop shows the marker");
                    const auto painted = watch.waitPainted(5s);
                    if (!painted) throw std::runtime_error("the board was never painted");
                    return Board{Ms(*mapped - t0).count(), Ms(*painted - t0).count(), cpuMs(kivo.pid) - cpu0};
                };
                auto sendBoardAway = [&] {
                    watch.move(width / 2, height / 2);
                    pause(50ms);
                    watch.drain();
                    watch.button(3, true);
                    watch.button(3, false);
                    if (!watch.waitFor(false, 10s)) throw std::runtime_error("the board never went away");
                    pause(300ms);
                };

                const Board first = touchStrip();
                pause(300ms);
                // 20 shapes over the whole screen: pencil strokes, lines and arrows.
                for (int i = 0; i < 20; ++i) {
                    if (i == 10) watch.key(XK_F6);
                    if (i == 15) watch.key(XK_F7);
                    pause(20ms);
                    stroke(watch, 200 + (i % 5) * (width - 400) / 5, 100 + (i / 5) * (height - 200) / 4, width / 6,
                           height / 10);
                }
                watch.key(XK_F5);
                pause(500ms);
                const double boardRss = rssMegabytes(kivo.pid);

                std::vector<double> later, laterPainted;
                for (int i = 0; i < 3; ++i) {
                    sendBoardAway();
                    const Board b = touchStrip();
                    later.push_back(b.mappedMs);
                    laterPainted.push_back(b.paintedMs);
                    pause(300ms);
                }
                sendBoardAway();
                session.processes().stop(kivo);
                // Stopped with ink unsaved, it kept the pages; each round starts with nothing to offer.
                std::filesystem::remove_all(session.directory() / "home/.local/state/kivo-whiteboard");
                std::sort(later.begin(), later.end());
                std::sort(laterPainted.begin(), laterPainted.end());

                figures["empty_start_ms"].push_back(emptyMs);
                figures["strip_ms"].push_back(stripMs);
                figures["start_ratio"].push_back(stripMs / emptyMs);
                figures["rest_rss_mb"].push_back(restRss);
                figures["first_board_ms"].push_back(first.mappedMs);
                figures["first_board_painted_ms"].push_back(first.paintedMs);
                figures["first_board_cpu_ms"].push_back(first.cpuMs);
                figures["floor_ms"].push_back(floorMs);
                figures["floor_cpu_ms"].push_back(floorCpu);
                figures["painted_ratio"].push_back(first.paintedMs / floorMs);
                figures["later_board_ms"].push_back(later[1]);
                figures["later_board_painted_ms"].push_back(laterPainted[1]);
                figures["board_rss_mb"].push_back(boardRss);
            }
            // Medians over the rounds: one slow start on a busy machine moves nothing.
            for (auto& [name, values] : figures) {
                std::sort(values.begin(), values.end());
                state.counters[name] = values[values.size() / 2];
            }
            state.SetIterationTime(state.counters["strip_ms"] / 1000.0);
        } catch (const std::exception& e) {
            // Nothing may outlive a failed round: a second copy would only show "already running".
            for (const e2e::Child* c : {&empty, &kivo})
                if (c->pid > 0 && session.processes().running(*c)) session.processes().stop(*c);
            state.SkipWithError(e.what());
        }
}

}  // namespace

BENCHMARK(BM_RealProgram)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
