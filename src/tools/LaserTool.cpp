#include "tools/LaserTool.h"

namespace kivo {

void LaserTool::press(const MouseState&) {
    // The ink of every pen stays while any pen is down.
    board_.stopIdleTimer();
    delayMs_ = board_.laserDelay();
}

void LaserTool::drag(const MouseState& m) { board_.drawOnOverlay(*this, board_.gestureLast(), m.pos); }

void LaserTool::release(const MouseState&) { board_.startIdleTimer(*this, delayMs_); }

void LaserTool::cancel() { board_.startIdleTimer(*this, delayMs_); }

bool LaserTool::prepare(Stroke& s) {
    s.width = kLaserWidth;
    s.pen = gfx::roundPen(s.colour, kLaserWidth);
    return true;
}

QRect LaserTool::bounds(const Stroke& s) const { return InkBounds(s).add(s.p1).add(s.p2).rect(); }

void LaserTool::paint(QPainter& g, const Stroke& s) const {
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(s.pen);
    g.drawLine(s.p1, s.p2);
    // A light core makes it glow; pure white would be see-through.
    g.setPen(gfx::roundPen(QColor::fromRgba(kVisibleWhite), kLaserWidth / 3.0));
    g.drawLine(s.p1, s.p2);
}

}  // namespace kivo
