/*
 * Checks the integer geometry behind arrows, line marks, double shafts and boxes. The functions
 * take two end points and return segments or a signed box without painting anything, so each test
 * compares the result with exact values. The order of the segments and the direction of rounding
 * count as part of the result.
 */
#include <gtest/gtest.h>

#include "core/ShapeGeometry.h"

using namespace kivo;

TEST(ShapeGeometry, ArrowBarbsLeanBackFromTheTipAndTruncateTowardZero) {
    struct Case {
        QPoint p1, p2;
        int k;
        std::vector<Segment> barbs;
    };
    // A barb ends k back from the tip and k / 2 to the side. For (10, 10) to (-7, 33) with k = 20
    // the first end is about (-3.15, 10.97), stored as (-3, 10).
    const Case cases[] = {
        {{0, 0}, {100, 0}, 20, {{{100, 0}, {80, 10}}, {{100, 0}, {80, -10}}}},
        {{0, 0}, {100, 0}, 30, {{{100, 0}, {70, 15}}, {{100, 0}, {70, -15}}}},
        // -3.15 truncates to -3, not down to -4.
        {{10, 10}, {-7, 33}, 20, {{{-7, 33}, {-3, 10}}, {{-7, 33}, {12, 22}}}},
        {{10, 10}, {-7, 33}, 30, {{{-7, 33}, {-1, 0}}, {{-7, 33}, {22, 17}}}},
        {{5, 5}, {5, 5}, 20, {}},  // no length, no barbs
    };
    for (const auto& c : cases) EXPECT_EQ(arrowBarbs(c.p1, c.p2, c.k), c.barbs) << c.p2.x() << " k=" << c.k;
}

TEST(ShapeGeometry, LineMarksStandEveryThirtyPixels) {
    struct Case {
        QPoint p1, p2;
        std::vector<Segment> marks;
    };
    // The last line is about 90.2 long, so marks start at 30, 60 and 90 along it.
    const Case cases[] = {
        {{5, 5}, {5, 5}, {}},                                          // length 0: none
        {{0, 0}, {10, 0}, {{{30, 0}, {0, 15}}}},                       // short: one, beyond the end
        {{0, 0}, {65, 0}, {{{30, 0}, {0, 15}}, {{60, 0}, {30, 15}}}},  // over 30: up to the end
        {{3, 4}, {-50, 77}, {{{-14, 28}, {-8, -5}}, {{-32, 52}, {-26, 18}}, {{-49, 76}, {-43, 42}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(lineMarks(c.p1, c.p2), c.marks) << c.p2.x() << "," << c.p2.y();
}

TEST(ShapeGeometry, CtrlArrowShaftsEndFifteenPixelsShortInXEvenPointingLeft) {
    // The 15 is subtracted from x whatever the direction: 50 - 15 = 35.
    const auto shafts = doubleShafts({200, 100}, {50, 100});
    EXPECT_EQ(shafts, (std::vector<Segment>{{{200, 95}, {35, 95}}, {{200, 105}, {35, 105}}}))
        << "pointing left, the shafts reach past the tip";
}

TEST(ShapeGeometry, BoxesKeepSignedSizesAndCtrlMakesASquareOfTheHorizontalExtent) {
    EXPECT_EQ(shapeBox({10, 20}, {50, 90}, 0), (SignedBox{10, 20, 40, 70}));
    EXPECT_EQ(shapeBox({10, 20}, {50, 90}, 2), (SignedBox{10, 20, 40, 70}));
    // The height follows the width of 40, not the dragged 70.
    EXPECT_EQ(shapeBox({10, 20}, {50, 90}, 1), (SignedBox{10, 20, 40, 40}));
    EXPECT_EQ(shapeBox({50, 90}, {10, 20}, 0), (SignedBox{50, 90, -40, -70}));
    EXPECT_EQ(shapeBox({10, 20}, {10, 90}, 1), (SignedBox{10, 20, 0, 0})) << "straight down with Ctrl: side 0";
}
