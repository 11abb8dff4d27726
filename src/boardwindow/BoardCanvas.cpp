#include "boardwindow/BoardCanvas.h"

#include <QMouseEvent>
#include <QScreen>
#include <QTabletEvent>
#include <QTouchEvent>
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
    setAttribute(Qt::WA_AcceptTouchEvents);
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

// Fingers and styluses reach the board as contacts: the left button Qt or the system makes of
// them would draw the same stroke again. Moves without it still show the eraser's box and the
// magnifier under a pen held above the board, and a stylus's side button stays a right click.
bool madeFromContact(const QMouseEvent* e) {
    const QInputDevice::DeviceType type = e->device() ? e->device()->type() : QInputDevice::DeviceType::Mouse;
    const bool made = e->source() != Qt::MouseEventNotSynthesized || type == QInputDevice::DeviceType::TouchScreen ||
                      type == QInputDevice::DeviceType::Stylus || type == QInputDevice::DeviceType::Airbrush ||
                      type == QInputDevice::DeviceType::Puck;
    return made && (e->button() == Qt::LeftButton || e->buttons().testFlag(Qt::LeftButton));
}

std::optional<qreal> pressureOf(const QInputDevice* device, qreal pressure) {
    if (!device || !device->capabilities().testFlag(QInputDevice::Capability::Pressure)) return std::nullopt;
    return pressure;
}

Contact::Phase phaseOf(QEventPoint::State state) {
    switch (state) {
        case QEventPoint::State::Pressed:
            return Contact::Phase::Down;
        case QEventPoint::State::Updated:
            return Contact::Phase::Moved;
        case QEventPoint::State::Released:
            return Contact::Phase::Up;
        default:
            return Contact::Phase::Still;
    }
}

MouseState stateOf(const QMouseEvent* e, qreal ratio) {
    const QPoint p = toDevice(e->position(), ratio);
    return {p, e->buttons().testFlag(Qt::LeftButton), e->buttons().testFlag(Qt::RightButton),
            e->modifiers().testFlag(Qt::ControlModifier), e->modifiers().testFlag(Qt::AltModifier)};
}
}  // namespace

qreal BoardCanvas::palmWidth() const {
    const QScreen* s = screen();
    if (!s) return 0;
    // Qt's physical density is of its logical pixels.
    return kPalmMillimetres / 25.4 * s->physicalDotsPerInch() * devicePixelRatioF();
}

bool BoardCanvas::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            const auto* e = static_cast<QTouchEvent*>(event);
            const qreal ratio = devicePixelRatioF();
            std::vector<Contact> points;
            points.reserve(std::size_t(e->points().size()));
            for (const QEventPoint& p : e->points()) {
                Contact c;
                c.id = p.id();
                c.phase = phaseOf(p.state());
                c.pos = toDevice(p.position(), ratio);
                c.pressure = pressureOf(e->device(), p.pressure());
                c.diameters = p.ellipseDiameters() * ratio;
                points.push_back(c);
            }
            if (onTouch) onTouch(points, ulong(e->timestamp()));
            event->accept();  // and no mouse made of it
            return true;
        }
        case QEvent::TouchCancel:
            if (onTouchCancelled) onTouchCancelled(ulong(static_cast<QTouchEvent*>(event)->timestamp()));
            event->accept();
            return true;
        default:
            return QWidget::event(event);
    }
}

void BoardCanvas::tabletEvent(QTabletEvent* e) {
    Contact c;
    switch (e->type()) {
        case QEvent::TabletPress:
            // The tip; a side button is left to become a mouse click.
            if (e->button() != Qt::LeftButton) return e->ignore();
            c.phase = Contact::Phase::Down;
            break;
        case QEvent::TabletMove:
            // Held above the board: Qt's mouse move shows the eraser's box and the magnifier.
            if (!e->buttons().testFlag(Qt::LeftButton)) return e->ignore();
            c.phase = Contact::Phase::Moved;
            break;
        case QEvent::TabletRelease:
            if (e->button() != Qt::LeftButton) return e->ignore();
            c.phase = Contact::Phase::Up;
            break;
        default:
            return e->ignore();
    }
    c.pos = toDevice(e->position(), devicePixelRatioF());
    c.pressure = pressureOf(e->device(), e->pressure());
    c.eraserEnd = e->pointerType() == QPointingDevice::PointerType::Eraser;
    if (onStylus) onStylus(c, ulong(e->timestamp()));
    e->accept();
}

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    if (madeFromContact(event)) return;
    if (onPress) onPress(stateOf(event, devicePixelRatioF()));
}

void BoardCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (madeFromContact(event)) return;
    if (onMove) onMove(stateOf(event, devicePixelRatioF()));
}

void BoardCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (madeFromContact(event)) return;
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
