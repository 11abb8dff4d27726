#pragma once
// The backdrop swap done the plain way, step by step with a square root per pixel: the yardstick
// for the fast composition in tests and benchmarks.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>

#include "capture/BackgroundReplacer.h"

namespace kivo::test {

// `zoomed` is the whole zoomed background picture (null: fill with `color`); `offset` the pixel of
// it behind the source's top-left pixel. Pixels it does not cover stay.
inline void composePlain(QImage& layer, QSize area, const QImage* zoomed, QPoint offset, QRgb color, int tolerance,
                         int resultLeft) {
    using namespace kivo::capture;
    const int W = area.width(), H = area.height();
    if (W <= kReferenceX || H <= kReferenceY) return;
    QImage source = layer.copy(kSourceLeft, kSourceTop, W, H).convertToFormat(QImage::Format_RGB32);
    const QRgb reference = source.pixel(kReferenceX, kReferenceY);
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<QRgb*>(source.scanLine(y));
        const int zy = y + offset.y();
        const QRgb* bgRow = nullptr;
        if (zoomed && zy >= 0 && zy < zoomed->height())
            bgRow = reinterpret_cast<const QRgb*>(zoomed->constScanLine(zy));
        for (int x = 0; x < W; ++x) {
            const int zx = x + offset.x();
            QRgb replacement = color;
            if (zoomed) {
                if (!bgRow || zx < 0 || zx >= zoomed->width()) continue;
                replacement = bgRow[zx];
            }
            if (tolerance > colorDistance(row[x] | 0xFF000000u, reference)) row[x] = replacement | 0xFF000000u;
        }
    }
    QPainter painter(&layer);
    painter.drawImage(resultLeft, kSourceTop, source);
}

}  // namespace kivo::test
