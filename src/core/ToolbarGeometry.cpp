/*
 * Places both toolbar states relative to one rounded screen centre, then shifts them onto a
 * particular monitor by its top-left corner.
 */
#include "core/ToolbarGeometry.h"

namespace kivo {

int toolbarCentre(int screenHeight) {
    // Heights 1079 and 1081 both give 540: an odd half moves up by one, an even half stays.
    const int half = screenHeight / 2;
    if (screenHeight % 2 == 0) return half;
    return (half % 2 == 0) ? half : half + 1;
}

QRect expandedToolbarRect(int screenHeight) { return QRect(0, toolbarCentre(screenHeight) - 250, 100, 395); }

QRect collapsedToolbarRect(int screenHeight) { return QRect(0, toolbarCentre(screenHeight) - 150, 3, 80); }

QRect expandedToolbarRect(const QRect& screen) {
    return expandedToolbarRect(screen.height()).translated(screen.topLeft());
}

QRect collapsedToolbarRect(const QRect& screen) {
    return collapsedToolbarRect(screen.height()).translated(screen.topLeft());
}

bool insideHoverArea(const QRect& b, const QPoint& p) {
    const int left = b.x(), top = b.y();
    // Built from width and height because QRect::right() and bottom() lie one pixel further in.
    const int right = b.x() + b.width(), bottom = b.y() + b.height() + 150;
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
}

}  // namespace kivo
