// The pencil as the board handles it: each segment drawn into the page, published, and the
// changed rectangle composed (as the board window does) onto a screen-sized backing store.
//
// Every figure is set against a reference measured in the same run: the "bare" segment, drawn
// straight into the page with the very same pen, published over the very same area and
// composed the same way, with nothing recorded for undo. main() checks before the runs that
// both ways leave identical pages and screens, and prints a summary of the goals after them:
//
//   1. a segment through the controller costs at most 1.05x the bare one (1080p, 2160p);
//      BM_SegmentPaired_* times both in alternating strokes, so drift on a busy machine
//      cancels out; BM_BareSegment_* / BM_PencilSegment_* time them in separate runs;
//      BM_RecorderSegment_* and BM_TileCopy_* show where the controller's extra time goes;
//   2. press to first segment on screen takes at most 2 ms of CPU for every stroke, the first
//      included: in the steady state (BM_StrokeStart_*) and as the first stroke of a fresh
//      controller on a freshly made page (BM_FirstStroke_*), at 2160p and at 4096x2304 (whose
//      page lies above glibc's 32 MiB mmap threshold, so fresh memory per stroke would show);
//   3. what the release costs (the step packed): a short stroke and a full-screen scribble.
//
// CPU figures are the process's CPU time (any helper thread counted), wall figures the
// monotonic clock. The per-stroke maxima in the summary cover every stroke the process timed,
// the library's calibration runs included.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/BoardController.h"
#include "core/Prompts.h"
#include "core/WidthBox.h"
#include "graphics/Graphics.h"
#include "support/FakePlatform.h"
#include "support/SilentPrompts.h"

using namespace kivo;
using kivo::test::SilentPrompts;

namespace {

const QSize k1080(1920, 1080);
const QSize k2160(3840, 2160);
const QSize k2304(4096, 2304);  // 37.7 MB a page: above glibc's largest mmap threshold

constexpr int kPenWidth = 4;
constexpr TColor kOtherInk = rgbToTColor(0, 0, 255);
constexpr int kStrokeSegments = 64;  // a short stroke: a word's letter, an underline
constexpr int kTile = ChangeRecorder::kTile;

// ---- clocks ---------------------------------------------------------------------------------

struct Clocks {
    double cpu = 0, wall = 0;  // seconds

    static Clocks now() {
        timespec c{}, w{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
        clock_gettime(CLOCK_MONOTONIC, &w);
        return {double(c.tv_sec) + double(c.tv_nsec) * 1e-9, double(w.tv_sec) + double(w.tv_nsec) * 1e-9};
    }
    Clocks operator-(const Clocks& o) const { return {cpu - o.cpu, wall - o.wall}; }
    Clocks& operator+=(const Clocks& o) {
        cpu += o.cpu;
        wall += o.wall;
        return *this;
    }
};

// Every stroke start the process timed, per benchmark: the goal holds for each of them.
struct StrokeTimes {
    long count = 0;
    double cpuSum = 0, cpuMax = 0, wallSum = 0, wallMax = 0;
    double firstCpu = -1, firstWall = -1;  // the process's very first stroke of this kind

    void add(const Clocks& t) {
        if (count == 0) firstCpu = t.cpu, firstWall = t.wall;
        ++count;
        cpuSum += t.cpu;
        wallSum += t.wall;
        cpuMax = std::max(cpuMax, t.cpu);
        wallMax = std::max(wallMax, t.wall);
    }
};

std::map<std::string, StrokeTimes>& strokeTimes() {
    static std::map<std::string, StrokeTimes> all;
    return all;
}

// ---- the hand -------------------------------------------------------------------------------

// Point i of stroke k: strokes start all over the board and wander down-right in short moves,
// as a hand writes; a stroke never leaves the board.
QPoint handPoint(QSize size, int k, int i) {
    const QPoint origin(100 + (k * 389) % (size.width() - 800), 100 + (k * 211) % (size.height() - 600));
    const int wobble = ((i / 8) % 2) ? 2 : -1;  // bends every eight moves
    return origin + QPoint(7 * i, 3 * i + wobble * (i % 8));
}

QImage desktopPicture(QSize size) {
    QImage desktop(size, QImage::Format_RGB32);
    desktop.fill(qRgb(40, 90, 160));
    return desktop;
}

// The board window's side: composes what the board reports as changed onto its backing
// store, in bands of a bounded scratch, as the board window does.
struct Screen {
    QImage backingStore;
    QImage scratch;
    QRect dirty;

