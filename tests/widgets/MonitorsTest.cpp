// Two monitors side by side: 1920 x 1080 and, right of it, 1280 x 720 (screen-two-monitors.json).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/ToolbarGeometry.h"
#include "support/AppFixture.h"
#include "support/Touch.h"
#include "toolbar/MonitorStrip.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr std::uint32_t kLaptopPixel = 0xFF102030u;
constexpr std::uint32_t kProjectorPixel = 0xFF405060u;

// Hovers over the strip: a move with no button held, at a point inside its 3 px width, is enough
// to trigger it.
void touch(QWidget* strip) {
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 10), strip->mapToGlobal(QPointF(1, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
}

class Monitors : public AppFixture {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, and Google Test then leaves out the test body, so
        // no test runs with fewer or more than two screens.
        if (QGuiApplication::screens().size() != 2) GTEST_SKIP() << "needs the two-monitor screen layout";
        AppFixture::SetUp();
        laptop = QGuiApplication::screens()[0];
        projector = QGuiApplication::screens()[1];
        ASSERT_EQ(projector->geometry(), QRect(1920, 0, 1280, 720));
        // The desktop reaches over both; each monitor shows its own colour.
        platform.desktop = {3200, 1080};
        // One row after another, each 3200 pixels wide. Row y of the projector starts at y * 3200
        // + 1920 and fills the remaining 1280 pixels; below row 719 the area keeps the laptop's
        // colour.
        platform.desktopPixels.assign(std::size_t(3200) * 1080, kLaptopPixel);
        for (int y = 0; y < 720; ++y)
            std::fill_n(platform.desktopPixels.begin() + std::ptrdiff_t(y) * 3200 + 1920, 1280, kProjectorPixel);
    }

    // The toolbar serves its own monitor, so two monitors leave one strip for the other. Any other
    // number gives null, which callers rule out first. The strip is looked up anew each time, as
    // it may stand for another monitor after a move.
    MonitorStrip* onlyStrip() const {
        const auto& strips = toolbar->strips();
        return strips.size() == 1 ? strips.front().get() : nullptr;
    }

    // Where the board, the toolbar and the other monitor's strip are, and what the board froze.
    void expectBoardOn(QScreen* screen, QScreen* other, std::uint32_t pixel) {
        const QRect area = screen->geometry();
        EXPECT_TRUE(board->isVisible());
        EXPECT_EQ(board->geometry(), area);
        EXPECT_EQ(board->model().size(), area.size());
        EXPECT_EQ(board->model().background().size(), area.size());
        // The far corner would show a wrong colour if the snapshot had been taken from the other
        // monitor.
        EXPECT_EQ(board->model().background().pixel(area.width() - 1, area.height() - 1), pixel);
        // For the projector this reads "grabDesktop:1920,0,1280,720", in desktop coordinates.
        const std::string grab = "grabDesktop:" + std::to_string(area.x()) + "," + std::to_string(area.y()) + "," +
                                 std::to_string(area.width()) + "," + std::to_string(area.height());
        EXPECT_NE(std::find(platform.calls.begin(), platform.calls.end(), grab), platform.calls.end())
            << "a snapshot of that monitor alone";
        EXPECT_EQ(toolbar->homeScreen(), screen);
        // A failed assertion in a helper returns from the helper only; it protects the lines below
        // it, not the calling test.
        ASSERT_NE(onlyStrip(), nullptr);
        EXPECT_EQ(onlyStrip()->monitor(), other);
        EXPECT_EQ(onlyStrip()->geometry(), collapsedToolbarRect(other->geometry()));
        EXPECT_TRUE(onlyStrip()->isVisible());
    }

    QScreen* laptop = nullptr;
    QScreen* projector = nullptr;
};

TEST_F(Monitors, AStripStandsAtTheMiddleOfTheLeftEdgeOfEachMonitor) {
    // Both tops equal (height - 300) / 2: (1080 - 300) / 2 = 390 here and (720 - 300) / 2 = 210 on
    // the projector, whose left edge is at 1920.
    EXPECT_EQ(toolbar->geometry(), QRect(0, 390, 3, 80));
    ASSERT_NE(onlyStrip(), nullptr);
    EXPECT_EQ(onlyStrip()->geometry(), QRect(1920, 210, 3, 80));
    EXPECT_TRUE(onlyStrip()->isVisible());
    EXPECT_FALSE(board->isVisible());
}

