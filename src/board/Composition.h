#pragma once
// How the board's layers make one picture: the background (a snapshot or a plain colour),
// then the see-through layers, where pure white lets the layer below show.
#include <QImage>
#include <QRect>
#include <array>
#include <utility>
#include <vector>

namespace kivo {

struct SeeThroughLayer {
    SeeThroughLayer() = default;
    SeeThroughLayer(const QImage* picture, std::vector<QRect> inkedAreas, QPoint at = {})
        : image(picture), inked(std::move(inkedAreas)), origin(at) {}

    const QImage* image = nullptr;  // 32-bit; null when the layer is hidden or empty
    std::vector<QRect> inked;       // board coordinates; elsewhere the layer is all white
    QPoint origin;                  // where the image's pixel (0, 0) lies on the board
    // Pixels whose alpha byte is below 0xFF hold translucent ink (its colour unpremultiplied,
    // a highlighter's) laid over what is below; otherwise the alpha byte is ignored.
    bool translucent = false;
};

// The dotted reference grid, painted from its lines rather than kept as a bitmap: columns at
// x = 0, 50, 100, ... and rows at y = height - 50, height - 100, ... (anchored at the
// bottom-left corner), every other pixel along each line inked.
struct DottedGrid {
    QSize size;    // the board the lines cross
    QRgb ink = 0;  // 0: no grid
};

struct LayerStack {
    const QImage* background = nullptr;       // shown when not null and not empty; alpha ignored
    QRgb backgroundColor = 0xFFF0F0F0;        // shows where there is no background picture
    // Live over the desktop: neither picture nor colour, but transparent, and the result is
    // premultiplied ARGB for a see-through window.
    bool liveDesktop = false;
    std::array<SeeThroughLayer, 3> layers{};  // bottom to top: grid, page, overlay
    DottedGrid grid;                          // laid over layers[0], under the page
};

inline bool isSeeThrough(QRgb pixel) { return (pixel & 0x00FFFFFFu) == 0x00FFFFFFu; }

// Composes `area` of the board into `out`, whose pixel (0, 0) stands for area.topLeft().
// `out` must be 32-bit and at least area's size; `area` must lie inside the board.
void composeLayers(const LayerStack& stack, const QRect& area, QImage& out);

}  // namespace kivo
