// The undo history at 3840 x 2160: what 200 strokes and 200 clears cost it in memory, and
// how long one undo or redo of a whole-page step takes beside a plain copy of the page.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>

#include "board/UndoHistory.h"

using namespace kivo;

namespace {

const QSize k4K(3840, 2160);

QImage white() {
    QImage page(k4K, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// A stroke across the whole board, as a hand draws it: a wavy line 4 px wide.
QPainterPath strokePath(int i) {
    QPainterPath path;
    const int y0 = 100 + (i * 97) % (k4K.height() - 200);
    path.moveTo(20, y0);
    for (int x = 20; x < k4K.width() - 20; x += 12) path.lineTo(x, y0 + int(60 * std::sin(x / 90.0 + i)));
    return path;
}

void drawStroke(QImage& page, ChangeRecorder& recorder, int i) {
    const QPainterPath path = strokePath(i);
    recorder.aboutToChange(page, path.boundingRect().toAlignedRect().adjusted(-3, -3, 3, 3));
    QPainter p(&page);
    p.setPen(QPen(QColor(220, 0, 0), 4));
    p.drawPath(path);
}

// The history after 200 gestures, each made by `gesture` (page, recorder, history, index).
template <typename Gesture>
void historyAfter200(benchmark::State& state, Gesture gesture) {
    std::size_t bytes = 0, depth = 0;
    for (auto _ : state) {
        UndoHistory history;
        ChangeRecorder recorder;
        QImage page = white();
        for (int i = 0; i < 200; ++i) gesture(page, recorder, history, i);
        bytes = history.bytes();
        depth = history.undoDepth(0);
    }
    state.counters["history_MB"] = double(bytes) / (1 << 20);
    state.counters["steps_kept"] = double(depth);
}

// 200 full-width strokes kept as steps.
void BM_History_200Strokes(benchmark::State& state) {
    historyAfter200(state, [](QImage& page, ChangeRecorder& recorder, UndoHistory& history, int i) {
        recorder.begin();
        drawStroke(page, recorder, i);
        history.record(0, recorder.finish(page));
    });
}

// 200 clears of a page inked with 20 strokes, each inked again before the next clear.
void BM_History_200Clears(benchmark::State& state) {
    historyAfter200(state, [](QImage& page, ChangeRecorder& recorder, UndoHistory& history, int i) {
        recorder.begin();
        for (int s = 0; s < 20; ++s) drawStroke(page, recorder, i * 20 + s);
        history.record(0, recorder.finish(page));
        recorder.begin();
        recorder.aboutToChange(page, page.rect());
        page.fill(Qt::white);
        history.record(0, recorder.finish(page));
    });
}

// Undo then redo of the clear of a page inked with 20 strokes: the largest step there is.
void BM_UndoRedo_WholePageClear(benchmark::State& state) {
    UndoHistory history;
    ChangeRecorder recorder;
    QImage page = white();
    recorder.begin();
    for (int s = 0; s < 20; ++s) drawStroke(page, recorder, s);
    history.record(0, recorder.finish(page));
    recorder.begin();
    recorder.aboutToChange(page, page.rect());
    page.fill(Qt::white);
    history.record(0, recorder.finish(page));
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.undo(0, page));
        benchmark::DoNotOptimize(history.redo(0, page));
    }
    state.counters["per_step_ms"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The reference: copying the whole page twice, as a one-level undo copy does.
void BM_Reference_TwoPageCopies(benchmark::State& state) {
    QImage page = white(), copy = white();
    const std::size_t bytes = std::size_t(page.sizeInBytes());
    for (auto _ : state) {
        std::memcpy(copy.bits(), page.constBits(), bytes);
        std::memcpy(page.bits(), copy.constBits(), bytes);
        benchmark::ClobberMemory();
    }
}

// A stroke's start: nothing is copied until the first segment touches a tile.
void BM_StrokeStart_FirstSegment(benchmark::State& state) {
    QImage page = white();
    ChangeRecorder recorder;
    int i = 0;
    for (auto _ : state) {
        recorder.begin();
        const QPoint at(100 + (i * 37) % 3600, 100 + (i * 11) % 1900);
        ++i;
        recorder.aboutToChange(page, QRect(at, QSize(8, 8)));
        QPainter(&page).fillRect(QRect(at, QSize(4, 4)), Qt::red);
        recorder.cancel();
    }
}

}  // namespace

BENCHMARK(BM_History_200Strokes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_History_200Clears)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UndoRedo_WholePageClear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_TwoPageCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeStart_FirstSegment)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
