#include "tools/PolygonTool.h"

#include <QPolygon>

#include "board/BoardController.h"

namespace kivo {

void PolygonTool::press(const MouseState& m) {
    if (!m.left) return;
    BoardState& s = board_.state();
    board_.markPolygonPoint(m.pos);
    s.PolygonPoints.append(m.pos);
    s.PolygonCount = int(s.PolygonPoints.size());
}

bool PolygonTool::rightPress() {
    board_.commitPolygon();
    return true;
}

QRect PolygonTool::bounds(const Stroke& s) const {
    const QPolygon outline(board_.state().PolygonPoints);
    return outline.isEmpty() ? QRect() : InkBounds(s).addOutline(outline.boundingRect()).rect();
}

void PolygonTool::paint(QPainter& g, const Stroke& s) const {
    const QPolygon outline(board_.state().PolygonPoints);
    if (outline.isEmpty()) return;
    g.setPen(s.pen);
    g.setBrush(Qt::NoBrush);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.drawPolygon(outline);
}

void PolygonTool::committed() {
    BoardState& s = board_.state();
    s.PolygonPoints.clear();
    s.PolygonCount = 0;
    board_.model().clearOverlay();
}

}  // namespace kivo
