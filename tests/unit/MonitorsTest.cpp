/*
 * Checks screen arithmetic on plain rectangles, so no real monitor is needed: which monitor a
 * point belongs to, how a scaled screen becomes native pixels, and where the toolbar sits
 * collapsed and expanded. The tests compare fixed inputs with worked-out results, including
 * screens at negative coordinates.
 */
#include <gtest/gtest.h>

#include "app/Monitors.h"
#include "core/ToolbarGeometry.h"

using namespace kivo;

namespace {

// A laptop, a 4K projector at twice the scale right of it, and a screen above the laptop.
const QList<QRect> kAreas = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 3840, 2160), QRect(0, -1024, 1280, 1024)};

TEST(MonitorGeometry, APointBelongsToTheMonitorHoldingItOrElseTheNearest) {
    struct Case {
        QPoint point;
        int monitor;
    };
    // A monitor ends one pixel before its neighbour begins: x 1919 is the laptop, 1920 the
    // projector. (1800, 1900) goes to the projector, 120 pixels to the right, not to the laptop,
    // over 800 above.
    for (const Case& c : {Case{{0, 0}, 0}, Case{{1919, 1079}, 0}, Case{{1920, 0}, 1}, Case{{5759, 2159}, 1},
                          Case{{10, -1}, 2}, Case{{1279, -1024}, 2},
                          // Off every monitor: below the laptop, right of the screen above it.
                          Case{{100, 1500}, 0}, Case{{1500, -600}, 2}, Case{{1800, 1900}, 1},
                          Case{{-50, 500}, 0}, Case{{9000, 100}, 1}}) {
        EXPECT_EQ(monitorAt(kAreas, c.point), c.monitor) << c.point.x() << "," << c.point.y();
    }
    EXPECT_EQ(monitorAt({}, QPoint(0, 0)), -1);
}

TEST(MonitorGeometry, ANativeRectKeepsTheOriginAndMultipliesTheSize) {
    EXPECT_EQ(nativeRect(QRect(0, 0, 1920, 1080), 1.0), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(nativeRect(QRect(1920, 0, 1920, 1080), 2.0), QRect(1920, 0, 3840, 2160));
    // 683 x 1.5 is 1024.5, which becomes 1025.
    EXPECT_EQ(nativeRect(QRect(0, -683, 1366, 683), 1.5), QRect(0, -683, 2049, 1025));
}

TEST(MonitorGeometry, EachMonitorHasTheStripAndTheToolbarAtTheMiddleOfItsLeftEdge) {
    struct Case {
        QRect screen;
        QRect strip;
        QRect toolbar;
    };
    // The strip's top is 150 above the screen's vertical middle and the toolbar's 250: 540 - 150 =
    // 390, 540 - 250 = 290.
    for (const Case& c : {Case{{0, 0, 1920, 1080}, {0, 390, 3, 80}, {0, 290, 100, 395}},
                          Case{{1920, 0, 1280, 720}, {1920, 210, 3, 80}, {1920, 110, 100, 395}},
                          Case{{-1280, 300, 1280, 1024}, {-1280, 662, 3, 80}, {-1280, 562, 100, 395}}}) {
        EXPECT_EQ(collapsedToolbarRect(c.screen), c.strip);
        EXPECT_EQ(expandedToolbarRect(c.screen), c.toolbar);
    }
}

}  // namespace
