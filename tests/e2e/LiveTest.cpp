// The board over a live desktop: with a compositing manager the desktop moves behind the ink,
// and clicks and keys pass to the programs under the board; without one the board stays frozen.
#include <gtest/gtest.h>

#include <fstream>

#include "Whiteboard.h"

using namespace e2e;

namespace {

// The colours xterm gives the backgrounds of its escape codes 41 and 44.
constexpr Rgb kFlickerRed{205, 0, 0};
constexpr Rgb kFlickerBlue{0, 0, 238};

class LiveBoard : public Whiteboard {
protected:
    void startCompositor() {
        session_->launch("xcompmgr", {"xcompmgr"});
        ASSERT_TRUE(pollUntil([&] { return session_->selectionOwned("_NET_WM_CM_S0"); }, 5s))
            << "the compositing manager did not start";
    }

    // A terminal whose background turns red and blue by turns, every 100 ms.
    WindowId startFlicker(int x, int y) {
        session_->launch("flicker", {"xterm", "-geometry", "40x12+" + std::to_string(x) + "+" + std::to_string(y),
                                     "-title", "flicker", "-e", "sh", "-c",
                                     "while :; do printf '\\033[41m\\033[2J'; sleep 0.1; "
                                     "printf '\\033[44m\\033[2J'; sleep 0.1; done"});
        return waitForWindow("flicker");
    }

    // Whether the pixel shows each colour at some time within `timeout`, looked at 300 ms apart.
    bool showsBoth(Point at, Rgb first, Rgb second, std::chrono::milliseconds timeout) {
        bool sawFirst = false, sawSecond = false;
        return pollUntil(
            [&] {
                const Rgb c = session_->screenshot({at.x, at.y, 1, 1}).at(0, 0);
                sawFirst = sawFirst || c == first;
                sawSecond = sawSecond || c == second;
                return sawFirst && sawSecond;
            },
            timeout, 300ms);
    }

