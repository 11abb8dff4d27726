// Pages and the board file as a user goes through them: two pages drawn, saved through the
// dialog, the program ended and started again, the file opened and leafed through.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "Whiteboard.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Buttons by their place on the toolbar.
inline constexpr int kOpenButton = 22;      // ToolButton27
inline constexpr int kSaveButton = 23;      // ToolButton21
inline constexpr int kNewPageButton = 24;   // ToolButton25
inline constexpr int kPreviousButton = 25;  // ToolButton26
inline constexpr int kNextButton = 26;      // ToolButton24

bool reddish(Rgb c) { return c.r >= 200 && c.g <= 80 && c.b <= 80; }

std::vector<Point> across(int y) {
    std::vector<Point> points;
    for (int x = 300; x <= 900; x += 100) points.push_back({x, y});
    return points;
}

class Pages : public Whiteboard {
protected:
    // Whether the board shows the stroke drawn across row y.
    bool strokeAt(int y) {
        const Image row = session_->screenshot({300, y, 601, 1});
        int red = 0;
        for (int x = 0; x < row.area.width; x += 10) red += reddish(row.at(x, 0));
        return red >= 55;
    }
    bool bareAt(int y) { return session_->screenshot({300, y - 3, 601, 7}).count(kDesktop) == 601u * 7u; }

    // Label_page, at the foot of the expanded toolbar.
    Image label() {
        const Rect bar = expanded();
        return session_->screenshot({bar.x, bar.y + bar.height - 16, bar.width, 16});
    }
    ::testing::AssertionResult labelBecomes(const Image& want) {
        if (pollUntil([&] { return label().pixels == want.pixels; }, 3s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the page label does not read as expected";
    }

    // Types `path` into the file dialog titled `title` and confirms.
    void answerFileDialog(const std::string& title, const std::string& path) {
        std::vector<WindowId> dialogs;
        ASSERT_TRUE(pollUntil([&] { return !(dialogs = session_->findWindowsByName("^" + title + "$")).empty(); }, 5s))
            << "no dialog " << title;
        session_->xdotool({"windowactivate", "--sync", std::to_string(dialogs[0])});
        ASSERT_TRUE(session_->xdotool({"type", "--delay", "20", path}).ok());
        ASSERT_TRUE(session_->xdotool({"key", "Return"}).ok());
        ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByName("^" + title + "$").empty(); }, 5s))
            << "the dialog " << title << " stays";
    }

    // Keeps a picture of the screen for a person to look at, when KIVO_E2E_SHOTS names a folder.
    void keepShot(const std::string& name) {
        const char* folder = std::getenv("KIVO_E2E_SHOTS");
        if (!folder) return;
        session_->run({"import", "-display", session_->display(), "-window", "root",
                       (fs::path(folder) / (name + ".png")).string()});
    }
};

}  // namespace

TEST_F(Pages, TwoPagesSurviveASaveAQuitAndAnOpen) {
    const int top = 300, bottom = session_->height() - 300;
    Child first;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip(&first));
    ASSERT_NO_FATAL_FAILURE(expand());
    ASSERT_NO_FATAL_FAILURE(drag(across(top)));  // the pencil, red, is the fresh board's tool
    ASSERT_TRUE(pollUntil([&] { return strokeAt(top); }, 3s)) << "page 1 takes no ink";

    ASSERT_NO_FATAL_FAILURE(clickToolButton(kNewPageButton));
    ASSERT_TRUE(pollUntil([&] { return bareAt(top); }, 3s)) << "the new page still shows page 1";
    ASSERT_NO_FATAL_FAILURE(drag(across(bottom)));
    ASSERT_TRUE(pollUntil([&] { return strokeAt(bottom); }, 3s)) << "page 2 takes no ink";
    ASSERT_NO_FATAL_FAILURE(expand());
    const Image twoOfTwo = label();

    // The label as it reads on page 1 of 2, to know it again after the restart.
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kPreviousButton));
    ASSERT_TRUE(pollUntil([&] { return label().pixels != twoOfTwo.pixels; }, 3s)) << "the label stays";
    const Image oneOfTwo = label();
    EXPECT_TRUE(strokeAt(top));
    EXPECT_TRUE(bareAt(bottom));
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kNextButton));
    ASSERT_TRUE(labelBecomes(twoOfTwo));
    keepShot("pages-1-page-two");

    const fs::path saved = session_->directory() / "lesson";  // typed without the extension
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kSaveButton));
    ASSERT_NO_FATAL_FAILURE(answerFileDialog("保存", saved.string()));
    const fs::path file = saved.string() + ".wbf";
    const bool written = pollUntil([&] { return fs::exists(file); }, 5s);
    if (!written) keepShot("pages-not-saved");
    ASSERT_TRUE(written) << "no " << file;

    // Quit with the toolbar's close box, and start again.
    ASSERT_NO_FATAL_FAILURE(expand());
    const Rect bar = expanded();
    ASSERT_TRUE(
        session_->xdotool({"mousemove", std::to_string(bar.x + bar.width - 9), std::to_string(bar.y + 9), "click", "1"})
            .ok());
    const bool ended = session_->processes().waitExit(first, 5s).has_value();
    if (!ended) keepShot("pages-still-running");
    ASSERT_TRUE(ended) << "still running after the close box";

    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(clickToolButton(kOpenButton));
    ASSERT_NO_FATAL_FAILURE(answerFileDialog("打开", file.string()));
    ASSERT_TRUE(pollUntil([&] { return strokeAt(top); }, 5s)) << "page 1's ink is not on the board";
    EXPECT_TRUE(bareAt(bottom));
    ASSERT_NO_FATAL_FAILURE(expand());
    EXPECT_TRUE(labelBecomes(oneOfTwo)) << "the label does not read 1/2";
    keepShot("pages-2-opened");

    ASSERT_NO_FATAL_FAILURE(clickToolButton(kNextButton));
    ASSERT_TRUE(pollUntil([&] { return strokeAt(bottom); }, 3s)) << "下一页 does not show page 2's ink";
    EXPECT_TRUE(bareAt(top));
    EXPECT_TRUE(labelBecomes(twoOfTwo));
    keepShot("pages-3-next");
}