TEST_F(Monitors, AFingerOnAnotherMonitorsStripBringsTheBoardAndTheToolbarThere) {
    tapWithFinger(onlyStrip(), QPoint(1, 40));
    expectBoardOn(projector, laptop, kProjectorPixel);
    EXPECT_TRUE(toolbar->isExpanded());
    EXPECT_EQ(toolbar->geometry(), expandedToolbarRect(projector->geometry()));
}

TEST_F(Monitors, TouchingAStripBringsTheBoardAndTheToolbarToItsMonitor) {
    touch(onlyStrip());
    expectBoardOn(projector, laptop, kProjectorPixel);
    EXPECT_TRUE(toolbar->isExpanded());
    EXPECT_EQ(toolbar->geometry(), QRect(1920, 110, 100, 395));

    // The laptop's strip now: the board moves back, its ink with it.
    QPainter(&board->model().page()).fillRect(QRect(10, 10, 5, 5), Qt::blue);
    board->model().publish(QRect(10, 10, 5, 5));
    toolbar->SetToolbarExpanded(false);
    // The recorded calls are dropped so that the grab looked for next must come from this move and
    // not from an earlier one.
    platform.calls.clear();
    touch(onlyStrip());
    expectBoardOn(laptop, projector, kLaptopPixel);
    EXPECT_EQ(toolbar->geometry(), expandedToolbarRect(laptop->geometry()));
    EXPECT_EQ(board->model().page().pixel(12, 12), qRgb(0, 0, 255));

    // The toolbar's own strip, with the board up on its monitor, leaves the board as it is.
    toolbar->SetToolbarExpanded(false);
    platform.calls.clear();
    // No new grab means that the frozen background is kept; only the toolbar opens.
    toolbar->Shape1MouseMove();
    EXPECT_EQ(platform.count("grabDesktop"), 0);
    EXPECT_TRUE(toolbar->isExpanded());
}

TEST_F(Monitors, F2BringsTheBoardUpOnTheMonitorUnderThePointer) {
    struct Case {
        ScreenPoint pointer;
        bool onProjector;
    };
    // The cases alternate between the monitors, so each F2 has to move the board. 1919 is the
    // laptop's last column and 3199 the projector's. (3000, 800) lies on neither: it is 81 px
    // below the projector's last row but 1081 px right of the laptop.
    for (const Case& c : {Case{{2500, 300}, true}, Case{{100, 900}, false}, Case{{3199, 0}, true},
                          Case{{1919, 1079}, false},
                          Case{{3000, 800}, true}}) {  // below the projector: the nearest monitor
        SCOPED_TRACE(std::to_string(c.pointer.x) + "," + std::to_string(c.pointer.y));
        platform.calls.clear();
        platform.cursor = c.pointer;
        board->WMHotKey(GlobalKey::F2);
        if (c.onProjector)
            expectBoardOn(projector, laptop, kProjectorPixel);
        else
            expectBoardOn(laptop, projector, kLaptopPixel);
        EXPECT_FALSE(toolbar->isExpanded());
        EXPECT_EQ(toolbar->geometry(), collapsedToolbarRect(toolbar->homeScreen()->geometry()));
    }
}

TEST_F(Monitors, ScreenshotsAndTheSlideShowClickAreOfTheBoardsMonitor) {
    platform.cursor = {2500, 300};
    board->WMHotKey(GlobalKey::F2);
    ASSERT_EQ(board->monitor(), projector);
    toolbar->SetToolbarExpanded(true);
    toolbar->button(19)->click();  // full-screen screenshot
    const QImage shot = QGuiApplication::clipboard()->image();
    EXPECT_EQ(shot.size(), QSize(1280, 720));
    // Pixel (0, 0) has the projector's colour, so the picture starts at the monitor's corner and
    // not at the desktop's.
    EXPECT_EQ(shot.pixel(0, 0), kProjectorPixel);

    board->ShowBoard();
    platform.windowTitles = {"deck - powerpoint 幻灯片放映"};
    platform.calls.clear();
    toolbar->button(17)->click();  // back to the desktop
    // The click must be the last platform call. Its x of 3100 is a desktop coordinate, 100 px in
    // from the projector's right edge at 1920 + 1280 = 3200.
    EXPECT_EQ(platform.calls.back(), "clickAt:3100,200,100");
}

}  // namespace
