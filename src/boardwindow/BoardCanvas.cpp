#include "boardwindow/BoardCanvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>

#include "app/DevicePixels.h"
#include "board/BoardModel.h"

namespace kivo {

BoardCanvas::BoardCanvas(BoardModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("Image_temp"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);  // moves without a button show the eraser and the magnifier
}

namespace {
constexpr int kScratchBytes = 1 << 20;  // a few dozen rows of a 4K screen

// The window's own buffer, when the painter reaches it as a 32-bit image through the screen's
// scale and a whole-pixel shift alone (Qt's raster backing store): the layers are composed
// straight into it, which saves a copy of every pixel painted. `offset` is the shift in device
// pixels. Null otherwise (a grab into a pixmap, a shift that is not a whole device pixel).
QImage* ownBuffer(const QPainter& painter, qreal ratio, QPoint* offset) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != ratio || t.m22() != ratio || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
        return nullptr;
    *offset = QPoint(int(t.dx()), int(t.dy()));
    return image;
}

MouseState stateOf(const QMouseEvent* e, qreal ratio) {
    const QPoint p = toDevice(e->position(), ratio);
    return {p, e->buttons().testFlag(Qt::LeftButton), e->buttons().testFlag(Qt::RightButton),
            e->modifiers().testFlag(Qt::ControlModifier), e->modifiers().testFlag(Qt::AltModifier)};
}
}  // namespace

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    if (onPress) onPress(stateOf(event, devicePixelRatioF()));
}

void BoardCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (onMove) onMove(stateOf(event, devicePixelRatioF()));
}

void BoardCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (onRelease) onRelease(stateOf(event, devicePixelRatioF()));
}

void BoardCanvas::showChanged(const QRect& device) { update(coveringLogical(device, devicePixelRatioF())); }

void BoardCanvas::paintEvent(QPaintEvent* event) {
    const LayerStack stack = model_.layers();
    const QRect board(QPoint(0, 0), model_.size());
    const qreal ratio = devicePixelRatioF();
    QPainter painter(this);
    QPoint offset;
    QImage* buffer = ownBuffer(painter, ratio, &offset);
    for (const QRect& r : event->region()) {
        const QRect area = toDevice(r, ratio).intersected(board);
        if (area.isEmpty()) continue;
        if (buffer && buffer->rect().contains(area.translated(offset))) {
            // A view of the buffer's pixels, not a copy: constBits() leaves the painter's image as it is.
            const QPoint at = area.topLeft() + offset;
            const qsizetype stride = buffer->bytesPerLine();
            QImage view(const_cast<uchar*>(buffer->constBits()) + stride * at.y() + qsizetype(at.x()) * 4, area.width(),
                        area.height(), stride, buffer->format());
            composeLayers(stack, area, view);
            continue;
        }
        // In bands of a bounded scratch, so repainting the whole board needs no second
        // screen-sized buffer next to the window's own. The scratch carries the ratio, so the
        // painter puts its pixels one to one on the device's.
        const int rows = std::clamp(kScratchBytes / (area.width() * 4), 1, area.height());
        // Live over the desktop the pixels carry how opaque they are, and replace what is there.
        const QImage::Format format = stack.liveDesktop ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        if (scratch_.width() < area.width() || scratch_.height() < rows || scratch_.format() != format)
            scratch_ = QImage(QSize(area.width(), rows).expandedTo(scratch_.size()), format);
        scratch_.setDevicePixelRatio(ratio);
        painter.setCompositionMode(stack.liveDesktop ? QPainter::CompositionMode_Source
                                                     : QPainter::CompositionMode_SourceOver);
        for (int top = area.top(); top <= area.bottom(); top += rows) {
            const QRect band(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top));
            composeLayers(stack, band, scratch_);
            painter.drawImage(QPointF(band.topLeft()) / ratio, scratch_, QRect(QPoint(0, 0), band.size()));
        }
    }
    if (onPainted) onPainted();
}

}  // namespace kivo
