/*
 * Previews a shape while it is dragged and commits it on release, in both cases from the gesture's
 * start to its last point. The keys held become the stroke's variant, from which bounds() and
 * paint() derive the same geometry: segments for lines and arrows, a box for the rest. A change to
 * that geometry must reach both, or ink could fall outside the reported area.
 */
#include "tools/TwoPointTool.h"

#include "core/ShapeGeometry.h"
#include "graphics/Graphics.h"

namespace kivo {

namespace {

QRectF boxRect(const SignedBox& b) { return QRectF(b.left, b.top, b.width, b.height).normalized(); }

bool isBox(TwoPointShape shape) { return shape != TwoPointShape::Line && shape != TwoPointShape::Arrow; }
bool isFilled(TwoPointShape shape) {
    return shape == TwoPointShape::FilledRectangle || shape == TwoPointShape::FilledEllipse;
}

// The segments of a line or an arrow.
std::vector<Segment> segments(TwoPointShape shape, const Stroke& s) {
    std::vector<Segment> all;
    if (shape == TwoPointShape::Line) {
        all.push_back({s.p1, s.p2});
        // The marks come with the committed line only: drag() passes variant 0 or 1, never 2.
        if (s.variant == 2)
            for (const Segment& mark : lineMarks(s.p1, s.p2)) all.push_back(mark);
    } else {
        const bool twoShafts = s.variant == 1;
        if (twoShafts)
            all = doubleShafts(s.p1, s.p2);
        else
            all.push_back({s.p1, s.p2});
        for (const Segment& barb : arrowBarbs(s.p1, s.p2, twoShafts ? 30 : 20)) all.push_back(barb);
    }
    return all;
}

}  // namespace

void TwoPointTool::drag(const MouseState& m) {
    board_.draw(*this, board_.gestureStart(), board_.gestureLast(), false, m.ctrl ? 1 : 0);
}

void TwoPointTool::release(const MouseState& m) {
    // Ctrl wins over Alt: a line released with both held is variant 1.
    const int variant = m.ctrl ? 1 : (shape_ == TwoPointShape::Line && m.alt ? 2 : 0);
    board_.draw(*this, board_.gestureStart(), board_.gestureLast(), true, variant);
}

QRect TwoPointTool::bounds(const Stroke& s) const {
    InkBounds ink(s);
    if (isBox(shape_)) {
        const QRect box = boxRect(shapeBox(s.p1, s.p2, s.variant)).toAlignedRect();
        // paint() fills these without a pen, so the pen's width must not widen the area.
        if (isFilled(shape_)) return InkBounds(QPen(Qt::NoPen)).add(box).rect();
        return ink.addBox(box).rect();
    }
    for (const Segment& seg : segments(shape_, s)) ink.add(seg.from).add(seg.to);
    return ink.rect();
}

void TwoPointTool::paint(QPainter& g, const Stroke& s) const {
    QPen pen = s.pen;
    g.setRenderHint(QPainter::Antialiasing, true);
    if (!isBox(shape_)) {
        // A line that continues a pencil stroke was begun with Ctrl, so there variant 1 must not
        // make it dotted.
        if (shape_ == TwoPointShape::Line && s.variant == 1 && !board_.lineFromPencil()) gfx::makeDotted(pen);
        g.setPen(pen);
        for (const Segment& seg : segments(shape_, s)) g.drawLine(seg.from, seg.to);
        return;
    }
    const QRectF box = boxRect(shapeBox(s.p1, s.p2, s.variant));
    if (isFilled(shape_)) {
        g.setPen(Qt::NoPen);
        g.setBrush(QBrush(s.colour));
    } else {
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
    }
    if (shape_ == TwoPointShape::Rectangle || shape_ == TwoPointShape::FilledRectangle)
        g.drawRect(box);
    else
        g.drawEllipse(box);
}

}  // namespace kivo