    bool inkShows(Point at) {
        return pollUntil([&] { return session_->screenshot({at.x, at.y, 1, 1}).at(0, 0) == kRed; }, 3s);
    }
};

TEST_F(LiveBoard, ShowsTheDesktopMovingUnderTheInkAndLetsClicksAndKeysThrough) {
    ASSERT_NO_FATAL_FAILURE(startCompositor());
    const WindowId flicker = startFlicker(300, 150);
    ASSERT_NE(flicker, 0u);
    const Rect f = session_->frameGeometry(flicker).value_or(Rect{});
    // A terminal that writes what is typed into it to a file.
    TempDirectory dir;
    const auto typed = dir.path() / "typed.txt";
    session_->launch("typing", {"xterm", "-geometry", "40x8+800+450", "-title", "typing", "-e", "sh", "-c",
                                "cat > '" + typed.string() + "'"});
    const WindowId typing = waitForWindow("typing");
    ASSERT_NE(typing, 0u);
    const Rect t = session_->frameGeometry(typing).value_or(Rect{});

    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(expand());
    const WindowId board = session_->findWindowsByClass(kBoardClass).at(0);
    ASSERT_TRUE(session_->xdotool({"key", "F10"}).ok());

    // Ink across the terminal, and the terminal going on under it.
    const int y = f.y + f.height / 2;
    ASSERT_NO_FATAL_FAILURE(drag({{f.x + 20, y}, {f.x + f.width / 2, y}, {f.x + f.width - 20, y}}));
    EXPECT_TRUE(inkShows({f.x + f.width / 2, y}));
    EXPECT_TRUE(showsBoth({f.x + f.width / 2, f.y + f.height - 30}, kFlickerRed, kFlickerBlue, 5s))
        << "the desktop does not move behind the live board";
    EXPECT_TRUE(inkShows({f.x + f.width / 2, y})) << "the ink went";

    // Clicks and keys pass to the terminal under the board; the ink stays on top, also over
    // the terminal the click brought forward.
    const int inkOverTerminal = t.y + 30;
    ASSERT_NO_FATAL_FAILURE(drag({{t.x + 10, inkOverTerminal}, {t.x + t.width - 10, inkOverTerminal}}));
    ASSERT_TRUE(session_->xdotool({"key", "F10"}).ok());
    EXPECT_TRUE(pollUntil(
        [&] {
            session_->xdotool({"mousemove", std::to_string(t.x + t.width / 2), std::to_string(t.y + t.height / 2),
                               "click", "1"});
            return session_->activeWindow() == typing;
        },
        5s, 300ms))
        << "the click did not reach the terminal under the board: " << session_->activeWindow() << " is active";
    ASSERT_TRUE(session_->xdotool({"type", "--delay", "20", "hello"}).ok());
    ASSERT_TRUE(session_->xdotool({"key", "Return"}).ok());
    EXPECT_TRUE(pollUntil([&] { return readFile(typed) == "hello\n"; }, 5s)) << "typed: " << readFile(typed);
    EXPECT_TRUE(inkShows({f.x + f.width / 2, y}));
    EXPECT_TRUE(inkShows({t.x + t.width / 2, inkOverTerminal})) << "the terminal came over the ink";
    EXPECT_TRUE(session_->viewable(board));

    // F10 from the terminal takes the board back, with the keyboard.
    ASSERT_TRUE(session_->xdotool({"key", "F10"}).ok());
    EXPECT_TRUE(pollUntil([&] { return session_->activeWindow() == board; }, 5s)) << "the board has no keyboard";
    ASSERT_NO_FATAL_FAILURE(drag({{t.x + 20, t.y + t.height / 2}, {t.x + t.width - 20, t.y + t.height / 2}}));
    EXPECT_TRUE(inkShows({t.x + t.width / 2, t.y + t.height / 2})) << "no ink over the terminal";
    EXPECT_EQ(readFile(typed), "hello\n") << "the drag went to the terminal";
}

// A window manager lifts a focused full-screen window above every band: the ink must stay
// over the slides that a click through the board brings forward.
TEST_F(LiveBoard, ClicksPassToASlideShowAndTheInkStaysOverIt) {
    ASSERT_NO_FATAL_FAILURE(startCompositor());
    const WindowId slides = startTerminal(300, 150);
    ASSERT_NE(slides, 0u);
    session_->setFullScreen(slides);
    ASSERT_TRUE(pollUntil([&] { return session_->frameGeometry(slides) == screen(); }, 5s));
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(expand());
    ASSERT_TRUE(session_->xdotool({"key", "F10"}).ok());
    ASSERT_NO_FATAL_FAILURE(drag({{400, 400}, {600, 400}, {800, 400}}));
    ASSERT_TRUE(inkShows({600, 400}));
    ASSERT_TRUE(session_->xdotool({"key", "F10"}).ok());
    ASSERT_TRUE(session_->xdotool({"mousemove", "700", "600", "click", "1"}).ok());
    EXPECT_TRUE(pollUntil([&] { return session_->activeWindow() == slides; }, 5s)) << "the slides have no keyboard";
    // Long enough for the window manager to have restacked what the click brought forward.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(inkShows({600, 400})) << "the slides came over the ink";
    const Image badge = session_->screenshot({screen().width - 60, 10, 40, 8});
    EXPECT_GT(badge.count(Rgb{200, 0, 0}), badge.pixels.size() / 2) << "no badge at the top-right corner";
}

TEST_F(LiveBoard, WithoutACompositingManagerSaysSoAndStaysFrozen) {
    ASSERT_FALSE(session_->selectionOwned("_NET_WM_CM_S0"));
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(expand());
    ASSERT_TRUE(session_->xdotool({"key", "F10"}).ok());
    const WindowId notice = waitForWindow(kNoticeTitle);
    ASSERT_NO_FATAL_FAILURE(answer(notice, {"Return"}));
    // The frozen desktop, not a black or grey screen.
    const Image shown = session_->screenshot({screen().width / 2, 100, 200, 200});
    EXPECT_EQ(shown.count(kDesktop), shown.pixels.size());
    EXPECT_TRUE(frameBecomes(kBoardClass, screen(), 3s));
}

}  // namespace
