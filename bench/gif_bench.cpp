// How long a 1920 x 1080 screenshot takes to become a 256-colour GIF picture: our median-cut
// palette beside Qt's own reduction to 256 colours, on the same pictures.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "capture/GifWriter.h"

using namespace kivo;

namespace {

// A photo-like picture with far more than 256 colours.
QImage photo() {
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = qRgb(x * 255 / 1919, y * 255 / 1079, (x ^ y) & 0xFF);
    }
    return img;
}

// A desktop: flat windows and text-like strokes, few colours.
QImage desktop() {
    QImage img(1920, 1080, QImage::Format_RGB32);
    img.fill(qRgb(40, 90, 160));
    QPainter p(&img);
    for (int i = 0; i < 12; ++i) p.fillRect(100 + i * 120, 80 + i * 60, 600, 400, QColor::fromHsv(i * 30, 120, 230));
    p.setPen(Qt::black);
    for (int y = 100; y < 1000; y += 18) p.drawLine(150, y, 900, y);
    return img;
}

void BM_MedianCut_Photo(benchmark::State& s) {
    const QImage img = photo();
    for (auto _ : s) benchmark::DoNotOptimize(quantizeTo256(img).constBits());
}
void BM_QtIndexed8_Photo(benchmark::State& s) {
    const QImage img = photo();
    for (auto _ : s) benchmark::DoNotOptimize(img.convertToFormat(QImage::Format_Indexed8).constBits());
}
void BM_MedianCut_Desktop(benchmark::State& s) {
    const QImage img = desktop();
    for (auto _ : s) benchmark::DoNotOptimize(quantizeTo256(img).constBits());
}
void BM_QtIndexed8_Desktop(benchmark::State& s) {
    const QImage img = desktop();
    for (auto _ : s) benchmark::DoNotOptimize(img.convertToFormat(QImage::Format_Indexed8).constBits());
}

}  // namespace

BENCHMARK(BM_MedianCut_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtIndexed8_Photo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCut_Desktop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtIndexed8_Desktop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
