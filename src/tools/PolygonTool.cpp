/*
 * Gathers corners in the board's point list, one per left press, and has the board commit them on
 * a right press. The outline comes from that list, not from the stroke's two ends.
 */
#include "tools/PolygonTool.h"

#include <QPolygon>

namespace kivo {

void PolygonTool::press(const MouseState& m) {
    if (!m.left) return;
    board_.markPolygonPoint(m.pos);
    board_.addPolygonPoint(m.pos);
}

bool PolygonTool::rightPress() {
    board_.commitPolygon();
    return true;
}

QRect PolygonTool::bounds(const Stroke& s) const {
    const QPolygon outline(board_.polygonPoints());
    return outline.isEmpty() ? QRect() : InkBounds(s).addOutline(outline.boundingRect()).rect();
}

void PolygonTool::paint(QPainter& g, const Stroke& s) const {
    const QPolygon outline(board_.polygonPoints());
    if (outline.isEmpty()) return;
    g.setPen(s.pen);
    g.setBrush(Qt::NoBrush);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.drawPolygon(outline);
}

// The points go only now, since bounds() and paint() read them while the polygon is drawn.
void PolygonTool::committed() {
    board_.dropPolygonPoints();
    board_.clearOverlay();
}

}  // namespace kivo
