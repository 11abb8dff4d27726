/*
 * Checks where the toolbar sits for a given screen height and which cursor positions count as
 * hovering over it, with both rules run over tables of literal expected values.
 */
#include <gtest/gtest.h>

#include "core/ToolbarGeometry.h"

using namespace kivo;

// Rectangles are x, y, width, height. In the rows below the expanded toolbar starts 250 pixels
// above the centre and the strip 150 above it: for 768, 384 - 250 = 134 and 384 - 150 = 234.
struct GeometryCase {
    int screenHeight;
    int centre;
    QRect expanded;
    QRect strip;
};

class ToolbarGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(ToolbarGeometry, PlacesBothStatesAroundHalfTheScreenHeight) {
    const auto& c = GetParam();
    EXPECT_EQ(toolbarCentre(c.screenHeight), c.centre);
    EXPECT_EQ(expandedToolbarRect(c.screenHeight), c.expanded);
    EXPECT_EQ(collapsedToolbarRect(c.screenHeight), c.strip);
}

INSTANTIATE_TEST_SUITE_P(Screens, ToolbarGeometry,
                         ::testing::Values(GeometryCase{768, 384, {0, 134, 100, 395}, {0, 234, 3, 80}},
                                           GeometryCase{1080, 540, {0, 290, 100, 395}, {0, 390, 3, 80}},
                                           // A half goes to the even neighbour.
                                           GeometryCase{1025, 512, {0, 262, 100, 395}, {0, 362, 3, 80}},
                                           GeometryCase{1027, 514, {0, 264, 100, 395}, {0, 364, 3, 80}},
                                           GeometryCase{2160, 1080, {0, 830, 100, 395}, {0, 930, 3, 80}}));

struct HoverCase {
    QPoint cursor;
    bool inside;
};

class HoverArea : public ::testing::TestWithParam<HoverCase> {};

TEST_P(HoverArea, ReachesOneHundredFiftyPixelsBelowTheWindowWithRightAndBottomEdgesOutside) {
    // The right edge is x = 100, so 99 is in and 100 is out. The lower limit is 134 + 395 + 150 =
    // 679, so 678 is in and 679 is out.
    const QRect window(0, 134, 100, 395);  // the expanded toolbar on a 768-pixel screen
    EXPECT_EQ(insideHoverArea(window, GetParam().cursor), GetParam().inside)
        << GetParam().cursor.x() << "," << GetParam().cursor.y();
}

INSTANTIATE_TEST_SUITE_P(Edges, HoverArea,
                         ::testing::Values(HoverCase{{99, 678}, true}, HoverCase{{0, 134}, true},
                                           HoverCase{{100, 300}, false}, HoverCase{{50, 679}, false},
                                           HoverCase{{50, 133}, false}, HoverCase{{-1, 300}, false},
                                           HoverCase{{50, 600}, true}));
