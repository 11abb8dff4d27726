#pragma once
// What every tool of the board is: how it takes the mouse, what it draws and where. A tool
// sees the board only as its ToolContext.
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QtMath>
#include <algorithm>

#include "core/WidthBox.h"
#include "graphics/Graphics.h"
#include "tools/ToolContext.h"

namespace kivo {

// The buttons and keys held at one mouse event; which button caused it is not looked at.
struct MouseState {
    QPoint pos;
    bool left = false;
    bool right = false;
    bool ctrl = false;
    bool alt = false;
};

// Ink chosen as pure white is drawn in this near-white, which is not see-through.
inline constexpr QRgb kVisibleWhite = 0xFFFFFAFAu;

// One drawing between two points, with the pen as the toolbar has it.
struct Stroke {
    QPoint p1, p2;
    int variant = 0;  // 0 plain, 1 the Ctrl form, 2 the Alt form of the line
    int width = 0;    // as the width box holds it
    QColor colour;
    QPen pen;  // round, of the drawable width
};

// The stroke as the toolbar's pen draws it between two points.
inline Stroke penStroke(QPoint p1, QPoint p2, int variant, int width, const QColor& colour) {
    Stroke s;
    s.p1 = p1;
    s.p2 = p2;
    s.variant = variant;
    s.width = width;
    s.colour = colour;
    s.pen = gfx::roundPen(colour, drawablePenWidth(width));
    return s;
}

// The area a drawing touches: its points and boxes, grown by as far as the pen that draws
// them reaches, and two pixels for smoothing.
class InkBounds {
public:
    explicit InkBounds(const QPen& pen) {
        const gfx::PenReach reach = gfx::penReach(pen);
        ends_ = margin(reach.ends);
        corners_ = margin(reach.corners);
    }
    explicit InkBounds(const Stroke& s) : InkBounds(s.pen) {}
    // Ends of lines, and what is filled rather than stroked.
    InkBounds& add(QPoint p) { return add(QRect(p, QSize(1, 1))); }
    InkBounds& add(const QRect& r) { return grow(r, ends_); }
    // An outline with corners of any angle, a polygon's: a miter may reach far past its box.
    InkBounds& addOutline(const QRect& r) { return grow(r, corners_); }
    // The outline of a rectangle or an ellipse around a box. Its corners (the ellipse's are
    // where its pieces of curve meet) stay within the pen's half width, unless a side of the
    // box is zero: then the outline turns back on itself, into miters.
    InkBounds& addBox(const QRect& r) {
        const QRect box = r.normalized();
        return grow(box, box.width() == 0 || box.height() == 0 ? corners_ : ends_);
    }
    QRect rect() const { return rect_; }

private:
    // The width is bounded (drawablePenWidth) and so is a sane miter limit; an absurd one must
    // still not overflow a rectangle.
    static int margin(qreal reach) { return qCeil(std::min<qreal>(reach, 4.0 * kLargestUsefulSide)) + 2; }
    InkBounds& grow(const QRect& r, int m) {
        rect_ = rect_.united(r.normalized().adjusted(-m, -m, m, m));
        return *this;
    }

    int ends_ = 0;
    int corners_ = 0;
    QRect rect_;
};

class Tool {
public:
    explicit Tool(ToolContext& board) : board_(board) {}
    virtual ~Tool() = default;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // A right press usually sends the board away; true when the tool took it for itself.
    virtual bool rightPress() { return false; }
    // Whether a press with these buttons starts this tool's gesture (else the gesture under
    // way, if any, goes on).
    virtual bool startsGesture(const MouseState&) const { return true; }
    // A press on the board; moves with the left button held; the release that ends it.
    virtual void press(const MouseState&) {}
    virtual void drag(const MouseState&) {}
    virtual void release(const MouseState&) {}
    // The gesture ends without its release doing anything.
    virtual void cancel() {}
    // Every move over the board while the tool is chosen, buttons held or not. False stops the
    // move's handling (the user has been told what is wrong).
    virtual bool hover(const MouseState&) { return true; }

    // Adjusts the stroke before drawing; false draws nothing.
    virtual bool prepare(Stroke&) { return true; }
    // Whether a committed drawing goes onto the page (else it stays a preview).
    virtual bool drawsOnPage() const { return true; }
    // Whether it lays translucent ink on the page (see tintedPixel).
    virtual bool translucentInk() const { return false; }
    // Where paint() puts ink, and the painting itself.
    virtual QRect bounds(const Stroke& s) const = 0;
    virtual void paint(QPainter& g, const Stroke& s) const = 0;
    // After the drawing went onto the page.
    virtual void committed() {}
    // The board's idle timer this tool started has run out.
    virtual void idle() {}

protected:
    ToolContext& board_;
};

}  // namespace kivo