    explicit Screen(QSize size) : backingStore(size, QImage::Format_RGB32) { backingStore.fill(0u); }
    void watch(BoardModel& board) {
        dirty = QRect();
        board.changed = [this](const QRect& r) { dirty = dirty.united(r); };
    }
    void paint(const BoardModel& board) {
        const QRect area = dirty.intersected(board.rect());
        dirty = QRect();
        if (area.isEmpty()) return;
        const LayerStack stack = board.layers();
        const int rows = std::clamp((1 << 20) / (area.width() * 4), 1, area.height());
        if (scratch.width() < area.width() || scratch.height() < rows)
            scratch = QImage(QSize(area.width(), rows).expandedTo(scratch.size()), QImage::Format_RGB32);
        QPainter painter(&backingStore);
        for (int top = area.top(); top <= area.bottom(); top += rows) {
            const QRect band(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top));
            composeLayers(stack, band, scratch);
            painter.drawImage(band.topLeft(), scratch, QRect(QPoint(0, 0), band.size()));
        }
    }
};

// The pencil before the board controller: the segment drawn straight into the page and
// published, nothing recorded. Same pen and same published area as the controller's pencil.
struct BarePencil {
    BoardModel board;
    Stroke ink;

    BarePencil(QSize size, const QImage& desktop) : board(size) {
        board.setBackground(desktop);
        ink.width = kPenWidth;
        ink.colour = gfx::argb(clRed);
        ink.pen = gfx::roundPen(ink.colour, drawablePenWidth(kPenWidth));
    }
    void setColour(TColor c) {
        ink.colour = gfx::argb(c);
        ink.pen.setColor(ink.colour);
    }
    void segment(QPoint from, QPoint to) {
        const QRect area = InkBounds(ink).add(from).add(to).rect();
        QPainter g(&board.page());
        board.limitToBoard(g);
        g.setPen(ink.pen);
        g.drawLine(from, to);
        g.end();
        board.publish(area);
    }
};

// The pencil through the board controller, as the mouse drives it.
struct ControllerPencil {
    FakePlatform platform;
    SilentPrompts prompts;
    BoardController controller;

    // As the program runs: with a folder to keep the pages in against a crash.
    static BoardController make(QSize size, FakePlatform& platform, SilentPrompts& prompts) {
        static const QTemporaryDir state;
        platform.stateDirectory = state.path().toStdString();
        return BoardController(size, platform, prompts);
    }

