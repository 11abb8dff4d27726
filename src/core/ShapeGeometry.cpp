/*
 * Computes strokes and boxes from two end points; slanted strokes add half a perpendicular to the
 * vector leading back to p1 and divide by its length to get a fixed size.
 */
#include "core/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

namespace kivo {

namespace {
int trunc(double v) { return int(std::trunc(v)); }

double length(std::int64_t dx, std::int64_t dy) { return std::sqrt(double(dx * dx + dy * dy)); }
}  // namespace

std::vector<Segment> arrowBarbs(QPoint p1, QPoint p2, int k) {
    const int a = p1.x() - p2.x(), b = p1.y() - p2.y();
    const double l = length(a, b);
    // Coinciding points have no direction and would divide by zero. From (0,0) to (100,0) with k =
    // 10 the barbs end at (90,5) and (90,-5).
    if (!(l > 0)) return {};
    const int x2 = p2.x(), y2 = p2.y();
    return {
        {p2, QPoint(trunc(x2 + (a + b / 2.0) * k / l), trunc(y2 + (b - a / 2.0) * k / l))},
        {p2, QPoint(trunc(x2 + (a - b / 2.0) * k / l), trunc(y2 + (b + a / 2.0) * k / l))},
    };
}

std::vector<Segment> lineMarks(QPoint p1, QPoint p2) {
    const int x1 = p1.x(), y1 = p1.y();
    const int dx = p2.x() - x1, dy = p2.y() - y1;
    const double l = length(dx, dy);
    // A 100 px line gives 2, hence marks at 30, 60 and 90. Below 30 px the value truncates to -0,
    // which passes the test, so one mark remains; zero length gives -1 and none.
    const double count = std::trunc(l / 30.0 - 1.0);
    if (!(count >= 0)) return {};
    std::vector<Segment> marks;
    for (int i = 1; i <= int(count) + 1; ++i) {
        const double f = 30.0 * i;
        const int g = trunc(x1 + dx * f / l), h = trunc(y1 + dy * f / l);
        // Measured again from the truncated foot, since that is where the barb starts.
        const double footDistance = length(g - x1, h - y1);
        if (!(footDistance > 0)) continue;
        const int bx = x1 - g, by = y1 - h;
        marks.push_back({QPoint(g, h), QPoint(trunc(g + (bx + by / 2.0) * 30.0 / footDistance),
                                              trunc(h + (by - bx / 2.0) * 30.0 / footDistance))});
    }
    return marks;
}

SignedBox shapeBox(QPoint p1, QPoint p2, int variant) {
    const int w = p2.x() - p1.x();
    return {p1.x(), p1.y(), w, variant == 1 ? w : p2.y() - p1.y()};
}

std::vector<Segment> doubleShafts(QPoint p1, QPoint p2) {
    return {
        {QPoint(p1.x(), p1.y() - 5), QPoint(p2.x() - 15, p2.y() - 5)},
        {QPoint(p1.x(), p1.y() + 5), QPoint(p2.x() - 15, p2.y() + 5)},
    };
}

QRect spanBetween(QPoint a, QPoint b) {
    // Corners (10,5) and (4,9) give origin (4,5) and size 6 x 4.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}

}  // namespace kivo
