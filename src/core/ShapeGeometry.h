#pragma once
// Where the drawn shapes' lines go. Squares of differences are taken in integers, roots and
// quotients in floating point, and each coordinate is truncated toward zero as a whole.
#include <QPoint>
#include <QRect>
#include <vector>

namespace kivo {

struct Segment {
    QPoint from;
    QPoint to;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// The two barbs of an arrowhead at p2 for an arrow from p1; none when the points meet.
std::vector<Segment> arrowBarbs(QPoint p1, QPoint p2, int k);

// The barbs that stand every 30 px along a marked line from p1 towards p2.
std::vector<Segment> lineMarks(QPoint p1, QPoint p2);

// The box of a rectangle or ellipse: corner p1, signed width and height; the Ctrl form
// (variant 1) is a square of side x2 - x1.
struct SignedBox {
    int left, top, width, height;
    friend bool operator==(const SignedBox&, const SignedBox&) = default;
};
SignedBox shapeBox(QPoint p1, QPoint p2, int variant);

// The two shafts of the Ctrl arrow: 5 px above and below, ending 15 px short in x.
std::vector<Segment> doubleShafts(QPoint p1, QPoint p2);

// The rectangle between two corners, whichever way the drag went; the far edges are outside.
QRect spanBetween(QPoint a, QPoint b);

}  // namespace kivo
