#include "tools/MagnifierTool.h"

#include "core/WidthBox.h"
#include "graphics/Graphics.h"

namespace kivo {

namespace {
constexpr int kViewed = 100;  // the side of the desktop area enlarged
QPen framePen() { return QPen(QColor(255, 255, 255, 128), 1); }
}  // namespace

void MagnifierTool::press(const MouseState&) {
    // The view covers the very area it enlarges: off the screen first, or it would enlarge itself.
    board_.clearOverlay();
    board_.takeScreenPicture();
}

bool MagnifierTool::hover(const MouseState& m) {
    board_.draw(*this, m.pos - QPoint(2, 2), m.pos + QPoint(kViewed + 2, kViewed + 2), false, 0);
    return true;
}

bool MagnifierTool::prepare(Stroke& s) {
    if (s.width > 10) {
        board_.setPenWidthText(QStringLiteral("10"));
        s.width = 10;
    }
    return true;
}

QRect MagnifierTool::bounds(const Stroke& s) const {
    const int side = magnifiedSide(s.width);
    return InkBounds(framePen()).add(QRect(s.p1, QSize(side + 1, side + 1))).rect();
}

void MagnifierTool::paint(QPainter& g, const Stroke& s) const {
    const int side = magnifiedSide(s.width);
    if (side <= 0) return;
    const QImage& screen = board_.screenPicture();
    // Beyond the screen's edge the magnified area is black.
    QImage area(kViewed, kViewed, QImage::Format_RGB32);
    area.fill(Qt::black);
    QPainter copy(&area);
    const QRect visible = QRect(s.p1, QSize(kViewed, kViewed)).intersected(screen.rect());
    copy.drawImage(visible.topLeft() - s.p1, screen, visible);
    copy.end();
    g.setRenderHint(QPainter::Antialiasing, true);
    gfx::drawImage(g, area, QRectF(s.p1, QSizeF(side, side)), QRectF(0, 0, kViewed, kViewed));
    g.setPen(framePen());
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRectF(s.p1, QSizeF(side, side)));
}

}  // namespace kivo
