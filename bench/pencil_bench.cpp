// One pencil segment as the board handles it: drawn into the page, published, and the
// changed rectangle composed and painted onto a screen-sized backing store.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

#include "board/BoardModel.h"
#include "board/ShapeRenderer.h"
#include "prompts/Prompts.h"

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

struct PenInputs final : DrawingInputs {
    QString penWidthText() const override { return QStringLiteral("4"); }
    void setPenWidthText(const QString&) override {}
    TColor penColor() const override { return clRed; }
    void enableUndo() override {}
    TextBox textBox() const override { return {}; }
};

void pencilSegment(benchmark::State& state, QSize size) {
    BoardModel board(size);
    QImage desktop(size, QImage::Format_RGB32);
    desktop.fill(qRgb(40, 90, 160));
    board.setBackground(desktop);
    board.state.CurrentTool = QStringLiteral("qianbi");
    PenInputs inputs;
    SilentPrompts prompts;
    ShapeRenderer renderer(board, inputs, prompts);
    QImage backingStore(size, QImage::Format_RGB32);
    QImage scratch(256, 256, QImage::Format_RGB32);
    QRect dirty;
    board.changed = [&](const QRect& r) { dirty = dirty.united(r); };
    renderer.DrawShape({0, 0}, {1, 1}, true, 0);  // the first publication shows the whole page

    QPoint last(100, 100);
    int step = 0;
    for (auto _ : state) {
        // A stroke that wanders about the board in short moves, as a hand does.
        const QPoint next(100 + (step * 7) % (size.width() - 200), 100 + (step * 3) % (size.height() - 200));
        ++step;
        dirty = QRect();
        renderer.DrawShape(last, next, true, 0);
        last = next;
        if (dirty.width() > scratch.width() || dirty.height() > scratch.height())
            scratch = QImage(dirty.size().expandedTo(scratch.size()), QImage::Format_RGB32);
        composeLayers(board.layers(), dirty, scratch);
        QPainter screen(&backingStore);
        screen.drawImage(dirty.topLeft(), scratch, QRect(QPoint(0, 0), dirty.size()));
    }
}

// A stroke's start as the gestures make it: the undo copy, then the first segment drawn.
void strokeStart(benchmark::State& state, QSize size) {
    BoardModel board(size);
    board.state.CurrentTool = QStringLiteral("qianbi");
    PenInputs inputs;
    SilentPrompts prompts;
    ShapeRenderer renderer(board, inputs, prompts);
    int step = 0;
    for (auto _ : state) {
        const QPoint at(100 + (step * 37) % (size.width() - 200), 100 + (step * 11) % (size.height() - 200));
        ++step;
        board.UndoBitmap = board.page();  // the press shares the page; the segment parts them
        renderer.DrawShape(at, at + QPoint(3, 2), true, 0);
    }
}

void BM_StrokeStart_2160p(benchmark::State& s) { strokeStart(s, {3840, 2160}); }

void BM_PencilSegment_1080p(benchmark::State& s) { pencilSegment(s, {1920, 1080}); }
void BM_PencilSegment_2160p(benchmark::State& s) { pencilSegment(s, {3840, 2160}); }

}  // namespace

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
