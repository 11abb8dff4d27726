#include "tools/PencilTool.h"

namespace kivo {

void PencilTool::drag(const MouseState& m) {
    if (m.ctrl) {
        // The stroke so far stays; from here on it is one straight line.
        board_.continueAsLine(m);
        return;
    }
    board_.draw(*this, board_.gestureLast(), m.pos, true, 0);
}

QRect PencilTool::bounds(const Stroke& s) const { return InkBounds(s).add(s.p1).add(s.p2).rect(); }

void PencilTool::paint(QPainter& g, const Stroke& s) const {
    g.setPen(s.pen);
    g.drawLine(s.p1, s.p2);  // not smoothed: a crisp pencil
}

}  // namespace kivo
