/*
 * Paints the board widget from the model's layers: each exposed rectangle is cut to the board,
 * composed into a reused scratch picture and drawn from there.
 */
#include "board/BoardCanvas.h"

#include <QPaintEvent>
#include <QPainter>

#include "board/BoardModel.h"

namespace kivo {

BoardCanvas::BoardCanvas(BoardModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("Image_temp"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void BoardCanvas::paintEvent(QPaintEvent* event) {
    const LayerStack stack = model_.layers();
    const QRect board(QPoint(0, 0), model_.size());
    QPainter painter(this);
    for (const QRect& r : event->region()) {
        const QRect area = r.intersected(board);
        if (area.isEmpty()) continue;
        // The scratch picture only grows: 100 x 300 asked for 800 x 20 becomes 800 x 300.
        if (scratch_.width() < area.width() || scratch_.height() < area.height())
            scratch_ = QImage(area.size().expandedTo(scratch_.size()), QImage::Format_RGB32);
        composeLayers(stack, area, scratch_);
        painter.drawImage(area.topLeft(), scratch_, QRect(QPoint(0, 0), area.size()));
    }
}

}  // namespace kivo
