// How long swapping the backdrop of a 4000 x 3000 photo takes: the colour, the background picture
// as chosen (zoom 1), the picture zoomed and then moved by A/D or zoomed by M/N every time, against
// the plain per-pixel formula, a colour and the old zooming in the same run.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <chrono>
#include <ctime>
#include <random>

#include "capture/BackgroundReplacer.h"
#include "graphics/Graphics.h"
#include "support/PlainBackground.h"

using namespace kivo;
using namespace kivo::capture;

namespace {

const QSize kArea(4000, 3000);

// A person-like blob of busy colours in front of a plain, slightly noisy backdrop.
void drawPhoto(QImage& layer, QPoint at, QSize size) {
    std::mt19937 rng(3);
    const QPoint centre(size.width() / 2, size.height() / 2);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(at.y() + y)) + at.x();
        for (int x = 0; x < size.width(); ++x) {
            const int dx = (x - centre.x()) * 3 / 2, dy = y - centre.y();
            if (dx * dx + dy * dy < size.height() * size.height() / 9)
                row[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
            else
                row[x] = qRgb(40 + int(rng() % 9), 170 + int(rng() % 9), 60 + int(rng() % 9));
        }
    }
}

QImage randomPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 rng(5);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) row[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
    }
    return image;
}

// A screen wide enough to show the whole result beside the source, or a 1920 x 1080 one that
// shows a part of it.
struct Scene {
    explicit Scene(QSize screen) : layer(screen, QImage::Format_RGB32) {
        layer.fill(0xFFF0F0F0u);
        drawPhoto(layer, {kSourceLeft, kSourceTop}, kArea.boundedTo(screen - QSize(kSourceLeft, kSourceTop)));
    }
    int resultLeft() const { return layer.width() / 2; }
    QImage layer;
};

const QSize kWholeScreen(2 * (kSourceLeft + kArea.width()), kSourceTop + kArea.height());

void BM_Colour(benchmark::State& state) {
    Scene scene(state.range(0) ? kWholeScreen : QSize(1920, 1080));
    BackgroundReplacer replacer;
    Replacement colour;
    colour.color = qRgb(0, 90, 200);
    for (auto _ : state) {
        replacer.composeArea(scene.layer, kArea, colour, 200, scene.resultLeft());
        benchmark::DoNotOptimize(scene.layer.constBits());
    }
}

void BM_Colour_Plain(benchmark::State& state) {
    Scene scene(state.range(0) ? kWholeScreen : QSize(1920, 1080));
    for (auto _ : state) {
        test::composePlain(scene.layer, kArea, nullptr, {}, qRgb(0, 90, 200), 200, scene.resultLeft());
        benchmark::DoNotOptimize(scene.layer.constBits());
    }
}

void BM_Picture(benchmark::State& state) {
    Scene scene(kWholeScreen);
    const QImage picture = randomPicture(kArea);
    BackgroundReplacer replacer;
    Replacement replacement;
    replacement.picture = &picture;
    for (auto _ : state) {
        replacer.composeArea(scene.layer, kArea, replacement, 200, scene.resultLeft());
        benchmark::DoNotOptimize(scene.layer.constBits());
    }
}

void BM_Picture_Plain(benchmark::State& state) {
    Scene scene(kWholeScreen);
    const QImage picture = randomPicture(kArea);
    for (auto _ : state) {
        test::composePlain(scene.layer, kArea, &picture, {}, 0, 200, scene.resultLeft());
        benchmark::DoNotOptimize(scene.layer.constBits());
    }
}

// Wall and CPU time (all threads) per call of `run`, over `times` calls after one to warm up.
struct Timing {
    double wallMs = 0, cpuMs = 0;
};

template <typename Run>
Timing timeOf(int times, Run&& run) {
    run();
    const auto wall0 = std::chrono::steady_clock::now();
    const std::clock_t cpu0 = std::clock();
    for (int i = 0; i < times; ++i) run();
    const std::clock_t cpu1 = std::clock();
    const auto wall1 = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(wall1 - wall0).count() / times,
            1000.0 * double(cpu1 - cpu0) / CLOCKS_PER_SEC / times};
}