    ControllerPencil(QSize size, const QImage& desktop) : controller(make(size, platform, prompts)) {
        controller.model().setBackground(desktop);
        controller.setPenWidthText(QString::number(kPenWidth));
        controller.setPenColor(clRed);
        controller.selectTool(ToolId::Pencil);
    }
    BoardModel& board() { return controller.model(); }
    void press(QPoint at) { controller.mousePressed({at, true}); }
    void move(QPoint to) { controller.mouseMoved({to, true}); }
    void release(QPoint at) { controller.mouseReleased({at}); }
};

// The tiles a stroke's segments touch, as the recorder keeps them.
void addTiles(std::set<std::pair<int, int>>& tiles, const QRect& ink, QSize size) {
    const QRect r = ink.intersected(QRect(QPoint(0, 0), size));
    for (int row = r.top() / kTile; row <= r.bottom() / kTile; ++row)
        for (int col = r.left() / kTile; col <= r.right() / kTile; ++col) tiles.insert({col, row});
}

// ---- 1. a segment ---------------------------------------------------------------------------

// Strokes of kStrokeSegments segments; one iteration is one segment. Between strokes the
// timing pauses (the controller's release and next press happen there); the bare loop pauses
// at the same points, so both carry the same overhead.
void bareSegment(benchmark::State& state, QSize size) {
    const QImage desktop = desktopPicture(size);
    BarePencil bare(size, desktop);
    Screen screen(size);
    screen.watch(bare.board);
    bare.board.page();
    int k = 0, j = 0;
    for (auto _ : state) {
        if (j == kStrokeSegments) {
            state.PauseTiming();
            ++k, j = 0;
            state.ResumeTiming();
        }
        bare.segment(handPoint(size, k, j), handPoint(size, k, j + 1));
        ++j;
        screen.paint(bare.board);
    }
}

void pencilSegment(benchmark::State& state, QSize size) {
    const QImage desktop = desktopPicture(size);
    ControllerPencil pencil(size, desktop);
    Screen screen(size);
    screen.watch(pencil.board());
    pencil.controller.preparePage();
    int k = 0, j = 0;
    pencil.press(handPoint(size, k, 0));
    for (auto _ : state) {
        if (j == kStrokeSegments) {
            state.PauseTiming();
            pencil.release(handPoint(size, k, j));
            ++k, j = 0;
            pencil.press(handPoint(size, k, 0));
            state.ResumeTiming();
        }
        pencil.move(handPoint(size, k, ++j));
        screen.paint(pencil.board());
    }
    pencil.release(handPoint(size, k, j));
}

// Both in one loop: one iteration is a stroke drawn the bare way and the same stroke through
// the controller (on a board of its own), in alternating order; only the segments are timed.
void pairedSegments(benchmark::State& state, QSize size) {
    const QImage desktop = desktopPicture(size);
    BarePencil bare(size, desktop);
    ControllerPencil pencil(size, desktop);
    Screen bareScreen(size), pencilScreen(size);
    bareScreen.watch(bare.board);
    pencilScreen.watch(pencil.board());
    bare.board.page();
    pencil.controller.preparePage();
    Clocks bareTotal, pencilTotal;
    std::vector<double> strokeRatios;  // per pair of strokes, CPU
    int k = 0;
    for (auto _ : state) {
        Clocks bareTime, pencilTime;
        const auto bareStroke = [&] {
            const Clocks t0 = Clocks::now();
            for (int j = 0; j < kStrokeSegments; ++j) {
                bare.segment(handPoint(size, k, j), handPoint(size, k, j + 1));
                bareScreen.paint(bare.board);
            }
            bareTime = Clocks::now() - t0;
        };
        const auto pencilStroke = [&] {
            pencil.press(handPoint(size, k, 0));
            const Clocks t0 = Clocks::now();
            for (int j = 1; j <= kStrokeSegments; ++j) {
                pencil.move(handPoint(size, k, j));
                pencilScreen.paint(pencil.board());
            }
            pencilTime = Clocks::now() - t0;
            pencil.release(handPoint(size, k, kStrokeSegments));
        };
        if (k % 2) {
            pencilStroke();
            bareStroke();
        } else {
            bareStroke();
            pencilStroke();
        }
        bareTotal += bareTime;
        pencilTotal += pencilTime;
        if (bareTime.cpu > 0) strokeRatios.push_back(pencilTime.cpu / bareTime.cpu);
        ++k;
    }
    const double segments = double(state.iterations()) * kStrokeSegments;
    state.counters["bare_cpu_us"] = 1e6 * bareTotal.cpu / segments;
    state.counters["pencil_cpu_us"] = 1e6 * pencilTotal.cpu / segments;
    state.counters["bare_wall_us"] = 1e6 * bareTotal.wall / segments;
    state.counters["pencil_wall_us"] = 1e6 * pencilTotal.wall / segments;
    state.counters["ratio_cpu"] = pencilTotal.cpu / bareTotal.cpu;
    state.counters["ratio_wall"] = pencilTotal.wall / bareTotal.wall;
    if (!strokeRatios.empty()) {
        // Robust against the odd stroke another process's work slowed down.
        std::nth_element(strokeRatios.begin(), strokeRatios.begin() + std::ptrdiff_t(strokeRatios.size() / 2),
                         strokeRatios.end());
        state.counters["ratio_cpu_median"] = strokeRatios[strokeRatios.size() / 2];
    }
}

// Where the controller's extra time goes: the recorder alone, told about the same segments'
// areas on a page of its own (the first touch of a tile copies it; later ones look it up).
// Strokes begin and finish untimed, at the same points as above. Arg 1: every tile of the
// stroke is kept (untimed) as it begins, so the timed part only looks tiles up; the
// difference to arg 0 is the copying of tiles.
void recorderSegment(benchmark::State& state, QSize size) {
    const bool keptAhead = state.range(0) != 0;
    BoardModel board(size);
    const QImage& page = board.page();
    Stroke ink;
    ink.pen = gfx::roundPen(gfx::argb(clRed), drawablePenWidth(kPenWidth));
    ChangeRecorder recorder;
    const auto beginStroke = [&](int stroke) {
        recorder.cancel();
        recorder.begin();
        if (keptAhead)
            for (int i = 0; i < kStrokeSegments; ++i)
                recorder.aboutToChange(
                    page, InkBounds(ink).add(handPoint(size, stroke, i)).add(handPoint(size, stroke, i + 1)).rect());
    };
    int k = 0, j = 0;
    beginStroke(0);
    for (auto _ : state) {
        if (j == kStrokeSegments) {
            state.PauseTiming();
            ++k, j = 0;
            beginStroke(k);
            state.ResumeTiming();
        }
        recorder.aboutToChange(page, InkBounds(ink).add(handPoint(size, k, j)).add(handPoint(size, k, j + 1)).rect());
        ++j;
    }
    recorder.cancel();
    // How many tiles a stroke's first touches copy, over the first strokes of the path.
    double tiles = 0;
    const int strokes = std::clamp(k, 1, 200);
    for (int s = 0; s < strokes; ++s) {
        std::set<std::pair<int, int>> touched;
        for (int i = 0; i < kStrokeSegments; ++i)
            addTiles(touched, InkBounds(ink).add(handPoint(size, s, i)).add(handPoint(size, s, i + 1)).rect(), size);
        tiles += double(touched.size());
    }
    state.counters["tiles_per_stroke"] = tiles / strokes;
}

// What keeping one tile costs, in the order the strokes first touch them: arg 0 as the
// recorder keeps it (a QImage copied out of the page, freed after the stroke); arg 1 its rows
// copied into slots of a buffer kept from stroke to stroke (no allocation, warm memory).
void tileCopy(benchmark::State& state, QSize size) {
    const bool pooled = state.range(0) != 0;
    BoardModel board(size);
    const QImage& page = board.page();
    Stroke ink;
    ink.pen = gfx::roundPen(gfx::argb(clRed), drawablePenWidth(kPenWidth));
    const auto strokeTiles = [&](int k) {
        std::vector<QRect> tiles;
        std::set<std::pair<int, int>> seen;
        for (int i = 0; i < kStrokeSegments; ++i) {
            const QRect r = InkBounds(ink).add(handPoint(size, k, i)).add(handPoint(size, k, i + 1)).rect();
            for (int row = r.top() / kTile; row <= r.bottom() / kTile; ++row)
                for (int col = r.left() / kTile; col <= r.right() / kTile; ++col)
                    if (seen.insert({col, row}).second)
                        tiles.push_back(QRect(col * kTile, row * kTile, kTile, kTile).intersected(page.rect()));
        }
        return tiles;
    };
    std::vector<QImage> kept;
    std::vector<char> pool(std::size_t(256) * kTile * kTile * 4);
    int k = 0;
    std::size_t at = 0;
    std::vector<QRect> tiles = strokeTiles(k);
    for (auto _ : state) {
        if (at == tiles.size()) {
            state.PauseTiming();
            kept.clear();
            tiles = strokeTiles(++k);
            at = 0;
            state.ResumeTiming();
        }
        const QRect& t = tiles[at];
        if (pooled) {
            char* slot = pool.data() + at * kTile * kTile * 4;
            for (int y = 0; y < t.height(); ++y)
                std::memcpy(slot + std::size_t(y) * kTile * 4,
                            page.constScanLine(t.top() + y) + std::size_t(t.left()) * 4, std::size_t(t.width()) * 4);
            benchmark::DoNotOptimize(slot);
        } else {
            kept.push_back(page.copy(t));
        }
        ++at;
    }
}

// ---- 2. press to first segment on screen ----------------------------------------------------

void reportStrokes(benchmark::State& state, const StrokeTimes& run) {
    if (run.count == 0) return;
    state.counters["max_cpu_ms"] = 1e3 * run.cpuMax;
    state.counters["max_wall_ms"] = 1e3 * run.wallMax;
    state.counters["mean_cpu_ms"] = 1e3 * run.cpuSum / double(run.count);
    state.counters["mean_wall_ms"] = 1e3 * run.wallSum / double(run.count);
}

// Steady state: one iteration is one stroke's press, first segment and its compose, on a
// board that keeps every stroke; the release (the step packed) is not timed.
void strokeStart(benchmark::State& state, QSize size, const std::string& name) {
    const QImage desktop = desktopPicture(size);
    ControllerPencil pencil(size, desktop);
    Screen screen(size);
    screen.watch(pencil.board());
    pencil.controller.preparePage();
    StrokeTimes run;
    int k = 0;
    for (auto _ : state) {
        const Clocks t0 = Clocks::now();
        pencil.press(handPoint(size, k, 0));
        pencil.move(handPoint(size, k, 1));
        screen.paint(pencil.board());
        const Clocks t = Clocks::now() - t0;
        run.add(t);
        strokeTimes()[name].add(t);
        state.PauseTiming();
        pencil.release(handPoint(size, k, 1));
        ++k;
        state.ResumeTiming();
    }
    reportStrokes(state, run);
}

// Its reference: the bare first segment into a page made long before.
void bareFirstSegment(benchmark::State& state, QSize size, const std::string& name) {
    const QImage desktop = desktopPicture(size);
    BarePencil bare(size, desktop);
    Screen screen(size);
    screen.watch(bare.board);
    bare.board.page();
    StrokeTimes run;
    int k = 0;
    for (auto _ : state) {
        const Clocks t0 = Clocks::now();
        bare.segment(handPoint(size, k, 0), handPoint(size, k, 1));
        screen.paint(bare.board);
        const Clocks t = Clocks::now() - t0;
        run.add(t);
        strokeTimes()[name].add(t);
        state.PauseTiming();
        ++k;
        state.ResumeTiming();
    }
    reportStrokes(state, run);
}

// The first stroke of all: a new controller whose page was just made, as the board makes it
// once it shows. Only press, first segment and compose are timed.
void firstStroke(benchmark::State& state, QSize size, const std::string& name) {
    const QImage desktop = desktopPicture(size);
    Screen screen(size);  // the window outlives the board's pages
    StrokeTimes run;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pencil = std::make_unique<ControllerPencil>(size, desktop);
        pencil->controller.preparePage();
        screen.watch(pencil->board());
        screen.scratch = QImage();
        state.ResumeTiming();

        const Clocks t0 = Clocks::now();
        pencil->press(handPoint(size, k, 0));
        pencil->move(handPoint(size, k, 1));
        screen.paint(pencil->board());
        const Clocks t = Clocks::now() - t0;
        run.add(t);
        strokeTimes()[name].add(t);

        state.PauseTiming();
        pencil->release(handPoint(size, k, 1));
        pencil.reset();
        ++k;
        state.ResumeTiming();
    }
    reportStrokes(state, run);
}

