// The board over a desktop with a panel: the whole screen, the toolbar above it, off the
// taskbar every time, and its keys after a click on the toolbar.
#include <algorithm>

#include "Whiteboard.h"

namespace e2e {

namespace {
constexpr Rgb kDock{0, 0, 255};
constexpr int kDockHeight = 40;
constexpr int kLineButton = 1;  // ToolButton2, 直线

bool holds(const std::vector<std::string>& states, const std::string& state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}
}  // namespace

class OverADock : public Whiteboard {
protected:
    ::testing::AssertionResult offTaskbar(const std::string& windowClass) {
        const auto ids = session_->findWindowsByClass(windowClass);
        if (ids.size() != 1) return ::testing::AssertionFailure() << windowClass << ": " << ids.size() << " windows";
        std::vector<std::string> states;
        if (pollUntil(
                [&] {
                    states = session_->windowStates(ids[0]);
                    return holds(states, "_NET_WM_STATE_SKIP_TASKBAR") && holds(states, "_NET_WM_STATE_SKIP_PAGER");
                },
                3s))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << windowClass << " states:";
        for (const auto& s : states) failure << " " << s;
        return failure;
    }

    // True when `upper` is stacked above `lower` by the window manager.
    bool above(WindowId upper, WindowId lower) {
        const auto order = session_->stackingOrder();
        const auto u = std::find(order.begin(), order.end(), upper);
        const auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }
};

TEST_F(OverADock, TheBoardCoversTheWholeScreenWithTheToolbarAboveAndStaysOffTheTaskbar) {
    const WindowId dock = session_->showTopDock(kDockHeight, kDock);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    constexpr Rgb kWindow{0, 200, 100};
    const WindowId window = session_->showColourWindow({300, 200, 200, 100}, kWindow);
    const Rect area = session_->windowArea(window).value();
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(area.x + 1, area.y + 1) == kWindow; }, 5s));
    ASSERT_NO_FATAL_FAILURE(expand());  // the board at (0, 0), full size: checked by expand()
    const WindowId board = session_->findWindowsByClass(kBoardClass).at(0);
    const WindowId toolbar = session_->findWindowsByClass(kToolbarClass).at(0);
    EXPECT_TRUE(pollUntil([&] { return above(board, dock) && above(toolbar, board); }, 3s))
        << "the board must cover the dock and the toolbar stay above the board";
    // The frozen desktop lines up with the screen: the window's corner pixels where they were.
    EXPECT_EQ(session_->pixel(area.x, area.y), kWindow);
    EXPECT_EQ(session_->pixel(area.x + area.width - 1, area.y + area.height - 1), kWindow);
    EXPECT_TRUE(offTaskbar(kBoardClass));
    EXPECT_TRUE(offTaskbar(kToolbarClass));

    // Back to the desktop and up again with F2: still off the taskbar, still stacked right.
    session_->movePointer(900, 600);
    ASSERT_TRUE(session_->xdotool({"key", "Escape"}).ok());
    ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s));
    ASSERT_TRUE(session_->xdotool({"key", "F2"}).ok());
    ASSERT_TRUE(frameBecomes(kBoardClass, screen(), 5s));
    EXPECT_TRUE(offTaskbar(kBoardClass));
    EXPECT_TRUE(offTaskbar(kToolbarClass));
    EXPECT_TRUE(pollUntil([&] { return above(toolbar, board); }, 3s));

    // After a region screenshot hid and showed the toolbar.
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kRegionShotButton));
    ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 3s));
    EXPECT_TRUE(offTaskbar(kBoardClass));
    EXPECT_TRUE(offTaskbar(kToolbarClass));
    EXPECT_TRUE(pollUntil([&] { return above(toolbar, board); }, 3s));
}

TEST_F(OverADock, EscapeWorksOnTheBoardAfterAToolbarClick) {
    session_->showTopDock(kDockHeight, kDock);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kLineButton));
    session_->movePointer(900, 600);
    ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 3s));
    ASSERT_TRUE(session_->xdotool({"key", "Escape"}).ok());
    EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s))
        << "the keyboard stayed with the toolbar";
}

}  // namespace e2e
