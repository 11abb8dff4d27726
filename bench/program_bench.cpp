// The real program as a user meets it, on a private Xvfb with openbox at 1920 x 1080 and
// 3840 x 2160. One repetition starts the yardstick (an empty 3 x 80 Qt window) and the
// program, then hovers over the strip, draws 20 shapes and brings the board up again:
//
//   empty_start_ms  start of the empty window to its window mapped
//   strip_ms        start of the program to the strip mapped (also the benchmark's time)
//   start_ratio     strip_ms / empty_start_ms, measured back to back
//   rest_rss_mb     VmRSS with only the strip shown, a second after it appeared
//   first_board_ms  first touch of the strip to the board mapped
//   later_board_ms  the median of three later touches (the board sent away by a right click)
//   board_rss_mb    VmRSS with the board up after 20 shapes
//
// Every figure is the median of KIVO_BENCH_ROUNDS rounds (5 unless set). Run by hand:
//   bench/bench_program
// KIVO_PROGRAM=/path/to/kivo-whiteboard measures another build (an older one, say).
#include <benchmark/benchmark.h>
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

    // The moment a managed (not override-redirect) window is mapped or unmapped on the root.
    std::optional<Clock::time_point> waitFor(bool mapped, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const int type = e->response_type & 0x7f;
                if (verbose() && (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY))
                    std::fprintf(stderr, "%s window 0x%x\n", type == XCB_MAP_NOTIFY ? "mapped" : "unmapped",
                                 reinterpret_cast<xcb_map_notify_event_t*>(e)->window);
                bool hit = false;
                if (mapped && type == XCB_MAP_NOTIFY)
                    hit = !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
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
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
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

                const double stripMs = startToMapped(session, watch, "kivo", programPath(), kivo);
                pause(1000ms);
                const double restRss = rssMegabytes(kivo.pid);

                auto touchStrip = [&] {
                    watch.drain();
                    if (verbose()) std::fprintf(stderr, "touching the strip\n");
                    const auto t0 = Clock::now();
                    // Two moves, so that at least one is motion within the strip, not only the entry.
                    watch.move(1, stripY);
                    watch.move(1, stripY + 1);
                    const auto mapped = watch.waitFor(true, 3s);
                    if (!mapped) throw std::runtime_error("the board did not come up at a touch of the strip");
                    return Ms(*mapped - t0).count();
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

                const double firstMs = touchStrip();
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

                std::vector<double> later;
                for (int i = 0; i < 3; ++i) {
                    sendBoardAway();
                    later.push_back(touchStrip());
                    pause(300ms);
                }
                sendBoardAway();
                session.processes().stop(kivo);
                std::sort(later.begin(), later.end());

                figures["empty_start_ms"].push_back(emptyMs);
                figures["strip_ms"].push_back(stripMs);
                figures["start_ratio"].push_back(stripMs / emptyMs);
                figures["rest_rss_mb"].push_back(restRss);
                figures["first_board_ms"].push_back(firstMs);
                figures["later_board_ms"].push_back(later[1]);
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
