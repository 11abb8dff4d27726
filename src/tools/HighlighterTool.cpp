/*
 * Tints page pixels directly, so that a stroke drawn as many overlapping segments darkens no pixel
 * twice. Each drag sends one segment to the board; paint finds the covered pixels with a mask,
 * compares each with a copy of its tile taken before the stroke first wrote there, and tints only
 * those still unchanged. The copies last from press to release or cancel and must not outlive the
 * stroke.
 */
#include "tools/HighlighterTool.h"

#include <cstring>

namespace kivo {

namespace {
// Adding 127 rounds to the nearest value: 0 over 101 at alpha 102 is 60.6 and gives 61.
int mix(int a, int b, int alpha) { return (a * alpha + b * (255 - alpha) + 127) / 255; }
}  // namespace

QRgb tintedPixel(QRgb below, QRgb colour, int alpha) {
    const int ba = qAlpha(below);
    if (ba == 255) {
        // On a see-through pixel the ink stays translucent; over ink it is laid on for good.
        if ((below & 0x00FFFFFFu) == 0x00FFFFFFu) return (colour & 0x00FFFFFFu) | (QRgb(alpha) << 24);
        return qRgb(mix(qRed(colour), qRed(below), alpha), mix(qGreen(colour), qGreen(below), alpha),
                    mix(qBlue(colour), qBlue(below), alpha));
    }
    // Over translucent ink of another stroke: the two as one translucent layer.
    const int out = alpha + (ba * (255 - alpha) + 127) / 255;
    // Zero only when both layers are fully transparent; returning here keeps the division below
    // off zero. Alpha 102 over 102 gives 102 + 61 = 163.
    if (out == 0) return below;
    // Each colour counts by its own opacity, the lower one dimmed by the layer above; dividing by
    // out leaves the result unpremultiplied.
    const auto channel = [&](int c, int b) { return (c * alpha * 255 + b * ba * (255 - alpha) + out * 127) / (out * 255); };
    return qRgba(channel(qRed(colour), qRed(below)), channel(qGreen(colour), qGreen(below)),
                 channel(qBlue(colour), qBlue(below)), out);
}

void HighlighterTool::press(const MouseState&) { before_.clear(); }

void HighlighterTool::drag(const MouseState& m) { board_.draw(*this, board_.gestureLast(), m.pos, true, 0); }

bool HighlighterTool::prepare(Stroke& s) {
    s.width = highlighterWidth(s.width);
    s.pen = gfx::roundPen(s.colour, drawablePenWidth(s.width));
    return true;
}

QRect HighlighterTool::bounds(const Stroke& s) const { return InkBounds(s).add(s.p1).add(s.p2).rect(); }

const QRgb* HighlighterTool::tileBefore(const QImage& page, int tx, int ty) const {
    const quint64 key = (quint64(quint32(ty)) << 32) | quint32(tx);
    // Filled on the first request only; later segments get the same pixels back even after the
    // page there has changed.
    auto& tile = before_[key];
    if (!tile) {
        tile = std::make_unique<QRgb[]>(kTile * kTile);
        const QRect r = QRect(tx * kTile, ty * kTile, kTile, kTile).intersected(page.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(&tile[std::size_t((y - ty * kTile) * kTile + (r.left() - tx * kTile))],
                        page.constScanLine(y) + r.left() * 4, std::size_t(r.width()) * 4);
    }
    return tile.get();
}

void HighlighterTool::paint(QPainter& g, const Stroke& s) const {
    auto* page = dynamic_cast<QImage*>(g.device());
    // Pixels are written straight into the image's memory, past the painter, so only a 32-bit
    // image will do; on anything else nothing is drawn.
    if (!page || page->depth() != 32) return;
    // Within what the painter may change: the bounds, the clip, the page.
    QRect area = bounds(s).intersected(page->rect());
    if (g.hasClipping()) area = area.intersected(g.clipBoundingRect().toAlignedRect());
    if (area.isEmpty()) return;
    // Which pixels the segment covers, crisp so that every covered pixel gets the same tint.
    if (mask_.width() < area.width() || mask_.height() < area.height())
        mask_ = QImage(area.size().expandedTo(mask_.size()), QImage::Format_Alpha8);
    mask_.fill(0);
    {
        QPainter m(&mask_);
        m.setRenderHint(QPainter::Antialiasing, false);
        m.translate(-area.topLeft());
        m.setPen(QPen(Qt::black, s.pen.widthF(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m.drawLine(s.p1, s.p2);
    }
    const QRgb colour = s.colour.rgb();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* covered = mask_.constScanLine(y - area.top());
        auto* row = reinterpret_cast<QRgb*>(page->scanLine(y));
        const QRgb* tile = nullptr;
        int tileX = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!covered[x - area.left()]) continue;
            if (x / kTile != tileX) {
                tileX = x / kTile;
                // Must come before the write below: the copy has to hold the pixels as they were.
                tile = tileBefore(*page, tileX, y / kTile);
            }
            const QRgb was = tile[(y % kTile) * kTile + x % kTile];
            // Already tinted by this stroke: a stroke lays its tint once.
            if (row[x] != was) continue;
            row[x] = tintedPixel(was, colour, kHighlighterAlpha);
        }
    }
}

}  // namespace kivo
