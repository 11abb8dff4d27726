#include "boardwindow/BoardCanvas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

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

MouseState stateOf(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return {p, e->buttons().testFlag(Qt::LeftButton), e->buttons().testFlag(Qt::RightButton),
            e->modifiers().testFlag(Qt::ControlModifier), e->modifiers().testFlag(Qt::AltModifier)};
}
}  // namespace

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    if (onPress) onPress(stateOf(event));
}

void BoardCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (onMove) onMove(stateOf(event));
}

void BoardCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (onRelease) onRelease(stateOf(event));
}

void BoardCanvas::paintEvent(QPaintEvent* event) {
    const LayerStack stack = model_.layers();
    const QRect board(QPoint(0, 0), model_.size());
    QPainter painter(this);
    for (const QRect& r : event->region()) {
        const QRect area = r.intersected(board);
        if (area.isEmpty()) continue;
        // In bands of a bounded scratch, so repainting the whole board needs no second
        // screen-sized buffer next to the window's own.
        const int rows = std::clamp(kScratchBytes / (area.width() * 4), 1, area.height());
        if (scratch_.width() < area.width() || scratch_.height() < rows)
            scratch_ = QImage(QSize(area.width(), rows).expandedTo(scratch_.size()), QImage::Format_RGB32);
        for (int top = area.top(); top <= area.bottom(); top += rows) {
            const QRect band(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top));
            composeLayers(stack, band, scratch_);
            painter.drawImage(band.topLeft(), scratch_, QRect(QPoint(0, 0), band.size()));
        }
    }
}

}  // namespace kivo
