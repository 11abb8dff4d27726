/*
 * Draws the current tool's shape, either onto the page for good or onto the overlay as a preview.
 * DrawShape reads the pen from the inputs, picks the target and runs a single paint routine that
 * branches on the tool and reports the area it drew to a Touched. On the page it runs once and
 * that area is published; for the overlay it runs twice, first to measure and then to draw.
 */
#include "board/ShapeRenderer.h"

#include <QFontInfo>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "board/BoardModel.h"
#include "core/ShapeGeometry.h"
#include "core/Tools.h"
#include "core/WidthBox.h"
#include "graphics/Graphics.h"
#include "prompts/Prompts.h"

namespace kivo {

namespace {


// The area a drawing touched, so that only it is published or repainted.
class Touched {
public:
    // The width is bounded (drawablePenWidth), so the margin cannot overflow a rectangle.
    explicit Touched(int penWidth) : margin_(std::max(0, (penWidth + 1) / 2) + 2) {}
    void add(QPoint p) { add(QRect(p, QSize(1, 1))); }
    void add(const Segment& s) { add(s.from), add(s.to); }
    // Normalized first, since a rectangle may come with its corners reversed and the margin would
    // then shrink it. With pen width 5 the margin is 3 + 2 = 5, so a point at x 10 covers 5 to 15.
    void add(const QRect& r) { rect_ = rect_.united(r.normalized().adjusted(-margin_, -margin_, margin_, margin_)); }
    QRect rect() const { return rect_; }

private:
    int margin_;
    QRect rect_;
};

void drawSegment(QPainter& g, const Segment& s, Touched& touched) {
    g.drawLine(s.from, s.to);
    touched.add(s);
}

// A box dragged up or left has negative sizes: left 50 with width -20 becomes left 30 with width
// 20.
QRectF boxRect(const SignedBox& b) { return QRectF(b.left, b.top, b.width, b.height).normalized(); }

}  // namespace

ShapeRenderer::ShapeRenderer(BoardModel& board, DrawingInputs& inputs, Prompts& prompts)
    : board_(board), inputs_(inputs), prompts_(prompts) {}

// On failure the user has been told and `width` is 0, so the caller must stop there.
bool ShapeRenderer::readPenWidth(int& width) {
    const QString text = inputs_.penWidthText();
    bool ok = false;
    width = text.toInt(&ok, 10);
    if (!ok) prompts_.applicationError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return ok;
}

// The corners come from PolygonPoints, so both points are unused. The shape still follows
// CurrentTool, which must be the polygon tool at this moment.
void ShapeRenderer::CommitPolygon() { DrawShape(QPoint(0, 0), QPoint(0, 0), true, 0); }

// The meaning of `p2` and `variant` depends on the tool. The width is parsed before anything is
// changed, so a bad entry leaves the page, the undo picture and the overlay as they were.
void ShapeRenderer::DrawShape(QPoint p1, QPoint p2, bool commit, int variant) {
    int width = 0;
    if (!readPenWidth(width)) return;
    // White on the page stands for see-through, so white ink is drawn in kVisibleWhite instead.
    const bool white = inputs_.penColor() == clWhite;
    const QColor colour = white ? QColor::fromRgba(kVisibleWhite) : gfx::argb(inputs_.penColor());
    const QPen basePen = gfx::roundPen(colour, drawablePenWidth(width));
    const QBrush brush(colour);

    BoardState& s = board_.state;
    const QString tool = s.CurrentTool;
    const bool magnifier = isTool(tool, kMagnifier);

    bool onPage = false;
    if (commit) {
        // A pencil commit draws a single segment, so a copy taken here would let undo reach back
        // over that segment alone.
        if (!isTool(tool, kPencil)) {
            board_.UndoBitmap = board_.page();  // shares until the page is drawn on
            inputs_.enableUndo();
        }
        onPage = true;
    } else {
        board_.clearOverlay();
    }

    int zoom = width;
    // For the magnifier the pen width is the zoom. An entry of 25 is cut to 10 and the box is
    // corrected to match. It is a view and not ink, so it goes to the overlay even on a commit.
    if (magnifier) {
        if (zoom > 10) {
            inputs_.setPenWidthText(QStringLiteral("10"));
            zoom = 10;
        }
        board_.clearOverlay();
        onPage = false;
    }

    // Only noted while painting: clearing the corners inside `paint` would leave the overlay's
    // second run nothing to draw.
    bool polygonDrawn = false;
    // Must draw the same on every run and report all it draws to `touched`, because pixels outside
    // the reported area are not published or shown. It works on a copy of the pen, so one run's
    // changes do not reach the next.
    const auto paint = [&](QPainter& g, Touched& touched) {
        QPen pen = basePen;
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
        if (isTool(tool, kPencil)) drawSegment(g, {p1, p2}, touched);  // before smoothing: crisp pencil
        g.setRenderHint(QPainter::Antialiasing, true);

        if (tool == QLatin1String("zhixian")) {
            if (variant == 1 && !s.CtrlLineMode) {
                gfx::makeDotted(pen);
                g.setPen(pen);
            }
            drawSegment(g, {p1, p2}, touched);
            if (variant == 2)
                for (const Segment& mark : lineMarks(p1, p2)) drawSegment(g, mark, touched);
        } else if (tool == QLatin1String("jiantou")) {
            const bool twoShafts = variant == 1;
            if (twoShafts) {
                for (const Segment& shaft : doubleShafts(p1, p2)) drawSegment(g, shaft, touched);
            } else {
                drawSegment(g, {p1, p2}, touched);
            }
            for (const Segment& barb : arrowBarbs(p1, p2, twoShafts ? 30 : 20)) drawSegment(g, barb, touched);
        } else if (tool == QLatin1String("juxing") || tool == QLatin1String("tuoyuan") ||
                   tool == QLatin1String("shixinjuxing") || tool == QLatin1String("shixintuoyuan")) {
            // The tool's name is read in two parts: the start "shixin" means filled without an
            // outline, and the ending "juxing" means a rectangle, anything else here an ellipse.
            const QRectF box = boxRect(shapeBox(p1, p2, variant));
            const bool filled = tool.startsWith(QLatin1String("shixin"));
            if (filled) {
                g.setPen(Qt::NoPen);
                g.setBrush(brush);
            }
            if (tool.endsWith(QLatin1String("juxing")))
                g.drawRect(box);
            else
                g.drawEllipse(box);
            touched.add(box.toAlignedRect());
        } else if (isTool(tool, kText)) {
            const DrawingInputs::TextBox box = inputs_.textBox();
            // The face the box shows: its first family may be one this desktop lacks.
            const QFont font =
                gfx::makeFont(QFontInfo(box.font).family(), gfx::pagePoints(box.font), gfx::fontStyleOf(box.font));
            gfx::drawText(g, box.topLeft, box.text, font, colour);
            if (!box.text.isEmpty()) touched.add(gfx::textBounds(box.topLeft, box.text, font));
        } else if (isTool(tool, kPolygon)) {
            const QPolygon outline(s.PolygonPoints);
            if (!outline.isEmpty()) {
                g.drawPolygon(outline);
                touched.add(outline.boundingRect());
            }
            polygonDrawn = true;
        } else if (isTool(tool, kEraser)) {
            // Here p2.x() is the side of the square and p2.y() is unused: p1 (40, 60) with p2.x()
            // 30 spans (40, 60) to (70, 90).
            const QRect square = spanBetween(p1, p1 + QPoint(p2.x(), p2.x()));
            g.fillRect(square, QColor(0, 0, 0));
            touched.add(square);
        } else if (isTool(tool, kAreaScreenshot)) {
            // The frame is black and 2 wide whatever pen the user has chosen.
            pen.setWidth(2);
            pen.setColor(QColor(0, 0, 0));
            g.setPen(pen);
            const QRectF frame = boxRect({p1.x(), p1.y(), p2.x() - p1.x(), p2.y() - p1.y()});
            g.drawRect(frame);
            touched.add(frame.toAlignedRect());
        } else if (magnifier) {
            const int side = magnifiedSide(zoom);
            if (side > 0) {
                // Beyond the screen's edge the magnified area is black.
                QImage area(100, 100, QImage::Format_RGB32);
                area.fill(Qt::black);
                QPainter copy(&area);
                // Only the part over the screen is copied, shifted to its place in the area. With
                // p1 (-20, 10) the copy starts at (20, 0) and the left 20 columns stay black.
                const QRect visible = QRect(p1, QSize(100, 100)).intersected(board_.ScreenBitmap.rect());
                copy.drawImage(visible.topLeft() - p1, board_.ScreenBitmap, visible);
                copy.end();
                gfx::drawImage(g, area, QRectF(p1, QSizeF(side, side)), QRectF(0, 0, 100, 100));
                g.setPen(QPen(QColor(255, 255, 255, 128), 1));
                g.setBrush(Qt::NoBrush);
                g.drawRect(QRectF(p1, QSizeF(side, side)));
            }
            // One pixel more than the side, as the outline's right and bottom edges lie at p1 plus
            // `side`.
            touched.add(QRect(p1, QSize(side + 1, side + 1)));
        }
    };

    Touched touched(drawablePenWidth(width));
    if (onPage) {
        // The painter lives only in this block, so it has finished with the page before the area
        // is published.
        QPainter g(&board_.page());
        board_.limitToBoard(g);
        paint(g, touched);
    } else {
        // The overlay keeps pixels only where it shows something: learn the area from a
        // dry run on a single pixel, then draw for real over just that area.
        QImage probe(1, 1, QImage::Format_RGB32);
        {
            QPainter g(&probe);
            paint(g, touched);
        }
        board_.paintOverlay(touched.rect(), [&](QPainter& g) {
            // The area is already known from the dry run; this one only satisfies `paint` and is
            // dropped.
            Touched again(drawablePenWidth(width));
            paint(g, again);
        });
    }
    if (polygonDrawn) {
        // The corners are used up, so the next polygon starts from none.
        s.PolygonPoints.clear();
        s.PolygonCount = 0;
        board_.clearOverlay();
    }
    if (onPage) board_.publish(touched.rect());
}

}  // namespace kivo
