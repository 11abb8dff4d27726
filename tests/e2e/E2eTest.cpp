/*
 * Runs the real program on a display and judges it from outside, by window frames, screen pixels,
 * process ids and exit status. Each toolbar test starts the program, waits for the collapsed
 * strip, and then touches, clicks or types through the session that the fixture holds. Window
 * changes arrive asynchronously, so most checks poll up to a limit, and steps that later ones
 * depend on are fatal assertions. The display-less cases at the end bypass that fixture and start
 * the process directly with an edited environment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>

#include "Whiteboard.h"

using namespace e2e;

namespace {

// The two must differ: the repaint check tells the snapshot from the cover by colour alone.
constexpr Rgb kMarker{0, 128, 255};
constexpr Rgb kCover{255, 255, 0};

TEST_F(Whiteboard, StartsAsARedStripAtTheLeftEdge) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId toolbar = session_->findWindowsByClass(kToolbarClass).at(0);
    EXPECT_EQ(session_->windowArea(toolbar), strip()) << "frameless: the frame is the window itself";
    EXPECT_TRUE(session_->findWindowsByClass(kBoardClass).empty()) << "the board waits for a touch";

    // Red all over: the page label belongs to the tool window. Painting follows the mapping.
    Image shot;
    // The last screenshot outlives the polling, so a failure can report the rows that were really
    // seen.
    const bool painted = pollUntil(
        [&] {
            shot = session_->screenshot(strip());
            return shot.count(kRed) == shot.pixels.size();
        },
        5s);
    std::ostringstream rows;
    for (int y : {0, strip().height - 17, strip().height - 16, strip().height - 1})
        rows << " row " << y << ": " << shot.at(1, y);
    EXPECT_TRUE(painted) << "strip column 1 shows" << rows.str();
}

// The marker window is destroyed once the board is up, so its colour can then come only from the
// board's frozen picture.
TEST_F(Whiteboard, TouchingTheStripFreezesTheDesktopUnderTheBoardBelowTheToolbar) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId marker = session_->showColourWindow({500, 250, 200, 200}, kMarker);
    const Rect markerArea = session_->windowArea(marker).value();
    // The centre comes from the area read back, not the one requested. Placed as asked, it is 500
    // + 200 / 2 = 600 across and 250 + 200 / 2 = 350 down.
    const int cx = markerArea.x + markerArea.width / 2, cy = markerArea.y + markerArea.height / 2;
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(cx, cy) == kMarker; }, 5s));

    ASSERT_NO_FATAL_FAILURE(expand());
    session_->destroyWindow(marker);
    // Make the board repaint the marker's place: cover it, then uncover it.
    const WindowId cover = session_->showColourWindow({cx - 50, cy - 50, 100, 100}, kCover, true);
    // Without this wait the next poll could pass on the marker colour left from before the cover
    // appeared, proving no repaint.
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(cx, cy) == kCover; }, 5s)) << "the cover must be on top";
    session_->destroyWindow(cover);

    Rgb seen;
    EXPECT_TRUE(pollUntil([&] { return (seen = session_->pixel(cx, cy)) == kMarker; }, 3s))
        << "the board shows " << seen << " where the snapshot had the marker";
    // With the marker at 500,250 this reads 505,255, while the cover spans 550 to 649 and 300 to
    // 399.
    EXPECT_EQ(session_->pixel(markerArea.x + 5, markerArea.y + 5), kMarker) << "outside the covered part";

    // The desktop under the toolbar was plain: none of it may show through the toolbar.
    std::size_t desktopPixels = 0;
    EXPECT_TRUE(pollUntil([&] { return (desktopPixels = session_->screenshot(expanded()).count(kDesktop)) == 0; }, 3s))
        << desktopPixels << " desktop pixels inside the toolbar: is it below the board?";
}

TEST_F(Whiteboard, LeavingTheHoverAreaCollapsesTheToolbarAndTheBoardStays) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const Point away{600, 700};

    // Straight away: the timer's first tick, 500 ms after expanding, must see the pointer gone.
    ASSERT_NO_FATAL_FAILURE(expand());
    EXPECT_TRUE(collapsesWithin(away, 1000ms));
    EXPECT_TRUE(frameBecomes(kBoardClass, screen(), 0ms)) << "the board stays up";

    // Below the window but within the 150 rows that still count as the toolbar's: several ticks pass.
    ASSERT_NO_FATAL_FAILURE(expand());
    const Rect e = expanded();
    // Ten rows short of the limit: a toolbar ending at row 200 puts the pointer at 340, with the
    // hover area reaching to 350.
    session_->movePointer(50, e.y + e.height + 140);
    std::string seen;
    // The poll looks for a change, so success is its running out: the frame must hold for the full
    // 1200 ms.
    EXPECT_FALSE(pollUntil([&] { return onlyFrame(kToolbarClass, seen) != e; }, 1200ms))
        << "collapsed with the pointer in its hover area: " << seen;
    EXPECT_TRUE(collapsesWithin(away, 1000ms));
    EXPECT_TRUE(frameBecomes(kBoardClass, screen(), 0ms)) << "the board stays up";
}

TEST_F(Whiteboard, AfterARightClickSentTheBoardAwayTheNextTouchBringsItUp) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    // Repeated so that state left behind by one dismissal shows up in the next touch.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(expand());
        // Held as a hand holds it: the board has gone long before the button comes up.
        ASSERT_TRUE(
            session_->xdotool({"mousemove", "640", "500", "mousedown", "3", "sleep", "0.2", "mouseup", "3"}).ok());
        ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s))
            << "the right click did not send the board away";
        // The next round touches the strip, so the toolbar must have collapsed first.
        ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 3s));
    }
    // Covers the touch after the last dismissal, which the loop leaves untried.
    ASSERT_NO_FATAL_FAILURE(expand());
}

TEST_F(Whiteboard, ASecondStartOnlyShowsANoticeAndExitsWhenItIsClosed) {
    Child first;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip(&first, "first"));
    const Child second = start("second");

    std::vector<WindowId> notices;
    ASSERT_TRUE(
        pollUntil([&] { return !(notices = session_->findWindowsByName("^" + kNoticeTitle + "$")).empty(); }, 10s))
        << "no window titled " << kNoticeTitle;
    ASSERT_EQ(notices.size(), 1u);
    const WindowId notice = notices[0];
    EXPECT_EQ(trimmed(session_->xdotool({"getwindowname", std::to_string(notice)}).out), kNoticeTitle);
    // Ties the notice to the second process; the title alone would not tell whose window it is.
    EXPECT_EQ(session_->windowPid(notice), std::uint32_t(second.pid));
    EXPECT_TRUE(session_->processes().running(second)) << "the notice waits for the user";

    // Not even a hidden toolbar of its own.
    const auto allToolbars = session_->findWindowsByClass(kToolbarClass, false);
    for (WindowId id : allToolbars) EXPECT_EQ(session_->windowPid(id), std::uint32_t(first.pid)) << "window " << id;

    // The key press names no window and goes to whichever has the keyboard, so the notice must be
    // active first.
    EXPECT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(notice)}).ok());
    EXPECT_TRUE(session_->xdotool({"key", "Return"}).ok());
    const auto status = session_->processes().waitExit(second, 5s);
    ASSERT_TRUE(status) << "still running after Return on the notice";
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));

    EXPECT_TRUE(session_->processes().running(first));
    const auto toolbars = session_->findWindowsByClass(kToolbarClass);
    ASSERT_EQ(toolbars.size(), 1u);
    EXPECT_EQ(session_->windowPid(toolbars[0]), std::uint32_t(first.pid));
    EXPECT_EQ(session_->frameGeometry(toolbars[0]), strip());
}

// Nothing is drawn here, so the program ends without the question about unsaved ink.
TEST_F(Whiteboard, TheToolbarsCloseBoxEndsTheProgram) {
    Child program;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip(&program));
    ASSERT_NO_FATAL_FAILURE(expand());
    // The close box sits at the right end of the 18-pixel caption bar.
    const Rect toolbar = expanded();
    // Half of 18 is 9, the middle of the box: a toolbar at 0,0 and 200 wide is clicked at 191,9.
    const int x = toolbar.x + toolbar.width - 9, y = toolbar.y + 9;
    ASSERT_TRUE(session_->xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}).ok());
    const auto status = session_->processes().waitExit(program, 5s);
    ASSERT_TRUE(status) << "still running after the close box";
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
}

struct NoDisplayCase {
    const char* name;
    bool pointAtNothing;  // false: DISPLAY unset
};
// Keeps the discovered test names stable (the default prints the raw bytes).
void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

// Not built on the whiteboard fixture, as these cases need no display session.
class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {
protected:
    void TearDown() override {
        if (HasFailure()) std::cerr << "=== logs ===\n" << processes_.logs();
    }
    TempDirectory dir_;
    // Declared after the directory because it is constructed from its path; members are destroyed
    // in reverse, so the directory goes last.
    Processes processes_{dir_.path()};
};

TEST_P(NoDisplay, ExitsAtOnceWithAMessage) {
    Environment env = currentEnvironment();
    // The Qt and Wayland variables go too, or Qt could choose a platform that needs no X display.
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}) env.erase(name);
    if (GetParam().pointAtNothing) env["DISPLAY"] = unusedDisplay();

    const auto started = Clock::now();
    const Child child = processes_.start({"kivo", {KIVO_PROGRAM}, env, true});
    const auto status = processes_.waitExit(child, 10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    ASSERT_TRUE(status) << "still running without a display";
    EXPECT_TRUE(status->exited) << *status << ": a crash is not a message";
    EXPECT_NE(status->code, 0);
    // Tighter than the 10 s wait, so an exit after 4 s is reported as slow rather than as still
    // running.
    EXPECT_LT(took, 3s);

    std::string errors = readFile(child.errors);
    // Lower case lets the search match any capitalisation. The unsigned char parameter matters
    // because std::tolower is undefined for negative values other than EOF.
    std::transform(errors.begin(), errors.end(), errors.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(errors.find("display"), std::string::npos) << "stderr: " << errors;
}

// The case name ends the test's name, as in Cases/NoDisplay.ExitsAtOnceWithAMessage/DisplayUnset,
// so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay,
                         ::testing::Values(NoDisplayCase{"DisplayUnset", false},
                                           NoDisplayCase{"NothingListening", true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
