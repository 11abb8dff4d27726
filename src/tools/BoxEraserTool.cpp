/*
 * Whitens the box dragged out from the press point, showing its outline until release or cancel.
 */
#include "tools/BoxEraserTool.h"

#include "core/ShapeGeometry.h"

namespace kivo {

void BoxEraserTool::press(const MouseState& m) {
    board_.showEraserBox(QRect(m.pos, QSize(0, 0)));
    origin_ = m.pos;
}

void BoxEraserTool::drag(const MouseState& m) {
    const QPoint p = m.pos;
    // Unless the pointer is both right of and below the origin, the last outline stays.
    if (p.x() > origin_.x() && p.y() > origin_.y())
        board_.showEraserBox(QRect(origin_, QSize(p.x() - origin_.x(), p.y() - origin_.y())));
}

void BoxEraserTool::release(const MouseState& m) {
    board_.hideEraserBox();
    board_.fillWhite(spanBetween(origin_, m.pos));
}

void BoxEraserTool::cancel() {
    board_.hideEraserBox();
}

}  // namespace kivo
