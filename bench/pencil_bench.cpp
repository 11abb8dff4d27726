// One pencil segment as the board handles it: drawn into the page, published, and the
// changed rectangle composed and painted onto a screen-sized backing store.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include "board/BoardController.h"
#include "support/FakePlatform.h"
#include "core/Prompts.h"

using namespace kivo;

namespace {

struct SilentPrompts final : Prompts {
    void message(QWidget*, const QString&, const QString&) override {}
    void applicationError(const QString&) override {}
    std::optional<FontChoice> chooseFont(const QFont&, TColor) override { return std::nullopt; }
    std::optional<TColor> chooseColor(TColor) override { return std::nullopt; }
    std::optional<QString> openFile(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&) override { return std::nullopt; }
};

// The page as the pencil left it before the board controller: the segment drawn straight into
// the page and published, nothing recorded. The reference each figure is set against.
void bareSegment(benchmark::State& state, QSize size) {
    BoardModel board(size);
    QImage desktop(size, QImage::Format_RGB32);
    desktop.fill(qRgb(40, 90, 160));
    board.setBackground(desktop);
    QImage backingStore(size, QImage::Format_RGB32);
    QImage scratch(256, 256, QImage::Format_RGB32);
    QRect dirty;
    board.changed = [&](const QRect& r) { dirty = dirty.united(r); };
    board.publish(board.rect());
    const QPen pen(QColor(255, 0, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QPoint last(100, 100);
    int step = 0;
    for (auto _ : state) {
        const QPoint next(100 + (step * 7) % (size.width() - 200), 100 + (step * 3) % (size.height() - 200));
        ++step;
        dirty = QRect();
        {
            QPainter g(&board.page());
            board.limitToBoard(g);
            g.setPen(pen);
            g.drawLine(last, next);
        }
        board.publish(QRect(last, next).normalized().adjusted(-5, -5, 5, 5));
        last = next;
        if (dirty.width() > scratch.width() || dirty.height() > scratch.height())
            scratch = QImage(dirty.size().expandedTo(scratch.size()), QImage::Format_RGB32);
        composeLayers(board.layers(), dirty, scratch);
        QPainter screen(&backingStore);
        screen.drawImage(dirty.topLeft(), scratch, QRect(QPoint(0, 0), dirty.size()));
    }
}

// The same stroke through the board controller, as the mouse makes it: one long gesture whose
// segments are recorded for undo.
void pencilSegment(benchmark::State& state, QSize size) {
    FakePlatform platform;
    SilentPrompts prompts;
    BoardController controller(size, platform, prompts);
    BoardModel& board = controller.model();
    QImage desktop(size, QImage::Format_RGB32);
    desktop.fill(qRgb(40, 90, 160));
    board.setBackground(desktop);
    controller.setPenWidthText(QStringLiteral("4"));
    controller.selectTool(ToolId::Pencil);
    QImage backingStore(size, QImage::Format_RGB32);
    QImage scratch(256, 256, QImage::Format_RGB32);
    QRect dirty;
    board.changed = [&](const QRect& r) { dirty = dirty.united(r); };
    board.publish(board.rect());

    QPoint last(100, 100);
    controller.mousePressed({last, true});
    int step = 0;
    for (auto _ : state) {
        // A stroke that wanders about the board in short moves, as a hand does.
        const QPoint next(100 + (step * 7) % (size.width() - 200), 100 + (step * 3) % (size.height() - 200));
        ++step;
        dirty = QRect();
        controller.mouseMoved({next, true});
        last = next;
        if (dirty.width() > scratch.width() || dirty.height() > scratch.height())
            scratch = QImage(dirty.size().expandedTo(scratch.size()), QImage::Format_RGB32);
        composeLayers(board.layers(), dirty, scratch);
        QPainter screen(&backingStore);
        screen.drawImage(dirty.topLeft(), scratch, QRect(QPoint(0, 0), dirty.size()));
    }
    controller.mouseReleased({last});
}

// A stroke's start: press, first segment, release, on a page that keeps every stroke.
void strokeStart(benchmark::State& state, QSize size) {
    FakePlatform platform;
    SilentPrompts prompts;
    BoardController controller(size, platform, prompts);
    controller.setPenWidthText(QStringLiteral("4"));
    controller.selectTool(ToolId::Pencil);
    int step = 0;
    for (auto _ : state) {
        const QPoint at(100 + (step * 37) % (size.width() - 200), 100 + (step * 11) % (size.height() - 200));
        ++step;
        controller.mousePressed({at, true});
        controller.mouseMoved({at + QPoint(3, 2), true});
        controller.mouseReleased({at + QPoint(3, 2)});
    }
}

void BM_StrokeStart_2160p(benchmark::State& s) { strokeStart(s, {3840, 2160}); }

void BM_BareSegment_1080p(benchmark::State& s) { bareSegment(s, {1920, 1080}); }
void BM_BareSegment_2160p(benchmark::State& s) { bareSegment(s, {3840, 2160}); }
void BM_PencilSegment_1080p(benchmark::State& s) { pencilSegment(s, {1920, 1080}); }
void BM_PencilSegment_2160p(benchmark::State& s) { pencilSegment(s, {3840, 2160}); }

}  // namespace

BENCHMARK(BM_BareSegment_1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSegment_2160p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PencilSegment_1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PencilSegment_2160p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokeStart_2160p)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts and the raster engine want one
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
