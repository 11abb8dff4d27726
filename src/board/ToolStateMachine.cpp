/*
 * Turns presses, moves and releases on the overlay into strokes, shapes, erasures, polygon corners
 * and area copies. A press sets DrawState from the current tool and notes the start point; moves
 * draw ink or previews according to that code; the release finishes the gesture and sets DrawState
 * back to -1. The three handlers share nothing but the board's state, so they rely on arriving in
 * that order. Polygon corners outlast a release and gather over several presses.
 */
#include "board/ToolStateMachine.h"

#include <QPainter>
#include <optional>

#include "board/BoardModel.h"
#include "board/ShapeRenderer.h"
#include "core/AppInfo.h"
#include "core/ShapeGeometry.h"
#include "core/Tools.h"
#include "core/WidthBox.h"
#include "prompts/Prompts.h"

namespace kivo {

namespace {
// DrawState codes.
constexpr int kPencilStroke = 1, kLine = 2, kLastShape = 7, kErasing = 14, kBoxErasing = 15, kAreaDrag = 20;
constexpr int kPencilButton = 1, kDesktopButton = 17;
}  // namespace

ToolStateMachine::ToolStateMachine(BoardModel& board, ShapeRenderer& renderer, GestureHost& host, Prompts& prompts)
    : board_(board), renderer_(renderer), host_(host), prompts_(prompts) {}

// Must run before the gesture's first change to the page, or undo would bring back a page already
// drawn on.
void ToolStateMachine::undoCopy() {
    board_.UndoBitmap = board_.page();  // shares until the page is drawn on
    host_.enableUndo();
}

// An empty area, such as a box never dragged open, changes nothing. The painter is ended before
// the area is published.
void ToolStateMachine::fillWhite(const QRect& area) {
    if (area.isEmpty()) return;
    QPainter p(&board_.page());
    board_.limitToBoard(p);
    p.fillRect(area, Qt::white);
    p.end();
    board_.publish(area);
}

void ToolStateMachine::markPolygonPoint(QPoint at) {
    const QRect ring(at.x() - 2, at.y() - 2, 4, 4);
    // The 2-pixel pen paints outside the ring, so the painted area is grown by 2 on each side: a
    // point at (10, 10) has its ring at (8, 8), 4 by 4, and its area at (6, 6), 8 by 8.
    board_.paintOverlay(ring.adjusted(-2, -2, 2, 2), [&](QPainter& p) {
        p.setPen(QPen(Qt::red, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(ring);
    });
}

void ToolStateMachine::Image_tempMouseDown(const MouseState& m) {
    BoardState& s = board_.state;
    const ToolInfo* tool = toolById(s.CurrentTool.toStdString());
    const QString& id = s.CurrentTool;

    if (isTool(id, kPolygon)) {
        if (m.left) {
            s.DrawState = tool->button;
            markPolygonPoint(m.pos);
            s.PolygonPoints.append(m.pos);
            s.PolygonCount = int(s.PolygonPoints.size());
        }
    } else {
        // An unknown or empty tool name gives -1, which no branch of the move or release handlers
        // acts on.
        s.DrawState = tool ? tool->button : -1;
        if (isTool(id, kText)) {
            // The first press places the box, the next one commits its text. Hiding the box keeps
            // the text, so the renderer can still read it.
            if (host_.textBoxShown()) {
                host_.hideTextBox();
                renderer_.DrawShape(s.StartPoint, s.LastPoint, true, 0);
            } else {
                host_.placeTextBox(m.pos);
            }
        } else if (s.DrawState == kBoxErasing) {
            host_.showEraserBox(QRect(m.pos, QSize(0, 0)));
            s.BoxOrigin = m.pos;
        } else if (isTool(id, kMagnifier)) {
            host_.takeScreenSnapshot();
        }
    }
    s.StartPoint = m.pos;
    s.LastPoint = m.pos;
    // These two change the page while the mouse moves, so the copy is due now; box erasing takes
    // its own at release.
    if (s.DrawState == kPencilStroke || s.DrawState == kErasing) undoCopy();
    if (m.right) {
        if (isTool(id, kPolygon)) {
            renderer_.CommitPolygon();
        } else {
            host_.clickToolButton(kDesktopButton);
            // The press only sent the board away: its release, whenever it comes, finishes
            // nothing (no shape, no box wiped, no area copied, the undo copy kept).
            if (s.DrawState == kBoxErasing) host_.hideEraserBox();
            s.DrawState = -1;
        }
    }
}

void ToolStateMachine::Image_tempMouseMove(const MouseState& m) {
    BoardState& s = board_.state;
    const QString& id = s.CurrentTool;
    const QPoint p = m.pos;
    // The width is read at every move that needs it, once: a tool chosen by key in the middle
    // of an eraser drag leaves the erasing to go on with the box's width.
    std::optional<int> width;
    // Only a successful read is kept. On failure the callers leave the move at once, so LastPoint
    // stays where it was.
    auto readWidth = [&] {
        int w = 0;
        if (!width && renderer_.readPenWidth(w)) width = w;
        return width.has_value();
    };
    if (isTool(id, kEraser)) {
        if (!readWidth()) return;
        // The second point carries the eraser's side in x, not a position.
        renderer_.DrawShape(p, QPoint(eraserSide(*width), 0), false, 1);
    }
    if (isTool(id, kMagnifier)) renderer_.DrawShape(p - QPoint(2, 2), p + QPoint(102, 102), false, 0);

    if (m.left) {
        if (s.DrawState == kPencilStroke) {
            if (m.ctrl) {
                // The stroke so far stays; from here on it is one straight line.
                s.CtrlLineMode = true;
                s.CurrentTool = QStringLiteral("zhixian");
                s.DrawState = kLine;
                s.StartPoint = p;
                s.LastPoint = p;
            } else {
                renderer_.DrawShape(s.LastPoint, p, true, 0);
            }
        }
        // Not an else of the pencil branch: a stroke just turned into a line by Ctrl gets its
        // first preview in this same move.
        if (s.DrawState >= kLine && s.DrawState <= kLastShape)
            renderer_.DrawShape(s.StartPoint, s.LastPoint, false, m.ctrl ? 1 : 0);
        else if (s.DrawState == kErasing) {
            if (!readWidth()) return;
            const int side = eraserSide(*width);
            fillWhite(spanBetween(p, p + QPoint(side, side)));
        } else if (s.DrawState == kBoxErasing) {
            // The box is resized only while the pointer is right of and below its origin: from
            // (10, 10) to (40, 30) it is 30 by 20. Otherwise it keeps its last size.
            if (p.x() > s.BoxOrigin.x() && p.y() > s.BoxOrigin.y()) {
                host_.showEraserBox(QRect(s.BoxOrigin, QSize(p.x() - s.BoxOrigin.x(), p.y() - s.BoxOrigin.y())));
            }
        } else if (s.DrawState == kAreaDrag)
            renderer_.DrawShape(s.StartPoint, s.LastPoint, false, 0);
    }
    // Updated last, because the pencil segment above starts from the previous position. Shapes are
    // committed up to this point, not to the release position.
    s.LastPoint = p;
}

void ToolStateMachine::Image_tempMouseUp(const MouseState& m) {
    BoardState& s = board_.state;
    if (s.DrawState == kLine)
        renderer_.DrawShape(s.StartPoint, s.LastPoint, true, m.ctrl ? 1 : (m.alt ? 2 : 0));
    else if (s.DrawState > kLine && s.DrawState <= kLastShape)
        renderer_.DrawShape(s.StartPoint, s.LastPoint, true, m.ctrl ? 1 : 0);
    // Runs after the line is committed, while DrawState still says kLine, and goes back to the
    // pencil that Ctrl interrupted.
    if (s.CtrlLineMode && s.DrawState == kLine) {
        s.CtrlLineMode = false;
        host_.clickToolButton(kPencilButton);
    }
    if (s.DrawState == kBoxErasing) {
        undoCopy();
        host_.hideEraserBox();
        fillWhite(spanBetween(s.BoxOrigin, m.pos));
    }
    if (s.DrawState == kAreaDrag) copyAreaToClipboard(m.pos);
    s.DrawState = -1;
}

void ToolStateMachine::copyAreaToClipboard(QPoint releasePoint) {
    // Dragged any way: the rectangle between the two points, from the frozen desktop only.
    const QRect area = spanBetween(board_.state.StartPoint, releasePoint);
    // An empty area would make a null image that cannot be painted on, so the clipboard is left
    // alone and the message says so.
    const bool picture = !area.isEmpty();
    if (picture) {
        QImage shot(area.size(), QImage::Format_RGB32);
        shot.fill(Qt::black);  // beyond the snapshot: black, as an empty bitmap would be
        QPainter p(&shot);
        p.drawImage(QPoint(0, 0), board_.background(), area);
        p.end();
        host_.putOnClipboard(shot);
    }
    host_.clickToolButton(kPencilButton);
    prompts_.message(nullptr, promptCaption(),
                     picture ? QStringLiteral("区域截图已复制到剪切板中")
                             : QStringLiteral("截图区域的宽度或高度为零，没有复制截图。"));
    host_.clickToolButton(kDesktopButton);
}

}  // namespace kivo
