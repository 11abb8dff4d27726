// How long a desktop snapshot takes on the X display in $DISPLAY (run it under Xvfb
// at the resolution of interest). Skips itself when no display is reachable.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include "board/BoardModel.h"
#include "platform/x11/X11Platform.h"

namespace {

void BM_TakeScreenSnapshot(benchmark::State& state) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) {
        state.SkipWithError("no X display");
        xcb_disconnect(c);
        return;
    }
    {
        kivo::X11Platform platform(c, screen);
        const auto size = platform.desktopSize();
        state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
        for (auto _ : state) {
            QImage shot = kivo::grabDesktop(platform, QSize(size.width, size.height));
            benchmark::DoNotOptimize(shot.constBits());
        }
    }
    xcb_disconnect(c);
}

}  // namespace

BENCHMARK(BM_TakeScreenSnapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