// Its reference: the bare first segment on a page made just before.
void bareFirstSegmentFreshPage(benchmark::State& state, QSize size, const std::string& name) {
    const QImage desktop = desktopPicture(size);
    Screen screen(size);
    StrokeTimes run;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bare = std::make_unique<BarePencil>(size, desktop);
        bare->board.page();
        screen.watch(bare->board);
        screen.scratch = QImage();
        state.ResumeTiming();

        const Clocks t0 = Clocks::now();
        bare->segment(handPoint(size, k, 0), handPoint(size, k, 1));
        screen.paint(bare->board);
        const Clocks t = Clocks::now() - t0;
        run.add(t);
        strokeTimes()[name].add(t);

        state.PauseTiming();
        bare.reset();
        ++k;
        state.ResumeTiming();
    }
    reportStrokes(state, run);
}

// ---- 3. the release -------------------------------------------------------------------------

// Draws a stroke through `points` (untimed), then times its release alone.
void timedRelease(benchmark::State& state, ControllerPencil& pencil, const std::vector<QPoint>& points, double& tiles,
                  double& stepBytes, int& stepsMeasured) {
    state.PauseTiming();
    const Stroke ink = [] {
        Stroke s;
        s.pen = gfx::roundPen(Qt::red, drawablePenWidth(kPenWidth));
        return s;
    }();
    std::set<std::pair<int, int>> touched;
    pencil.press(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        pencil.move(points[i]);
        addTiles(touched, InkBounds(ink).add(points[i - 1]).add(points[i]).rect(), pencil.board().size());
    }
    tiles += double(touched.size());
    const UndoHistory& history = pencil.controller.history();
    const std::size_t bytesBefore = history.bytes(), depthBefore = history.undoDepth(0);
    state.ResumeTiming();

    pencil.release(points.back());

    state.PauseTiming();
    if (history.undoDepth(0) == depthBefore + 1) {  // nothing trimmed: the growth is the step
        stepBytes += double(history.bytes() - bytesBefore);
        ++stepsMeasured;
    }
    state.ResumeTiming();
}

