// The global keys, pressed while other programs have the keyboard or hold a key.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "Whiteboard.h"

using namespace e2e;

namespace {

TEST_F(Whiteboard, F2BringsTheBoardUpWhileAnotherWindowHasTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId other = session_->showColourWindow({400, 300, 300, 200}, {90, 90, 160});
    // --sync makes xdotool wait until the window is active; without it the focus check below could
    // run before the window manager has moved the keyboard.
    ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(other)}).ok());
    ASSERT_EQ(trimmed(session_->xdotool({"getwindowfocus"}).out), std::to_string(other));
    // A board already up would let the wait after F2 pass without the key having done anything.
    ASSERT_TRUE(session_->findWindowsByClass(kBoardClass).empty());

    ASSERT_TRUE(session_->xdotool({"key", "F2"}).ok());
    EXPECT_TRUE(frameBecomes(kBoardClass, screen(), 5s));
}

// What a desktop without global keys binds to its own shortcuts: the running copy is handed the
// key, and the command ends at once without a notice.
TEST_F(Whiteboard, TheBoardAndCountdownCommandsReachTheRunningCopy) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId other = session_->showColourWindow({400, 300, 300, 200}, {90, 90, 160});
    ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(other)}).ok());

    const auto board = session_->run({KIVO_PROGRAM, "--board"}, 5s);
    EXPECT_TRUE(board.ok()) << board.err;
    EXPECT_TRUE(frameBecomes(kBoardClass, screen(), 5s));
    EXPECT_TRUE(session_->findWindowsByName("^" + kNoticeTitle + "$").empty());
    ASSERT_TRUE(session_->xdotool({"key", "Escape"}).ok());
    ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 5s));

    // Taken before the command runs, so the caption must change on the window of the copy already
    // running.
    const WindowId toolbar = session_->findWindowsByClass(kToolbarClass).at(0);
    const auto countdown = session_->run({KIVO_PROGRAM, "--countdown"}, 5s);
    EXPECT_TRUE(countdown.ok()) << countdown.err;
    EXPECT_TRUE(pollUntil([&] { return session_->windowTitle(toolbar).value_or("") == "      60"; }, 3s));
}

struct CountdownCase {
    const char* name;
    bool f2HeldElsewhere;  // taken before the program starts
};
// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const CountdownCase& c, std::ostream* os) { *os << c.name; }

class Countdown : public Whiteboard, public ::testing::WithParamInterface<CountdownCase> {};

TEST_P(Countdown, F9ShowsAMinuteCountingDownInTheExpandedToolbar) {
    if (GetParam().f2HeldElsewhere) {
        // X lets one client at a time grab a key, so with F2 taken before the start the program
        // cannot have it; F9 must work all the same.
        ASSERT_TRUE(session_->grabKey(XK_F2));
    }
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId toolbar = session_->findWindowsByClass(kToolbarClass).at(0);

    ASSERT_TRUE(session_->xdotool({"key", "F9"}).ok());
    std::string title;
    auto captionIs = [&](const char* want) {
        // Keeps the last caption read in title, so that a failed wait can report it.
        return pollUntil([&] { return (title = session_->windowTitle(toolbar).value_or("(no window)")) == want; }, 3s);
    };
    ASSERT_TRUE(captionIs("      60")) << "the caption is \"" << title << "\"";
    // The clock starts when polling sees 60, a little after it appeared, so a one-second tick can
    // measure short, say 900 ms; the bounds below leave room for that and for a late sighting of
    // 59. The frame check in between runs within the same second.
    const auto sixty = Clock::now();
    EXPECT_TRUE(frameBecomes(kToolbarClass, expanded(), 1s));

    ASSERT_TRUE(captionIs("      59")) << "the caption is \"" << title << "\"";
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sixty);
    EXPECT_GE(tick, 800ms);
    EXPECT_LE(tick, 1600ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, Countdown,
                         ::testing::Values(CountdownCase{"AllKeysFree", false},
                                           CountdownCase{"F2HeldByAnotherProgram", true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
