/*
 * Copies a dragged-out part of the desktop picture to the clipboard. Each drag redraws the frame
 * through the board; bounds and paint derive the same pen and frame from the stroke, so the
 * reported area fits what is painted. Release goes back to the pencil and leaves the board even
 * when nothing was copied.
 */
#include "tools/AreaScreenshotTool.h"

#include "core/ShapeGeometry.h"

namespace kivo {

namespace {
// Normalized because p2 may lie left of or above p1: (50,40) to (10,10) gives 10,10 sized 40 x 30.
QRectF frame(const Stroke& s) { return QRectF(s.p1, QSizeF(s.p2.x() - s.p1.x(), s.p2.y() - s.p1.y())).normalized(); }
// Black and 2 px whatever the width box holds.
QPen framePen(const Stroke& s) {
    QPen pen = s.pen;
    pen.setWidth(2);
    pen.setColor(QColor(0, 0, 0));
    return pen;
}
}  // namespace

void AreaScreenshotTool::drag(const MouseState&) {
    board_.draw(*this, board_.gestureStart(), board_.gestureLast(), false, 0);
}

void AreaScreenshotTool::release(const MouseState& m) {
    // Dragged any way: the rectangle between the two points, from the frozen desktop only.
    const QRect area = spanBetween(board_.gestureStart(), m.pos);
    const bool picture = !area.isEmpty();
    if (picture) board_.putOnClipboard(board_.desktopPicture(area));
    board_.selectTool(ToolId::Pencil);
    board_.tellUser(picture ? QStringLiteral("区域截图已复制到剪切板中")
                            : QStringLiteral("截图区域的宽度或高度为零，没有复制截图。"));
    board_.leaveBoard();
}

QRect AreaScreenshotTool::bounds(const Stroke& s) const {
    return InkBounds(framePen(s)).addBox(frame(s).toAlignedRect()).rect();
}

void AreaScreenshotTool::paint(QPainter& g, const Stroke& s) const {
    g.setPen(framePen(s));
    g.setBrush(Qt::NoBrush);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.drawRect(frame(s));
}

}  // namespace kivo
