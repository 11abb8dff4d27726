#include "board/Composition.h"

#include <algorithm>
#include <cstring>

namespace kivo {

namespace {

void fillBackground(const LayerStack& s, const QRect& area, QImage& out) {
    const QImage* bg = s.background;
    const bool picture = bg && !bg->isNull();
    const QRect fromPicture = picture ? area.intersected(bg->rect()) : QRect();
    const QRgb fill = s.backgroundColor | 0xFF000000u;
    for (int y = 0; y < area.height(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        std::fill(dst, dst + area.width(), fill);
        const int sy = area.y() + y;
        if (fromPicture.isEmpty() || sy < fromPicture.top() || sy > fromPicture.bottom()) continue;
        const auto* src = reinterpret_cast<const QRgb*>(bg->constScanLine(sy)) + fromPicture.x();
        std::memcpy(dst + (fromPicture.x() - area.x()), src, size_t(fromPicture.width()) * sizeof(QRgb));
    }
}

void overlay(const SeeThroughLayer& layer, const QRect& area, QImage& out) {
    const QRect r = area.intersected(layer.inked).intersected(layer.image->rect());
    if (r.isEmpty()) return;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(layer.image->constScanLine(y)) + r.x();
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y - area.y())) + (r.x() - area.x());
        for (int x = 0; x < r.width(); ++x) {
            // Branch-free so the compiler can vectorise the row.
            const QRgb p = src[x];
            const QRgb keep = ((p & 0x00FFFFFFu) == 0x00FFFFFFu) ? 0xFFFFFFFFu : 0u;
            dst[x] = (dst[x] & keep) | ((p | 0xFF000000u) & ~keep);
        }
    }
}

}  // namespace

void composeLayers(const LayerStack& stack, const QRect& area, QImage& out) {
    if (area.isEmpty()) return;
    fillBackground(stack, area, out);
    for (const auto& layer : stack.layers)
        if (layer.image && !layer.image->isNull()) overlay(layer, area, out);
}

}  // namespace kivo
