// How long the board takes to compose a changed rectangle and the whole board.
#include <benchmark/benchmark.h>

#include <QPainter>

#include "board/BoardModel.h"

using namespace kivo;

namespace {

// A board as a presenter leaves it: a desktop snapshot, the grid, ink over half the page.
struct Scene {
    explicit Scene(QSize size) : model(size) {
        QImage desktop(size, QImage::Format_RGB32);
        desktop.fill(qRgb(40, 90, 160));
        model.setBackground(desktop);
        model.DrawGrid();
        model.setGridVisible(true);
        QPainter p(&model.page());
        p.setPen(QPen(Qt::red, 4));
        // Strokes start every 37 rows, 30 of them on a 1080-row page; the last starts at 1073 and
        // is clipped at the bottom edge.
        for (int y = 0; y < size.height(); y += 37) p.drawLine(0, y, size.width() / 2, y + 20);
        p.end();
        // The painter is ended first, so nothing is still painting on the page when it is
        // published.
        model.publish(QRect(QPoint(0, 0), size));
    }
    BoardModel model;
};

void compose(benchmark::State& state, QSize board, QSize area) {
    Scene scene(board);
    // A small area starts a third of the way in, at (640, 360) on a 1920 x 1080 board, so it lies
    // within the inked left half.
    const QRect r(area == board ? QPoint(0, 0) : QPoint(board.width() / 3, board.height() / 3), area);
    // Allocated once, outside the timed loop, so only the composing is measured.
    QImage out(area, QImage::Format_RGB32);
    for (auto _ : state) {
        composeLayers(scene.model.layers(), r, out);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void BM_DirtyRect64_1080p(benchmark::State& s) { compose(s, {1920, 1080}, {64, 64}); }
// The same 64 x 64 area on four times the pixels shows whether the board's size affects a small
// repaint.
void BM_DirtyRect64_2160p(benchmark::State& s) { compose(s, {3840, 2160}, {64, 64}); }
void BM_WholeBoard_1080p(benchmark::State& s) { compose(s, {1920, 1080}, {1920, 1080}); }
void BM_WholeBoard_2160p(benchmark::State& s) { compose(s, {3840, 2160}, {3840, 2160}); }

}  // namespace

BENCHMARK(BM_DirtyRect64_1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirtyRect64_2160p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeBoard_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBoard_2160p)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
