#include "board/Composition.h"

#include <algorithm>
#include <cstring>

namespace kivo {

namespace {

void backgroundRow(const LayerStack& s, const QRect& fromPicture, const QRect& area, int y, QRgb* dst) {
    std::fill(dst, dst + area.width(), s.backgroundColor | 0xFF000000u);
    if (fromPicture.isEmpty() || y < fromPicture.top() || y > fromPicture.bottom()) return;
    const auto* src = reinterpret_cast<const QRgb*>(s.background->constScanLine(y)) + fromPicture.x();
    std::memcpy(dst + (fromPicture.x() - area.x()), src, size_t(fromPicture.width()) * sizeof(QRgb));
}

void layerRow(const QImage& image, int y, int left, int width, QRgb* dst) {
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + left;
    for (int x = 0; x < width; ++x) {
        // Branch-free so the compiler can vectorise the row.
        const QRgb p = src[x];
        const QRgb keep = ((p & 0x00FFFFFFu) == 0x00FFFFFFu) ? 0xFFFFFFFFu : 0u;
        dst[x] = (dst[x] & keep) | ((p | 0xFF000000u) & ~keep);
    }
}

}  // namespace

void composeLayers(const LayerStack& stack, const QRect& area, QImage& out) {
    if (area.isEmpty()) return;
    const QImage* bg = stack.background;
    const QRect fromPicture = (bg && !bg->isNull()) ? area.intersected(bg->rect()) : QRect();
    std::array<QRect, 3> spans;
    for (size_t i = 0; i < spans.size(); ++i) {
        const auto& layer = stack.layers[i];
        if (layer.image && !layer.image->isNull())
            spans[i] = area.intersected(layer.inked).intersected(layer.image->rect());
    }
    // Row by row, so the output row stays in cache while every layer is laid over it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y - area.y()));
        backgroundRow(stack, fromPicture, area, y, dst);
        for (size_t i = 0; i < spans.size(); ++i) {
            const QRect& r = spans[i];
            if (r.isEmpty() || y < r.top() || y > r.bottom()) continue;
            layerRow(*stack.layers[i].image, y, r.x(), r.width(), dst + (r.x() - area.x()));
        }
    }
}

}  // namespace kivo