void reportRelease(benchmark::State& state, double tiles, double stepBytes, int stepsMeasured) {
    state.counters["tiles"] = tiles / double(state.iterations());
    if (stepsMeasured > 0) state.counters["step_KiB"] = stepBytes / stepsMeasured / 1024;
}

// A short stroke (kStrokeSegments moves) somewhere on a page that keeps every stroke; the ink
// alternates between two colours so no stroke ever redraws pixels as they were.
void releaseShortStroke(benchmark::State& state, QSize size) {
    const QImage desktop = desktopPicture(size);
    ControllerPencil pencil(size, desktop);
    pencil.controller.preparePage();
    double tiles = 0, stepBytes = 0;
    int stepsMeasured = 0, k = 0;
    std::vector<QPoint> points;
    for (auto _ : state) {
        state.PauseTiming();
        points.clear();
        for (int i = 0; i <= kStrokeSegments; ++i) points.push_back(handPoint(size, k, i));
        pencil.controller.setPenColor(k % 2 ? kOtherInk : clRed);
        state.ResumeTiming();
        timedRelease(state, pencil, points, tiles, stepBytes, stepsMeasured);
        ++k;
    }
    reportRelease(state, tiles, stepBytes, stepsMeasured);
}

// One stroke scribbled over the whole board, back and forth in moves of 24 pixels along
// lines 64 pixels apart: it touches every tile of the page. Arg 0: on a blank page (cleared
// before each stroke, untimed); arg 1: over the previous scribble in another colour, so both
// sides of the step are ink.
void releaseFullScreenStroke(benchmark::State& state, QSize size) {
    const bool overInk = state.range(0) != 0;
    const QImage desktop = desktopPicture(size);
    ControllerPencil pencil(size, desktop);
    pencil.controller.preparePage();
    std::vector<QPoint> points;
    for (int y = 8, row = 0; y < size.height(); y += kTile, ++row) {
        for (int x = 8; x < size.width(); x += 24) points.push_back({row % 2 ? size.width() - x : x, y});
    }
    double tiles = 0, stepBytes = 0;
    int stepsMeasured = 0, k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (overInk) {
            pencil.controller.setPenColor(k % 2 ? kOtherInk : clRed);
        } else {
            pencil.board().ClearPage();  // in place, no step: the history does not matter here
        }
        state.ResumeTiming();
        timedRelease(state, pencil, points, tiles, stepBytes, stepsMeasured);
        ++k;
    }
    reportRelease(state, tiles, stepBytes, stepsMeasured);
}

