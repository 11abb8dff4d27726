#pragma once
// How the board's layers make one picture: the background (a snapshot or a plain colour),
// then the see-through layers, where pure white lets the layer below show.
#include <QImage>
#include <QRect>
#include <array>
#include <vector>

namespace kivo {

struct SeeThroughLayer {
    const QImage* image = nullptr;  // 32-bit, board sized; null when the layer is hidden or empty
    std::vector<QRect> inked;       // outside these the layer is all white: nothing to look at
};

struct LayerStack {
    const QImage* background = nullptr;  // shown when not null and not empty
    QRgb backgroundColor = 0xFFF0F0F0;   // shows where there is no background picture
    std::array<SeeThroughLayer, 3> layers{};  // bottom to top: grid, page, overlay
};

inline bool isSeeThrough(QRgb pixel) { return (pixel & 0x00FFFFFFu) == 0x00FFFFFFu; }

// Composes `area` of the board into `out`, whose pixel (0, 0) stands for area.topLeft().
// `out` must be 32-bit and at least area's size; `area` must lie inside the board.
void composeLayers(const LayerStack& stack, const QRect& area, QImage& out);

}  // namespace kivo
