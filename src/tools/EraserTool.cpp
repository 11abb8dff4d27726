#include "tools/EraserTool.h"

#include "core/ShapeGeometry.h"
#include "core/WidthBox.h"

namespace kivo {

namespace {
// The square the eraser covers at `at`; its side comes as the stroke's second point's x.
QRect square(const Stroke& s) { return spanBetween(s.p1, s.p1 + QPoint(s.p2.x(), s.p2.x())); }
}  // namespace

bool EraserTool::hover(const MouseState& m) {
    int width = 0;
    if (!board_.readPenWidth(width)) return false;
    board_.draw(*this, m.pos, QPoint(eraserSide(width), 0), false, 1);
    return true;
}

void EraserTool::drag(const MouseState& m) {
    // The width is read anew: a tool chosen by key in the middle of the drag leaves the
    // erasing to go on with the box's width.
    int width = 0;
    if (!board_.readPenWidth(width)) return;
    const int side = eraserSide(width);
    board_.fillWhite(spanBetween(m.pos, m.pos + QPoint(side, side)));
}

QRect EraserTool::bounds(const Stroke& s) const { return InkBounds(QPen(Qt::NoPen)).add(square(s)).rect(); }

void EraserTool::paint(QPainter& g, const Stroke& s) const { g.fillRect(square(s), QColor(0, 0, 0)); }

}  // namespace kivo