// ---- the benchmarks -------------------------------------------------------------------------

void BM_BareSegment_1080p(benchmark::State& s) { bareSegment(s, k1080); }
void BM_BareSegment_2160p(benchmark::State& s) { bareSegment(s, k2160); }
void BM_PencilSegment_1080p(benchmark::State& s) { pencilSegment(s, k1080); }
void BM_PencilSegment_2160p(benchmark::State& s) { pencilSegment(s, k2160); }
void BM_RecorderSegment_1080p(benchmark::State& s) { recorderSegment(s, k1080); }
void BM_RecorderSegment_2160p(benchmark::State& s) { recorderSegment(s, k2160); }
void BM_TileCopy_2160p(benchmark::State& s) { tileCopy(s, k2160); }
void BM_SegmentPaired_1080p(benchmark::State& s) { pairedSegments(s, k1080); }
void BM_SegmentPaired_2160p(benchmark::State& s) { pairedSegments(s, k2160); }

void BM_BareFirstSegment_2160p(benchmark::State& s) { bareFirstSegment(s, k2160, "BM_BareFirstSegment_2160p"); }
void BM_BareFirstSegment_2304p(benchmark::State& s) { bareFirstSegment(s, k2304, "BM_BareFirstSegment_2304p"); }
void BM_StrokeStart_2160p(benchmark::State& s) { strokeStart(s, k2160, "BM_StrokeStart_2160p"); }
void BM_StrokeStart_2304p(benchmark::State& s) { strokeStart(s, k2304, "BM_StrokeStart_2304p"); }
void BM_BareFirstSegmentFreshPage_2160p(benchmark::State& s) {
    bareFirstSegmentFreshPage(s, k2160, "BM_BareFirstSegmentFreshPage_2160p");
}
void BM_BareFirstSegmentFreshPage_2304p(benchmark::State& s) {
    bareFirstSegmentFreshPage(s, k2304, "BM_BareFirstSegmentFreshPage_2304p");
}
void BM_FirstStroke_2160p(benchmark::State& s) { firstStroke(s, k2160, "BM_FirstStroke_2160p"); }
void BM_FirstStroke_2304p(benchmark::State& s) { firstStroke(s, k2304, "BM_FirstStroke_2304p"); }

void BM_Release_ShortStroke_2160p(benchmark::State& s) { releaseShortStroke(s, k2160); }
void BM_Release_FullScreenStroke_2160p(benchmark::State& s) { releaseFullScreenStroke(s, k2160); }

}  // namespace

