// Closing the program with ink not saved in a board file, as a user does it: the toolbar's close
// box or the window manager's close (Alt+F4), the question "提示" answered from the keyboard
// (Return is 保存, Escape 取消, Tab then Space 不保存), and the save dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Whiteboard.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

inline constexpr int kOpenButton = 22;  // ToolButton27
inline const std::string kQuestionTitle = "提示";

bool reddish(Rgb c) { return c.r >= 200 && c.g <= 80 && c.b <= 80; }

class ClosingTheProgram : public Whiteboard {
protected:
    static constexpr int kRow = 300;

    // The pencil, red, is the fresh board's tool.
    void drawAStroke() {
        ASSERT_NO_FATAL_FAILURE(expand());
        std::vector<Point> path;
        for (int x = 300; x <= 900; x += 100) path.push_back({x, kRow});
        ASSERT_NO_FATAL_FAILURE(drag(path));
        ASSERT_TRUE(pollUntil([&] { return strokeShown(); }, 3s)) << "the page takes no ink";
    }
    bool strokeShown() {
        const Image row = session_->screenshot({300, kRow, 601, 1});
        int red = 0;
        for (int x = 0; x < row.area.width; x += 10) red += reddish(row.at(x, 0));
        return red >= 55;
    }

    void clickCloseBox() {
        ASSERT_NO_FATAL_FAILURE(expand());
        // The close box sits at the right end of the 18-pixel caption bar.
        const Rect bar = expanded();
        ASSERT_TRUE(
            session_->xdotool({"mousemove", std::to_string(bar.x + bar.width - 9), std::to_string(bar.y + 9), "click", "1"})
                .ok());
    }

    // Keeps a picture of the screen for a person to look at, when KIVO_E2E_SHOTS names a folder.
    void keepShot(const std::string& name) {
        const char* folder = std::getenv("KIVO_E2E_SHOTS");
        if (!folder) return;
        session_->run({"import", "-display", session_->display(), "-window", "root",
                       (fs::path(folder) / (name + ".png")).string()});
    }

    bool anyBoardFileIn(const fs::path& folder) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".wbf") return true;
        return false;
    }
};

}  // namespace

TEST_F(ClosingTheProgram, CancelKeepsTheProgramAndDontSaveEndsIt) {
    Child program;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip(&program));
    ASSERT_NO_FATAL_FAILURE(drawAStroke());

    ASSERT_NO_FATAL_FAILURE(clickCloseBox());
    const WindowId question = waitForWindow(kQuestionTitle);
    keepShot("close-question");
    ASSERT_NO_FATAL_FAILURE(answer(question, {"Escape"}));  // 取消
    ASSERT_TRUE(session_->processes().running(program)) << "取消 ended the program";
    EXPECT_TRUE(pollUntil([&] { return strokeShown(); }, 3s)) << "the ink is gone from the board";

    // The window manager's close of the toolbar asks the same.
    ASSERT_NO_FATAL_FAILURE(expand());
    const auto toolbars = session_->findWindowsByClass(kToolbarClass);
    ASSERT_EQ(toolbars.size(), 1u);
    ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(toolbars[0]), "key", "alt+F4"}).ok());
    ASSERT_NO_FATAL_FAILURE(answer(waitForWindow(kQuestionTitle), {"Tab", "space"}));  // 不保存
    const auto status = session_->processes().waitExit(program, 5s);
    if (!status) keepShot("close-still-running");
    ASSERT_TRUE(status) << "不保存 did not end the program";
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    EXPECT_FALSE(anyBoardFileIn(session_->directory())) << "不保存 saved a file";
}

TEST_F(ClosingTheProgram, SaveWritesTheBoardFileThenEnds) {
    Child program;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip(&program));
    ASSERT_NO_FATAL_FAILURE(drawAStroke());

    ASSERT_NO_FATAL_FAILURE(clickCloseBox());
    ASSERT_NO_FATAL_FAILURE(answer(waitForWindow(kQuestionTitle), {"Return"}));  // 保存, the default button
    const fs::path typed = session_->directory() / "closing";
    ASSERT_NO_FATAL_FAILURE(answer(waitForWindow("保存"), {"type:" + typed.string(), "Return"}));
    const auto status = session_->processes().waitExit(program, 10s);
    if (!status) keepShot("close-save-still-running");
    ASSERT_TRUE(status) << "still running after the save";
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    const fs::path file = typed.string() + ".wbf";
    ASSERT_TRUE(fs::exists(file)) << "no " << file;

    // A fresh program opens it with the ink.
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kOpenButton));
    ASSERT_NO_FATAL_FAILURE(answer(waitForWindow("打开"), {"type:" + file.string(), "Return"}));
    EXPECT_TRUE(pollUntil([&] { return strokeShown(); }, 5s)) << "the saved ink is not on the board";
}
