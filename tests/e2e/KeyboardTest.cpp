// Who has the keyboard, as a presenter meets it: another program (a terminal standing in for
// the slides) had it before the board came up, a panel holds its strut, and keys and clicks
// come through the X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Whiteboard.h"

using namespace e2e;

namespace {

constexpr Rgb kDock{0, 0, 255};
constexpr int kDockHeight = 40;
constexpr Point kAway{1200, 60};  // where the pointer rests while the screen is read

bool reddish(Rgb c) { return c.r >= 200 && c.g <= 80 && c.b <= 80; }

class Keyboard : public Whiteboard {
protected:
    // The terminal starts last and is left in front, so it is the program that has the keyboard
    // when a test begins.
    void SetUp() override {
        Whiteboard::SetUp();
        session_->showTopDock(kDockHeight, kDock);
        ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
        terminal_ = startTerminal(300, 150);
        ASSERT_NE(terminal_, 0u);
    }

    // A failed assertion here returns from the helper alone: a test that calls it bare is marked
    // failed but goes on to its next step.
    void key(const std::string& keys) { ASSERT_TRUE(session_->xdotool({"key", keys}).ok()) << keys; }
    void clickAt(Point p) {
        ASSERT_TRUE(session_->xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}).ok());
    }

    // F2 from the terminal: the board comes up with the keyboard.
    void boardUp() {
        // board_ is read after the frame check, since at(0) throws while no board window exists,
        // and it holds the id of this showing of the board.
        key("F2");
        ASSERT_TRUE(frameBecomes(kBoardClass, screen(), 5s));
        board_ = session_->findWindowsByClass(kBoardClass).at(0);
        ASSERT_TRUE(pollUntil([&] { return session_->activeWindow() == board_; }, 3s)) << "the board has no keyboard";
    }

    // Draws seven points from x = 400 to 700 in steps of 50; the probe at x = 550 is the middle
    // one. The pointer leaves before the pixel is read, so that it does not cover the ink.
    void stroke(int y) {
        std::vector<Point> path;
        for (int x = 400; x <= 700; x += 50) path.push_back({x, y});
        ASSERT_NO_FATAL_FAILURE(drag(path));
        session_->movePointer(kAway.x, kAway.y);
        ASSERT_TRUE(pollUntil([&] { return reddish(session_->pixel(550, y)); }, 3s)) << "no ink at row " << y;
    }

    bool inkGoes(int y) {
        return pollUntil([&] { return !reddish(session_->pixel(550, y)); }, 3s);
    }

    // The order runs from bottom to top, so a later position means higher up. A window missing
    // from the list gives false, which lets callers poll while the window manager is still
    // catching up.
    bool above(WindowId upper, WindowId lower) {
        const auto order = session_->stackingOrder();
        const auto u = std::find(order.begin(), order.end(), upper);
        const auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }

    WindowId terminal_ = 0;
    WindowId board_ = 0;
};

// The committed text is the newest undo step and the stroke at 450 the one before it. Two Ctrl+Z
// therefore take both and leave the stroke at 350, and one Ctrl+Y brings 450 back.
TEST_F(Keyboard, UndoKeysReachTheBoardOnceTheTextToolIsDone) {
    ASSERT_NO_FATAL_FAILURE(boardUp());
    for (int y : {250, 350, 450}) ASSERT_NO_FATAL_FAILURE(stroke(y));
    key("F8");
    clickAt({420, 560});  // the text box
    ASSERT_TRUE(session_->xdotool({"type", "--delay", "30", "hi"}).ok());
    clickAt({900, 650});  // commits it
    key("F5");
    key("ctrl+z");
    key("ctrl+z");
    session_->movePointer(kAway.x, kAway.y);
    EXPECT_TRUE(inkGoes(450)) << "Ctrl+Z did not reach the board after the text tool";
    EXPECT_TRUE(reddish(session_->pixel(550, 350)));
    key("ctrl+y");
    EXPECT_TRUE(pollUntil([&] { return reddish(session_->pixel(550, 450)); }, 3s)) << "Ctrl+Y";
}