// A zoomed background picture recomposed with another offset (A/D) or zoom (M/N) every time, so
// nothing zoomed can be reused. Beside it, from the same run: a colour on the same layer, and the
// old way of zooming, the part that shows sampled by the plain loops into its own picture and
// composed from there. The counters give those times and this case's time as a ratio of them.
void zoomedCase(benchmark::State& state, float scale, bool move) {
    Scene scene(state.range(0) ? kWholeScreen : QSize(1920, 1080));
    const QImage picture = randomPicture(kArea);
    BackgroundReplacer replacer;
    Replacement replacement;
    replacement.picture = &picture;
    replacement.placement.scale = scale;
    auto next = [&replacement, scale, move] {
        BackgroundPlacement& p = replacement.placement;
        if (move)
            p.offsetX = std::int16_t(p.offsetX == 0 ? 3 : 0);
        else
            p.scale = p.scale == scale ? float(double(scale) + 0.01) : scale;
    };

    Replacement colour;
    colour.color = qRgb(0, 90, 200);
    const Timing colourTime =
        timeOf(5, [&] { replacer.composeArea(scene.layer, kArea, colour, 200, scene.resultLeft()); });
    BackgroundReplacer oldWay;
    const QRect shows =
        QRect(QPoint(0, 0), kArea)
            .intersected(QRect(-scene.resultLeft(), -kSourceTop, scene.layer.width(), scene.layer.height()));
    const Timing oldTime = timeOf(3, [&] {
        next();
        const BackgroundPlacement& p = replacement.placement;
        QImage part(shows.size(), QImage::Format_RGB32);
        zoomIntoPlain(picture, double(p.scale), part, {p.offsetX + shows.x(), p.offsetY + shows.y()});
        Replacement zoomed;
        zoomed.picture = &part;
        zoomed.placement.offsetX = std::int16_t(-shows.x());
        zoomed.placement.offsetY = std::int16_t(-shows.y());
        oldWay.composeArea(scene.layer, kArea, zoomed, 200, scene.resultLeft());
    });

    const auto wall0 = std::chrono::steady_clock::now();
    const std::clock_t cpu0 = std::clock();
    for (auto _ : state) {
        next();
        replacer.composeArea(scene.layer, kArea, replacement, 200, scene.resultLeft());
        benchmark::DoNotOptimize(scene.layer.constBits());
    }
    const double n = double(state.iterations());
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count() / n;
    const double cpuMs = 1000.0 * double(std::clock() - cpu0) / CLOCKS_PER_SEC / n;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["colour_ms"] = colourTime.wallMs;
    state.counters["colour_cpu_ms"] = colourTime.cpuMs;
    state.counters["x_colour"] = wallMs / colourTime.wallMs;
    state.counters["x_colour_cpu"] = cpuMs / colourTime.cpuMs;
    state.counters["old_ms"] = oldTime.wallMs;
    state.counters["old_cpu_ms"] = oldTime.cpuMs;
    state.counters["x_old"] = wallMs / oldTime.wallMs;
    state.counters["x_old_cpu"] = cpuMs / oldTime.cpuMs;
}

// After M (1.01) or zoomed in further (1.5), moved by A/D every time.
void BM_PictureZoomedMoved(benchmark::State& state) { zoomedCase(state, 1.01f, true); }
void BM_PictureZoomedInMoved(benchmark::State& state) { zoomedCase(state, 1.5f, true); }
// M or N every time, between 1.01 and 1.02 or between 0.8 and 0.81.
void BM_PictureZoomChanged(benchmark::State& state) { zoomedCase(state, 1.01f, false); }
void BM_PictureZoomedOutChanged(benchmark::State& state) { zoomedCase(state, 0.8f, false); }

// The same the plain way: the whole picture zoomed into its own bitmap, the area cut out of it.
void BM_PictureZoomedMoved_Plain(benchmark::State& state) {
    Scene scene(kWholeScreen);
    const QImage picture = randomPicture(kArea);
    const double s = double(1.01f);
    int offset = 0;
    for (auto _ : state) {
        offset = offset == 0 ? 3 : 0;
        QImage zoomed(int(picture.width() * s), int(picture.height() * s), QImage::Format_RGB32);
        zoomed.fill(Qt::white);
        QPainter p(&zoomed);
        gfx::drawImage(p, picture, QRectF(0, 0, picture.width() * s, picture.height() * s), QRectF(picture.rect()));
        p.end();
        test::composePlain(scene.layer, kArea, &zoomed, {offset, 0}, 0, 200, scene.resultLeft());
        benchmark::DoNotOptimize(scene.layer.constBits());
    }
}

}  // namespace

// Argument 1: a screen that shows the whole 4000 x 3000 result; 0: a 1920 x 1080 screen.
BENCHMARK(BM_Colour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Colour_Plain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Picture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Picture_Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
// Time is wall time; CPU counts every thread.
BENCHMARK(BM_PictureZoomedMoved)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PictureZoomedInMoved)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PictureZoomChanged)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PictureZoomedOutChanged)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PictureZoomedMoved_Plain)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
