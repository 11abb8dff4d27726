#include "board/Composition.h"

#include <algorithm>

namespace kivo {

namespace {

void backgroundRow(const LayerStack& s, const QRect& fromPicture, const QRect& area, int y, QRgb* dst) {
    if (s.liveDesktop) {
        std::fill(dst, dst + area.width(), QRgb(0));
        return;
    }
    std::fill(dst, dst + area.width(), s.backgroundColor | 0xFF000000u);
    if (fromPicture.isEmpty() || y < fromPicture.top() || y > fromPicture.bottom()) return;
    const auto* src = reinterpret_cast<const QRgb*>(s.background->constScanLine(y)) + fromPicture.x();
    QRgb* out = dst + (fromPicture.x() - area.x());
    // A snapshot may come with its alpha byte as the grab left it.
    for (int x = 0; x < fromPicture.width(); ++x) out[x] = src[x] | 0xFF000000u;
}

void layerRow(const SeeThroughLayer& layer, int y, int left, int width, QRgb* dst) {
    const auto* src =
        reinterpret_cast<const QRgb*>(layer.image->constScanLine(y - layer.origin.y())) + (left - layer.origin.x());
    for (int x = 0; x < width; ++x) {
        // Branch-free so the compiler can vectorise the row.
        const QRgb p = src[x];
        const QRgb keep = ((p & 0x00FFFFFFu) == 0x00FFFFFFu) ? 0xFFFFFFFFu : 0u;
        dst[x] = (dst[x] & keep) | ((p | 0xFF000000u) & ~keep);
    }
}

// Translucent ink over premultiplied pixels: c * a + below * (1 - a), the alpha byte too.
inline QRgb over(QRgb ink, QRgb below) {
    const QRgb a = ink >> 24, na = 255 - a;
    const auto mix = [&](int shift) {
        return ((((ink >> shift) & 0xFFu) * a + ((below >> shift) & 0xFFu) * na + 127) / 255) << shift;
    };
    return mix(0) | mix(8) | mix(16) | (((255 * a + (below >> 24) * na + 127) / 255) << 24);
}

void translucentRow(const SeeThroughLayer& layer, int y, int left, int width, QRgb* dst) {
    const auto* src =
        reinterpret_cast<const QRgb*>(layer.image->constScanLine(y - layer.origin.y())) + (left - layer.origin.x());
    for (int x = 0; x < width; ++x) {
        const QRgb p = src[x];
        if ((p >> 24) == 0xFFu) {
            if ((p & 0x00FFFFFFu) != 0x00FFFFFFu) dst[x] = p;
        } else if (p >> 24) {
            dst[x] = over(p, dst[x]);
        }
    }
}

void gridRow(const DottedGrid& grid, int y, const QRect& area, QRgb* dst) {
    const QRgb ink = grid.ink | 0xFF000000u;
    if (y < grid.size.height() && (grid.size.height() - y) % 50 == 0) {
        for (int x = area.left() + (area.left() & 1); x <= area.right(); x += 2) dst[x - area.x()] = ink;
        return;  // a row of the grid covers the columns' dots on it
    }
    if (y & 1) return;
    const int right = std::min(area.right(), grid.size.width() - 1);
    for (int x = (area.left() + 49) / 50 * 50; x <= right; x += 50) dst[x - area.x()] = ink;
}

}  // namespace

void composeLayers(const LayerStack& stack, const QRect& area, QImage& out) {
    if (area.isEmpty()) return;
    const QImage* bg = stack.background;
    const QRect fromPicture = (bg && !bg->isNull()) ? area.intersected(bg->rect()) : QRect();
    // The inked parts of each layer that fall in the area. They may overlap: laying the same
    // pixels twice gives the same picture.
    std::array<std::vector<QRect>, 3> spans;
    for (size_t i = 0; i < spans.size(); ++i) {
        const auto& layer = stack.layers[i];
        if (!layer.image || layer.image->isNull()) continue;
        const QRect visible = area.intersected(QRect(layer.origin, layer.image->size()));
        for (const QRect& r : layer.inked)
            if (const QRect part = visible.intersected(r); !part.isEmpty()) spans[i].push_back(part);
    }
    // Row by row, so the output row stays in cache while every layer is laid over it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y - area.y()));
        backgroundRow(stack, fromPicture, area, y, dst);
        for (size_t i = 0; i < spans.size(); ++i) {
            for (const QRect& r : spans[i])
                if (y >= r.top() && y <= r.bottom())
                    (stack.layers[i].translucent ? translucentRow : layerRow)(stack.layers[i], y, r.x(), r.width(),
                                                                               dst + (r.x() - area.x()));
            if (i == 0 && stack.grid.ink != 0) gridRow(stack.grid, y, area, dst);
        }
    }
}

}  // namespace kivo