TEST_F(Keyboard, TheBoardsKeysWorkWithModifiersWhileTheTextBoxIsOpen) {
    ASSERT_NO_FATAL_FAILURE(boardUp());
    const Point desktop{1100, 600};
    // The pixel must show the desktop colour first, or finding it white later would not prove that
    // Ctrl+F4 arrived.
    ASSERT_EQ(session_->pixel(desktop.x, desktop.y), kDesktop);
    key("F8");
    clickAt({420, 560});  // the text box opens and has the keyboard
    session_->movePointer(kAway.x, kAway.y);
    key("ctrl+F4");  // the plain board colour
    EXPECT_TRUE(pollUntil([&] { return session_->pixel(desktop.x, desktop.y) == Rgb{255, 255, 255}; }, 3s))
        << "Ctrl+F4 did not reach the board: " << session_->pixel(desktop.x, desktop.y);
    key("ctrl+Escape");
    EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s))
        << "Ctrl+Esc did not leave the board";
}

struct LeaveCase {
    const char* name;
    // Takes the base fixture because LeavingTheBoard is declared further down; the cases cast back
    // to it.
    std::function<void(Keyboard&)> leave;
};
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class LeavingTheBoard : public Keyboard, public ::testing::WithParamInterface<LeaveCase> {
public:
    // Public wrappers, because the lambdas in the case list stand outside the class and cannot
    // call the protected helpers themselves.
    void leaveWithEscape() { key("Escape"); }
    void leaveWithTheDesktopButton() { clickToolButton(kDesktopButton); }
};

TEST_P(LeavingTheBoard, GivesTheKeyboardBackToTheProgramThatHadIt) {
    ASSERT_NO_FATAL_FAILURE(boardUp());
    ASSERT_NO_FATAL_FAILURE(stroke(300));
    GetParam().leave(*this);
    ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s));
    WindowId active = 0;
    // Keeps the last active window for the failure message.
    EXPECT_TRUE(pollUntil([&] { return (active = session_->activeWindow()) == terminal_; }, 3s))
        << "the keyboard is with " << active << ", not the terminal " << terminal_;
}

// GoogleTest takes only ASCII letters, digits and underscores in these names, so they come from
// the index and not from the case name. Any index but 0 gives DesktopButton, so a third case would
// need a name of its own, as duplicates are refused.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, LeavingTheBoard,
    ::testing::Values(LeaveCase{"Esc", [](Keyboard& k) { static_cast<LeavingTheBoard&>(k).leaveWithEscape(); }},
                      LeaveCase{"返回系统",
                                [](Keyboard& k) { static_cast<LeavingTheBoard&>(k).leaveWithTheDesktopButton(); }}),
    [](const auto& param) { return std::string(param.index == 0 ? "Escape" : "DesktopButton"); });

TEST_F(Keyboard, F2RaisesABoardThatAnotherWindowCameOver) {
    ASSERT_NO_FATAL_FAILURE(boardUp());
    ASSERT_NO_FATAL_FAILURE(stroke(300));
    ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(terminal_)}).ok());
    // Unless the terminal is really on top first, the check after F2 would pass with nothing
    // raised.
    ASSERT_TRUE(pollUntil([&] { return above(terminal_, board_); }, 3s)) << "the terminal did not come over";
    key("F2");
    // Both conditions are read in one poll, so they must hold together, and for the same window id
    // as before: F2 has to raise the existing board, not replace it.
    EXPECT_TRUE(pollUntil([&] { return above(board_, terminal_) && session_->activeWindow() == board_; }, 3s))
        << "the board stays under the terminal, the keyboard with " << session_->activeWindow();
    // Leaving with Escape shows that keys do arrive at the raised board.
    key("Escape");
    EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s));
}

}  // namespace
