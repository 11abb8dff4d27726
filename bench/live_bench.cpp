// The board live over the desktop against the frozen board, in the same run: each figure is a
// ratio to the frozen board's doing the same work.
//
//   1. a pencil segment, drawn through the controller and its changed rectangle composed onto a
//      screen-sized backing store, live (premultiplied ARGB, nothing under the page) over frozen
//      (the snapshot under the page); the goal is at most 1.5x, at 2160p;
//   2. live mode's toggle to painted: the command, then the whole board composed; the goal is at
//      most 100 ms at 2160p (its ratio is to a whole frozen repaint);
//   3. a highlighter segment over a pencil segment, for what the translucent ink costs.
//
// Segments of both kinds alternate within one loop, so drift on a busy machine cancels out;
// the CPU time of each is summed on its own.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "board/BoardController.h"
#include "core/Prompts.h"
#include "support/FakePlatform.h"
#include "support/SilentPrompts.h"
#include "support/QuietBoardView.h"

using namespace kivo;
using kivo::test::SilentPrompts;

namespace {

const QSize k2160(3840, 2160);

double cpuNow() {
    timespec c{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
    return double(c.tv_sec) + double(c.tv_nsec) * 1e-9;
}

// A board with its window's backing store: what the model reports changed is composed onto it.
struct Board {
    FakePlatform platform;
    SilentPrompts prompts;
    test::QuietBoardView view;
    BoardController controller;
    QImage backingStore;
    QRect dirty;
    int k = 0, i = 0;

    Board(QSize size, bool live) : controller(size, platform, prompts) {
        controller.setView(&view);
        QImage desktop(size, QImage::Format_RGB32);
        desktop.fill(qRgb(40, 90, 160));
        controller.model().setBackground(desktop);
        controller.setPenWidthText(QStringLiteral("4"));
        controller.setPenColor(clRed);
        controller.selectTool(ToolId::Pencil);
        if (live) controller.liveCommand();
        backingStore = QImage(size, live ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        controller.model().changed = [this](const QRect& r) { dirty = dirty.united(r); };
        controller.model().page();
    }
    void paint() {
        const QRect area = dirty.intersected(controller.model().rect());
        dirty = QRect();
        if (area.isEmpty()) return;
        // Straight into the window's buffer, as the board window does with Qt's raster store.
        const QPoint at = area.topLeft();
        QImage pixels(backingStore.bits() + backingStore.bytesPerLine() * at.y() + at.x() * 4, area.width(),
                    area.height(), backingStore.bytesPerLine(), backingStore.format());
        composeLayers(controller.model().layers(), area, pixels);
    }
    // One segment of a hand's stroke; strokes of 64 segments start all over the board.
    void segment() {
        const QSize size = controller.model().size();
        const QPoint origin(100 + (k * 389) % (size.width() - 800), 100 + (k * 211) % (size.height() - 600));
        const QPoint p = origin + QPoint(7 * i, 3 * i + (((i / 8) % 2) ? 2 : -1) * (i % 8));
        if (i == 0) controller.mousePressed({p, true});
        controller.mouseMoved({p, true});
        paint();
        if (++i == 64) {
            controller.mouseReleased({p});
            i = 0, ++k;
        }
    }
};

double gSegmentRatio = 0, gHighlighterRatio = 0, gToggleMs = 0, gToggleRatio = 0;

// Segments of `a` and `b` by turns; the CPU time of each summed on its own. b's over a's.
double paired(benchmark::State& state, Board& a, Board& b, const char* aName, const char* bName) {
    double ta = 0, tb = 0;
    for (auto _ : state) {
        const double t0 = cpuNow();
        a.segment();
        const double t1 = cpuNow();
        b.segment();
        const double t2 = cpuNow();
        ta += t1 - t0, tb += t2 - t1;
    }
    state.counters[aName] = ta / double(state.iterations()) * 1e6;
    state.counters[bName] = tb / double(state.iterations()) * 1e6;
    state.counters["ratio"] = tb / ta;
    return tb / ta;
}

void BM_SegmentLiveOverFrozen(benchmark::State& state) {
    Board frozen(k2160, false), live(k2160, true);
    gSegmentRatio = paired(state, frozen, live, "frozen_us", "live_us");
}
BENCHMARK(BM_SegmentLiveOverFrozen);

void BM_HighlighterOverPencil(benchmark::State& state) {
    Board pencil(k2160, false), marker(k2160, false);
    marker.controller.selectTool(ToolId::Highlighter);
    gHighlighterRatio = paired(state, pencil, marker, "pencil_us", "highlighter_us");
}
BENCHMARK(BM_HighlighterOverPencil);

// The command and the whole board composed, against a whole repaint of the frozen board.
void BM_LiveToggleToPainted(benchmark::State& state) {
    Board board(k2160, false);
    for (int j = 0; j < 64 * 4; ++j) board.segment();
    board.paint();
    QImage live(k2160, QImage::Format_ARGB32_Premultiplied);
    double tt = 0, tr = 0;
    for (auto _ : state) {
        double t0 = cpuNow();
        board.controller.liveCommand();
        composeLayers(board.controller.model().layers(), board.controller.model().rect(), live);
        double t1 = cpuNow();
        board.controller.leaveBoard();  // frozen again, for the next round
        board.controller.model().setBackground(board.controller.model().ScreenBitmap.isNull()
                                                   ? live
                                                   : board.controller.model().ScreenBitmap);
        double t2 = cpuNow();
        composeLayers(board.controller.model().layers(), board.controller.model().rect(), board.backingStore);
        double t3 = cpuNow();
        tt += t1 - t0, tr += t3 - t2;
    }
    gToggleMs = tt / double(state.iterations()) * 1e3;
    gToggleRatio = tt / tr;
    state.counters["toggle_ms"] = gToggleMs;
    state.counters["frozen_repaint_ms"] = tr / double(state.iterations()) * 1e3;
    state.counters["ratio"] = gToggleRatio;
}
BENCHMARK(BM_LiveToggleToPainted)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nGoals at 3840x2160 (CPU time, ratios to the frozen board in the same run):\n"
                "  live segment / frozen segment: %.2f (goal <= 1.5)\n"
                "  highlighter segment / pencil segment: %.2f\n"
                "  live toggle to painted: %.1f ms (goal <= 100), %.2f x a whole frozen repaint\n",
                gSegmentRatio, gHighlighterRatio, gToggleMs, gToggleRatio);
    return 0;
}
