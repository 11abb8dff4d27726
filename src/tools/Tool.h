#pragma once
// What every tool of the board is: how it takes the mouse, what it draws and where.
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <algorithm>

namespace kivo {

class BoardController;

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

// The area a drawing touches: its points and boxes, grown by half the pen and a little more.
class InkBounds {
public:
    // The width is bounded (drawablePenWidth), so the margin cannot overflow a rectangle.
    explicit InkBounds(const Stroke& s) : margin_(std::max(0, (s.pen.width() + 1) / 2) + 2) {}
    InkBounds& add(QPoint p) { return add(QRect(p, QSize(1, 1))); }
    InkBounds& add(const QRect& r) {
        rect_ = rect_.united(r.normalized().adjusted(-margin_, -margin_, margin_, margin_));
        return *this;
    }
    QRect rect() const { return rect_; }

private:
    int margin_;
    QRect rect_;
};

class Tool {
public:
    explicit Tool(BoardController& board) : board_(board) {}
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
    // Where paint() puts ink, and the painting itself.
    virtual QRect bounds(const Stroke& s) const = 0;
    virtual void paint(QPainter& g, const Stroke& s) const = 0;
    // After the drawing went onto the page.
    virtual void committed() {}

protected:
    BoardController& board_;
};

}  // namespace kivo