// Ended without the question on the way out: a kill or a shutdown's SIGTERM, which writes the
// pages at once and exits 0, and a SIGKILL a moment after the last stroke. The next start
// offers the pages back; 恢复 brings both as they were, 不恢复 lets them go, and a normal quit
// leaves nothing to offer.
TEST_F(Pages, PagesComeBackAfterTheProgramWasKilled) {
    const int top = 300, bottom = session_->height() - 300;
    const fs::path index = session_->directory() / "home/.local/state/kivo-whiteboard/recovery/index";
    const Rect page{300, top - 20, 601, bottom - top + 40};
    const auto startAnswering = [&](const std::vector<std::string>& keys, Child* child) {
        *child = start();
        const WindowId question = waitForWindow("提示");
        keepShot("recovery-question");
        ASSERT_NO_FATAL_FAILURE(answer(question, keys));
        ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 10s));
    };
    const auto drawTwoPages = [&] {
        ASSERT_NO_FATAL_FAILURE(expand());
        ASSERT_NO_FATAL_FAILURE(drag(across(top)));
        ASSERT_TRUE(pollUntil([&] { return strokeAt(top); }, 3s)) << "page 1 takes no ink";
        ASSERT_NO_FATAL_FAILURE(clickToolButton(kNewPageButton));
        ASSERT_TRUE(pollUntil([&] { return bareAt(top); }, 3s));
        ASSERT_NO_FATAL_FAILURE(drag(across(bottom)));
        ASSERT_TRUE(pollUntil([&] { return strokeAt(bottom); }, 3s)) << "page 2 takes no ink";
    };

    struct Case {
        const char* name;
        int signal;
    };
    Child program;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip(&program));
    for (const Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGKILL", SIGKILL}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(drawTwoPages());
        const Image drawn = session_->screenshot(page);
        if (c.signal == SIGKILL) std::this_thread::sleep_for(2s);  // the moment a kill may cost
        ::kill(program.pid, c.signal);
        const auto status = session_->processes().waitExit(program, 5s);
        ASSERT_TRUE(status);
        if (c.signal == SIGTERM) {
            EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
        }
        ASSERT_TRUE(fs::exists(index)) << "nothing kept";

        ASSERT_NO_FATAL_FAILURE(startAnswering({"Return"}, &program));  // 恢复, the default
        ASSERT_NO_FATAL_FAILURE(expand());
        ASSERT_TRUE(pollUntil([&] { return session_->screenshot(page).pixels == drawn.pixels; }, 3s))
            << "page 2 is not back as it was";
        ASSERT_NO_FATAL_FAILURE(clickToolButton(kPreviousButton));
        ASSERT_TRUE(pollUntil([&] { return strokeAt(top) && bareAt(bottom); }, 3s)) << "page 1 is not back";
        ASSERT_NO_FATAL_FAILURE(clickToolButton(kNextButton));
        ASSERT_NO_FATAL_FAILURE(clickToolButton(kNewPageButton));  // a blank page for the next round
        ASSERT_TRUE(pollUntil([&] { return bareAt(top) && bareAt(bottom); }, 3s));
    }

    // 不恢复: the copy goes, and the board starts empty.
    ::kill(program.pid, SIGTERM);
    ASSERT_TRUE(session_->processes().waitExit(program, 5s));
    ASSERT_TRUE(fs::exists(index));
    ASSERT_NO_FATAL_FAILURE(startAnswering({"Escape"}, &program));
    EXPECT_TRUE(pollUntil([&] { return !fs::exists(index); }, 3s)) << "不恢复 left the copy";
    ASSERT_NO_FATAL_FAILURE(expand());
    EXPECT_TRUE(bareAt(top));
    EXPECT_TRUE(bareAt(bottom));

    // A normal quit, with 不保存: nothing is left to offer.
    ASSERT_NO_FATAL_FAILURE(drag(across(top)));
    ASSERT_TRUE(pollUntil([&] { return fs::exists(index); }, 5s)) << "the ink is not kept while it is unsaved";
    ASSERT_NO_FATAL_FAILURE(expand());
    const Rect bar = expanded();
    ASSERT_TRUE(
        session_->xdotool({"mousemove", std::to_string(bar.x + bar.width - 9), std::to_string(bar.y + 9), "click", "1"})
            .ok());
    ASSERT_NO_FATAL_FAILURE(answer(waitForWindow("提示"), {"Tab", "space"}));  // 不保存
    const auto status = session_->processes().waitExit(program, 5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
    EXPECT_FALSE(fs::exists(index));
}