BENCHMARK(BM_BareSegment_1080p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PencilSegment_1080p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BareSegment_2160p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PencilSegment_2160p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_RecorderSegment_1080p)
    ->ArgName("kept_ahead")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_RecorderSegment_2160p)
    ->ArgName("kept_ahead")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_TileCopy_2160p)->ArgName("pooled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
// Longer than the others: its ratio is the figure that decides, and the machine is shared.
BENCHMARK(BM_SegmentPaired_1080p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(BM_SegmentPaired_2160p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->MinTime(2.0);

BENCHMARK(BM_BareFirstSegment_2160p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_StrokeStart_2160p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BareFirstSegment_2304p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_StrokeStart_2304p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
// Each iteration makes a page (tens of milliseconds, untimed): a fixed count keeps it short.
BENCHMARK(BM_BareFirstSegmentFreshPage_2160p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(40);
BENCHMARK(BM_FirstStroke_2160p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(40);
BENCHMARK(BM_BareFirstSegmentFreshPage_2304p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(40);
BENCHMARK(BM_FirstStroke_2304p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Iterations(40);

BENCHMARK(BM_Release_ShortStroke_2160p)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Release_FullScreenStroke_2160p)
    ->ArgName("over_ink")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(8);

namespace {

// ---- the check before, and the summary after --------------------------------------------------

// The very first stroke the process draws (before anything else has painted): a new
// controller at 4096x2304, its page made as the board makes it, then press, first segment and
// compose. Includes what Qt sets up on its first painting.
Clocks processFirstStroke() {
    const QImage desktop = desktopPicture(k2304);
    Screen screen(k2304);
    ControllerPencil pencil(k2304, desktop);
    pencil.controller.preparePage();
    screen.watch(pencil.board());
    const Clocks t0 = Clocks::now();
    pencil.press(handPoint(k2304, 0, 0));
    pencil.move(handPoint(k2304, 0, 1));
    screen.paint(pencil.board());
    const Clocks t = Clocks::now() - t0;
    pencil.release(handPoint(k2304, 0, 1));
    return t;
}

// Both ways must do the same drawing: same pixels on the page, same picture on the screen.
bool sameDrawing(QSize size) {
    const QImage desktop = desktopPicture(size);
    BarePencil bare(size, desktop);
    ControllerPencil pencil(size, desktop);
    Screen bareScreen(size), pencilScreen(size);
    bareScreen.watch(bare.board);
    pencilScreen.watch(pencil.board());
    bare.board.page();
    pencil.controller.preparePage();
    for (int k = 0; k < 3; ++k) {
        pencil.press(handPoint(size, k, 0));
        for (int j = 0; j < kStrokeSegments; ++j) {
            bare.segment(handPoint(size, k, j), handPoint(size, k, j + 1));
            const QRect bareArea = bareScreen.dirty;
            bareScreen.paint(bare.board);
            pencil.move(handPoint(size, k, j + 1));
            const QRect pencilArea = pencilScreen.dirty;
            pencilScreen.paint(pencil.board());
            if (bareArea != pencilArea) return false;
        }
        pencil.release(handPoint(size, k, kStrokeSegments));
    }
    return bare.board.page() == pencil.board().page() && bareScreen.backingStore == pencilScreen.backingStore &&
           bare.board.pageInked() == pencil.board().pageInked();
}

// Keeps each benchmark's figures (the median when there are repetitions) for the summary.
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double realUs = 0, cpuUs = 0;
        std::map<std::string, double> counters;
        bool aggregate = false;
    };

    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool aggregate = r.run_type == Run::RT_Aggregate;
            if (aggregate && r.aggregate_name != "median") continue;
            // Keyed without the "/iterations:N" and "/process_time" the options add.
            const std::string key = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            Figures& f = figures_[key];
            if (f.aggregate && !aggregate) continue;
            const double toUs = 1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            f.realUs = r.GetAdjustedRealTime() * toUs;
            f.cpuUs = r.GetAdjustedCPUTime() * toUs;
            f.aggregate = aggregate;
            f.counters.clear();
            for (const auto& [name, c] : r.counters) f.counters[name] = c.value;
        }
    }

    const Figures* find(const std::string& name) const {
        const auto it = figures_.find(name);
        return it == figures_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, Figures> figures_;
};

const char* verdict(bool ok) { return ok ? "met" : "MISSED"; }

void printSummary(const SummaryReporter& r, const Clocks& veryFirst) {
    std::printf("\nSummary (medians of the repetitions; CPU is the process's CPU time)\n");

    std::printf("\n1. A pencil segment through the controller vs the bare segment (goal: ratio <= 1.05)\n");
    std::printf(
        "   (separate: two runs one after the other; paired: both in alternating strokes of one loop.\n"
        "   The verdict reads the CPU ratio; the paired loop's median per-stroke ratio follows it.)\n");
    std::printf("   %-8s %-9s %10s %10s %7s   %10s %10s %7s\n", "size", "how", "bare cpu", "pencil", "ratio",
                "bare wall", "pencil", "ratio");
    for (const char* size : {"1080p", "2160p"}) {
        const auto* bare = r.find(std::string("BM_BareSegment_") + size);
        const auto* pencil = r.find(std::string("BM_PencilSegment_") + size);
        if (bare && pencil) {
            const double cpu = pencil->cpuUs / bare->cpuUs, wall = pencil->realUs / bare->realUs;
            std::printf("   %-8s %-9s %8.2fus %8.2fus %7.3f   %8.2fus %8.2fus %7.3f   %s\n", size, "separate",
                        bare->cpuUs, pencil->cpuUs, cpu, bare->realUs, pencil->realUs, wall, verdict(cpu <= 1.05));
        }
        if (const auto* p = r.find(std::string("BM_SegmentPaired_") + size)) {
            const auto c = [&](const char* n) { return p->counters.count(n) ? p->counters.at(n) : 0.0; };
            std::printf("   %-8s %-9s %8.2fus %8.2fus %7.3f   %8.2fus %8.2fus %7.3f   %s (per-stroke median %.3f)\n",
                        size, "paired", c("bare_cpu_us"), c("pencil_cpu_us"), c("ratio_cpu"), c("bare_wall_us"),
                        c("pencil_wall_us"), c("ratio_wall"), verdict(c("ratio_cpu") <= 1.05), c("ratio_cpu_median"));
        }
    }

    for (const char* size : {"1080p", "2160p"}) {
        const auto* all = r.find(std::string("BM_RecorderSegment_") + size + "/kept_ahead:0");
        const auto* lookups = r.find(std::string("BM_RecorderSegment_") + size + "/kept_ahead:1");
        const auto* bare = r.find(std::string("BM_BareSegment_") + size);
        if (!all || !lookups) continue;
        const double tiles = all->counters.count("tiles_per_stroke") ? all->counters.at("tiles_per_stroke") : 0;
        std::printf(
            "   %-8s the recorder alone: %.3fus cpu a segment (%.3fus looking tiles up, %.3fus copying "
            "%.1f tiles a stroke: %.2fus a tile)",
            size, all->cpuUs, lookups->cpuUs, all->cpuUs - lookups->cpuUs, tiles,
            tiles > 0 ? (all->cpuUs - lookups->cpuUs) * kStrokeSegments / tiles : 0.0);
        if (bare) std::printf(", %.3f of the bare segment", all->cpuUs / bare->cpuUs);
        std::printf("\n");
    }
    const auto* copied = r.find("BM_TileCopy_2160p/pooled:0");
    const auto* pooled = r.find("BM_TileCopy_2160p/pooled:1");
    if (copied && pooled)
        std::printf(
            "   2160p    one tile kept: %.3fus cpu as a QImage copied out of the page, %.3fus as rows copied "
            "into a buffer kept between strokes\n",
            copied->cpuUs, pooled->cpuUs);

    std::printf("\n2. Press to first segment on screen (goal: <= 2 ms of CPU for every stroke)\n");
    std::printf("   %-36s %7s %9s %9s %9s %9s %9s\n", "", "strokes", "mean cpu", "max cpu", "first cpu", "mean wall",
                "max wall");
    const auto strokes = [&](const std::string& name, const std::string& reference) {
        const auto& all = strokeTimes();
        const auto it = all.find(name);
        if (it == all.end()) return;
        const StrokeTimes& t = it->second;
        std::printf("   %-36s %7ld %7.3fms %7.3fms %7.3fms %7.3fms %7.3fms", name.c_str(), t.count,
                    1e3 * t.cpuSum / double(t.count), 1e3 * t.cpuMax, 1e3 * t.firstCpu,
                    1e3 * t.wallSum / double(t.count), 1e3 * t.wallMax);
        if (reference.empty()) {
            std::printf("   (reference)\n");
            return;
        }
        const auto ref = all.find(reference);
        const double meanRatio =
            ref == all.end() ? 0 : (t.cpuSum / double(t.count)) / (ref->second.cpuSum / double(ref->second.count));
        std::printf("   x%.2f of bare, %s\n", meanRatio, verdict(t.cpuMax <= 2e-3));
    };
    for (const char* size : {"2160p", "2304p"}) {
        strokes(std::string("BM_BareFirstSegment_") + size, "");
        strokes(std::string("BM_StrokeStart_") + size, std::string("BM_BareFirstSegment_") + size);
        strokes(std::string("BM_BareFirstSegmentFreshPage_") + size, "");
        strokes(std::string("BM_FirstStroke_") + size, std::string("BM_BareFirstSegmentFreshPage_") + size);
    }

    std::printf(
        "   The process's very first stroke (4096x2304, Qt's first painting included): %.3fms cpu, %.3fms wall, %s\n",
        1e3 * veryFirst.cpu, 1e3 * veryFirst.wall, verdict(veryFirst.cpu <= 2e-3));

    std::printf("\n3. The release (the step packed), 3840x2160\n");
    for (const char* name : {"BM_Release_ShortStroke_2160p", "BM_Release_FullScreenStroke_2160p/over_ink:0",
                             "BM_Release_FullScreenStroke_2160p/over_ink:1"}) {
        const auto* f = r.find(name);
        if (!f) continue;
        const auto c = [&](const char* n) { return f->counters.count(n) ? f->counters.at(n) : -1.0; };
        std::printf("   %-44s cpu %9.3fms  wall %9.3fms  tiles %6.0f  step %8.1f KiB\n", name, f->cpuUs / 1e3,
                    f->realUs / 1e3, c("tiles"), c("step_KiB"));
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts and the raster engine want one
    benchmark::Initialize(&argc, argv);
    const Clocks veryFirst = processFirstStroke();
    for (const QSize size : {k1080, k2160}) {
        if (!sameDrawing(size)) {
            std::fprintf(stderr, "bare and controller pencils draw differently at %dx%d: ratios would lie\n",
                         size.width(), size.height());
            return 1;
        }
    }
    std::printf("Checked: bare and controller pencils leave identical pages, screens and published areas.\n");
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter, veryFirst);
    benchmark::Shutdown();
    return 0;
}
