// The toolbar's dialogs and message boxes over a desktop with a panel and another program
// that had the keyboard before the board came up: once a box closes, the board has the
// keyboard again and stays over the panel.
#include <algorithm>
#include <fstream>
#include <functional>

#include "Whiteboard.h"

namespace e2e {

namespace {
constexpr Rgb kDock{0, 0, 255};
constexpr Rgb kOtherProgram{90, 90, 160};
constexpr int kDockHeight = 40;

// Buttons by their place on the toolbar.
constexpr int kFontButton = 8;          // ToolButton9
constexpr int kAboutButton = 11;        // ToolButton12
constexpr int kBoardColourButton = 15;  // ToolButton16, with Ctrl: the colour dialog
constexpr int kOpenButton = 22;         // ToolButton27
constexpr int kSaveButton = 23;         // ToolButton21
}  // namespace

class DialogsOverTheBoard : public Whiteboard {
protected:
    void SetUp() override {
        Whiteboard::SetUp();
        dock_ = session_->showTopDock(kDockHeight, kDock);
    }

    // Starts the program; then another program takes the keyboard, as the one under the
    // board that had it last before the board came up.
    void startBesideAnotherProgram(Child* child = nullptr, const std::string& name = "kivo") {
        ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip(child, name));
        const WindowId other = session_->showColourWindow({400, 300, 300, 200}, kOtherProgram);
        ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(other)}).ok());
    }

    bool above(WindowId upper, WindowId lower) {
        const auto order = session_->stackingOrder();
        const auto u = std::find(order.begin(), order.end(), upper);
        const auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }

    // The board has the keyboard, is over the panel, and its Escape hands the desktop back.
    void expectTheBoardHasTheKeyboard(WindowId board) {
        WindowId active = 0;
        EXPECT_TRUE(pollUntil([&] { return (active = session_->activeWindow()) == board; }, 3s))
            << "the active window is " << active << ", not the board " << board;
        EXPECT_TRUE(pollUntil([&] { return above(board, dock_); }, 3s)) << "the panel rose over the board";
        ASSERT_TRUE(session_->xdotool({"key", "Escape"}).ok());
        EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s))
            << "Escape did not reach the board";
    }

    WindowId dock_ = 0;
};

struct DialogCase {
    const char* name;
    int button;
    bool withCtrl;
    const char* title;
    std::vector<std::string> keys;  // "type:<text>" types the text
    const char* thenTitle;          // a message that follows, closed with Return; or nullptr
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class AfterADialog : public DialogsOverTheBoard, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(AfterADialog, TheBoardTakesTheKeyboardBack) {
    const DialogCase& c = GetParam();
    // A file that is no board file, for the open dialog to fail on.
    const auto broken = session_->directory() / "broken.wbf";
    std::ofstream(broken) << "no board file";
    std::vector<std::string> keys;
    for (auto key : c.keys) {
        if (key == "type:BROKEN") key = "type:" + broken.string();
        keys.push_back(key);
    }

    ASSERT_NO_FATAL_FAILURE(startBesideAnotherProgram());
    ASSERT_NO_FATAL_FAILURE(clickToolButton(c.button, c.withCtrl));
    const WindowId board = session_->findWindowsByClass(kBoardClass).at(0);
    ASSERT_NO_FATAL_FAILURE(answer(waitForWindow(c.title), keys));
    if (c.thenTitle) {
        ASSERT_NO_FATAL_FAILURE(answer(waitForWindow(c.thenTitle), {"Return"}));
    }
    expectTheBoardHasTheKeyboard(board);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AfterADialog,
    ::testing::Values(DialogCase{"AboutBox", kAboutButton, false, "关于", {"Return"}, nullptr},
                      DialogCase{"FontDialogCancelled", kFontButton, false, "字体", {"Escape"}, nullptr},
                      DialogCase{"ColourDialogCancelled", kBoardColourButton, true, "颜色", {"Escape"}, nullptr},
                      DialogCase{"SaveDialogCancelled", kSaveButton, false, "保存", {"Escape"}, nullptr},
                      DialogCase{"OpenDialogCancelled", kOpenButton, false, "打开", {"Escape"}, nullptr},
                      DialogCase{"BoardFileError", kOpenButton, false, "打开", {"type:BROKEN", "Return"}, "提示"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DialogsOverTheBoard, ASecondStartsNoticeGivesTheKeyboardBackToTheRunningBoard) {
    Child first;
    ASSERT_NO_FATAL_FAILURE(startBesideAnotherProgram(&first, "first"));
    ASSERT_NO_FATAL_FAILURE(expand());
    const WindowId board = session_->findWindowsByClass(kBoardClass).at(0);
    const Child second = start("second");
    ASSERT_NO_FATAL_FAILURE(answer(waitForWindow(kNoticeTitle), {"Return"}));
    const auto status = session_->processes().waitExit(second, 5s);
    ASSERT_TRUE(status) << "the second copy still runs";
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    expectTheBoardHasTheKeyboard(board);
}

}  // namespace e2e

namespace e2e {

// With no window manager only the order of raising keeps the toolbar over the board: handing the
// keyboard back to the board after a dialog must not bury the toolbar under it.
TEST_F(Whiteboard, WithoutAWindowManagerTheToolbarStaysOverTheBoardAfterADialog) {
    session_ = std::make_unique<XSession>(XSession::Options{1280, 768, false});
    session_->setRootColour(kDesktop);
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kAboutButton));
    std::vector<WindowId> boxes;
    ASSERT_TRUE(pollUntil([&] { return (boxes = session_->findWindowsByName("^关于$")).size() == 1; }, 10s));
    ASSERT_TRUE(session_->xdotool({"windowfocus", "--sync", std::to_string(boxes[0])}).ok());
    ASSERT_TRUE(session_->xdotool({"key", "Return"}).ok());
    ASSERT_TRUE(pollUntil([&] { return !session_->viewable(boxes[0]); }, 5s)) << "the box stays open";
    const auto boards = session_->findWindowsByClass(kBoardClass);
    const auto toolbars = session_->findWindowsByClass(kToolbarClass);
    ASSERT_EQ(boards.size(), 1u) << "the board is up";
    ASSERT_EQ(toolbars.size(), 1u);
    ASSERT_TRUE(pollUntil([&] { return session_->inputFocus() == boards[0]; }, 3s)) << "the board has the keyboard";
    auto toolbarOnTop = [&] {
        const auto order = session_->serverStackingOrder();
        const auto t = std::find(order.begin(), order.end(), toolbars[0]);
        const auto b = std::find(order.begin(), order.end(), boards[0]);
        return t != order.end() && b != order.end() && t > b;
    };
    EXPECT_TRUE(pollUntil(toolbarOnTop, 3s)) << "the board was raised over its toolbar";
}

}  // namespace e2e
