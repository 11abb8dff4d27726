// The undo history at 3840 x 2160: what 200 strokes and 200 clears cost it in memory, how long
// one undo or redo takes for steps small and large, each beside a plain copy of the whole page
// timed in the same loop, and what a stroke's start costs.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <time.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "board/UndoHistory.h"

using namespace kivo;

namespace {

const QSize k4K(3840, 2160);

QImage white() {
    QImage page(k4K, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// Every pixel a different colour: what LZ4 cannot shrink, the worst a page can be.
void fillWithNoise(QImage& page, std::uint32_t seed) {
    std::uint32_t x = 2463534242u ^ seed;
    auto* p = reinterpret_cast<std::uint32_t*>(page.bits());
    for (qsizetype i = 0, n = page.sizeInBytes() / 4; i < n; ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        p[i] = x | 0xff000000u;
    }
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

void inkWithStrokes(QImage& page, ChangeRecorder& recorder, int first, int count = 20) {
    for (int s = 0; s < count; ++s) drawStroke(page, recorder, first + s);
}

void clearPage(QImage& page, ChangeRecorder& recorder) {
    recorder.aboutToChange(page, page.rect());
    page.fill(Qt::white);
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
        inkWithStrokes(page, recorder, i * 20);
        history.record(0, recorder.finish(page));
        recorder.begin();
        clearPage(page, recorder);
        history.record(0, recorder.finish(page));
    });
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One step timed going back (undo) or forward (redo) on a 4K page, and a plain copy of the whole
// page timed in the same iteration as the reference. Wall time is what the user waits for; CPU
// time is that of the whole process, every thread that helped.
enum class Step { Stroke, ClearOf20Strokes, ClearOf200Strokes, ClearOfNoise };

void BM_OneStep(benchmark::State& state, Step kind, bool redo) {
    UndoHistory history;
    ChangeRecorder recorder;
    QImage page = white();
    if (kind == Step::Stroke) {
        recorder.begin();
        drawStroke(page, recorder, 7);
        history.record(0, recorder.finish(page));
    } else {
        if (kind == Step::ClearOfNoise) {
            fillWithNoise(page, 1);
        } else {
            // 200 strokes leave hardly a tile of the page white.
            recorder.begin();
            inkWithStrokes(page, recorder, 0, kind == Step::ClearOf200Strokes ? 200 : 20);
            history.record(0, recorder.finish(page));
        }
        recorder.begin();
        clearPage(page, recorder);
        history.record(0, recorder.finish(page));
    }
    QImage copy = white();
    const std::size_t bytes = std::size_t(page.sizeInBytes());
    double stepWall = 0, stepCpu = 0, copyWall = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        if (redo) history.undo(0, page);
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(redo ? history.redo(0, page) : history.undo(0, page));
        const auto t1 = Clock::now();
        const double cpu1 = cpuSeconds();
        if (!redo) history.redo(0, page);
        const auto t2 = Clock::now();
        std::memcpy(copy.bits(), page.constBits(), bytes);
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        const double step = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(step);
        stepWall += step;
        stepCpu += cpu1 - cpu0;
        copyWall += std::chrono::duration<double>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["step_ms"] = stepWall / n * 1e3;
    state.counters["step_cpu_ms"] = stepCpu / n * 1e3;
    state.counters["page_copy_ms"] = copyWall / n * 1e3;
    state.counters["vs_copy"] = stepWall / copyWall;
    state.counters["step_MB"] = double(history.bytes()) / (1 << 20);
}

// The reference for the noisy clear: LZ4 unpacking the whole noisy page as one block into a
// buffer, beside one plain copy of the page.
void BM_Reference_LZ4NoisyPage(benchmark::State& state) {
    QImage page = white();
    fillWithNoise(page, 1);
    const int size = int(page.sizeInBytes());
    std::vector<char> packed(std::size_t(LZ4_compressBound(size)));
    packed.resize(std::size_t(LZ4_compress_default(reinterpret_cast<const char*>(page.constBits()), packed.data(), size,
                                                   int(packed.size()))));
    QImage out = white();
    for (auto _ : state) {
        const int got =
            LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(out.bits()), int(packed.size()), size);
        benchmark::DoNotOptimize(got);
        benchmark::ClobberMemory();
    }
}

void BM_Reference_PageCopy(benchmark::State& state) {
    QImage page = white(), copy = white();
    const std::size_t bytes = std::size_t(page.sizeInBytes());
    for (auto _ : state) {
        std::memcpy(copy.bits(), page.constBits(), bytes);
        benchmark::ClobberMemory();
    }
}

// A stroke's start: nothing is copied until the first segment touches a tile, and then only
// the tiles it touches. Timed: aboutToChange alone.
void BM_StrokeStart_FirstSegment(benchmark::State& state) {
    QImage page = white();
    ChangeRecorder recorder;
    int i = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        recorder.begin();
        const QPoint at(100 + (i * 37) % 3600, 100 + (i * 11) % 1900);
        ++i;
        const auto t0 = Clock::now();
        recorder.aboutToChange(page, QRect(at, QSize(8, 8)));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        QPainter(&page).fillRect(QRect(at, QSize(4, 4)), Qt::red);
        recorder.cancel();
    }
}

}  // namespace

BENCHMARK(BM_History_200Strokes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_History_200Clears)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_OneStep, Undo_Stroke, Step::Stroke, false)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_OneStep, Redo_Stroke, Step::Stroke, true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_OneStep, Undo_ClearOf20Strokes, Step::ClearOf20Strokes, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_OneStep, Redo_ClearOf20Strokes, Step::ClearOf20Strokes, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_OneStep, Undo_ClearOf200Strokes, Step::ClearOf200Strokes, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_OneStep, Redo_ClearOf200Strokes, Step::ClearOf200Strokes, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_OneStep, Undo_ClearOfNoise, Step::ClearOfNoise, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_OneStep, Redo_ClearOfNoise, Step::ClearOfNoise, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_Reference_PageCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_LZ4NoisyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeStart_FirstSegment)->Unit(benchmark::kMicrosecond)->UseManualTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
