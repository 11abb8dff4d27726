#include "tools/BoxEraserTool.h"

#include "board/BoardController.h"
#include "core/ShapeGeometry.h"

namespace kivo {

void BoxEraserTool::press(const MouseState& m) {
    if (BoardView* view = board_.view()) view->showEraserBox(QRect(m.pos, QSize(0, 0)));
    board_.state().BoxOrigin = m.pos;
}

void BoxEraserTool::drag(const MouseState& m) {
    const QPoint origin = board_.state().BoxOrigin;
    const QPoint p = m.pos;
    if (p.x() > origin.x() && p.y() > origin.y())
        if (BoardView* view = board_.view())
            view->showEraserBox(QRect(origin, QSize(p.x() - origin.x(), p.y() - origin.y())));
}

void BoxEraserTool::release(const MouseState& m) {
    if (BoardView* view = board_.view()) view->hideEraserBox();
    board_.fillWhite(spanBetween(board_.state().BoxOrigin, m.pos));
}

void BoxEraserTool::cancel() {
    if (BoardView* view = board_.view()) view->hideEraserBox();
}

}  // namespace kivo
