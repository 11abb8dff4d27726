#include "tools/AreaScreenshotTool.h"

#include "board/BoardController.h"
#include "core/AppInfo.h"
#include "core/ShapeGeometry.h"
#include "core/Prompts.h"

namespace kivo {

namespace {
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
    const BoardState& s = board_.state();
    board_.draw(*this, s.StartPoint, s.LastPoint, false, 0);
}

void AreaScreenshotTool::release(const MouseState& m) {
    // Dragged any way: the rectangle between the two points, from the frozen desktop only.
    const QRect area = spanBetween(board_.state().StartPoint, m.pos);
    const bool picture = !area.isEmpty();
    if (picture) {
        QImage shot(area.size(), QImage::Format_RGB32);
        shot.fill(Qt::black);  // beyond the snapshot: black, as an empty bitmap would be
        QPainter p(&shot);
        p.drawImage(QPoint(0, 0), board_.model().background(), area);
        p.end();
        if (BoardView* view = board_.view()) view->putOnClipboard(shot);
    }
    board_.selectTool(ToolId::Pencil);
    board_.prompts().message(nullptr, promptCaption(),
                             picture ? QStringLiteral("区域截图已复制到剪切板中")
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
