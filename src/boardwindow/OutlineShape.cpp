/*
 * Keeps a box in device pixels, sizes the widget to the logical rectangle covering it, and cancels
 * the scale when painting so the outline follows the exact box.
 */
#include "boardwindow/OutlineShape.h"

#include <QPainter>

#include "app/DevicePixels.h"

namespace kivo {

OutlineShape::OutlineShape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void OutlineShape::setDeviceBox(const QRect& box) {
    box_ = box;
    setGeometry(coveringLogical(box, devicePixelRatioF()));
    // Different device boxes can share one logical geometry, and then setGeometry() alone repaints
    // nothing.
    update();
}

void OutlineShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    // Drawn in device pixels.
    p.scale(1 / ratio, 1 / ratio);
    const QRect box = box_.isEmpty() ? toDevice(rect(), ratio) : box_.translated(-toDevice(QPointF(pos()), ratio));
    const qreal width = 2 * ratio;
    QPen pen(Qt::black, width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path, so the inset keeps the line inside the box: at ratio 1.5, width
    // 3, inset 1.5.
    p.drawRect(QRectF(box).adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

}  // namespace kivo
