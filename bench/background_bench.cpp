// How long swapping the backdrop of a 4000 x 3000 photo takes: the colour, the background picture
// as chosen (zoom 1), the picture after M (zoomed in, moved by A/D every time), each against the
// plain per-pixel formula in the same run.
#include <benchmark/benchmark.h>

#include <QPainter>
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

// After M: zoom 1.01, and every composition at another offset, so nothing zoomed is reused.
void BM_PictureZoomedMoved(benchmark::State& state) {
    Scene scene(state.range(0) ? kWholeScreen : QSize(1920, 1080));
    const QImage picture = randomPicture(kArea);
    BackgroundReplacer replacer;
    Replacement replacement;
    replacement.picture = &picture;
    replacement.placement.scale = 1.01f;
    for (auto _ : state) {
        replacement.placement.offsetX = std::int16_t(replacement.placement.offsetX == 0 ? 3 : 0);
        replacer.composeArea(scene.layer, kArea, replacement, 200, scene.resultLeft());
        benchmark::DoNotOptimize(scene.layer.constBits());
    }
}

// M or N every time: the picture zoomed anew for every composition.
void BM_PictureZoomChanged(benchmark::State& state) {
    Scene scene(state.range(0) ? kWholeScreen : QSize(1920, 1080));
    const QImage picture = randomPicture(kArea);
    BackgroundReplacer replacer;
    Replacement replacement;
    replacement.picture = &picture;
    for (auto _ : state) {
        replacement.placement.scale = replacement.placement.scale == 1.01f ? 1.02f : 1.01f;
        replacer.composeArea(scene.layer, kArea, replacement, 200, scene.resultLeft());
        benchmark::DoNotOptimize(scene.layer.constBits());
    }
}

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
BENCHMARK(BM_PictureZoomedMoved)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PictureZoomChanged)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PictureZoomedMoved_Plain)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
