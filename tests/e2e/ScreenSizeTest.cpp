#include <gtest/gtest.h>

#include "Whiteboard.h"

using namespace e2e;

namespace {

// Starts at 1920 x 1080, so that the screen can shrink under the running program.
class ChangingScreen : public Whiteboard {
protected:
    void SetUp() override {
        XSession::Options options;
        options.width = 1920;
        options.height = 1080;
        session_ = std::make_unique<XSession>(options);
        session_->setRootColour(kDesktop);
        centre_ = centreRow(session_->height());
    }

    // A resolution switch as a user makes it; empty when it worked, else what went wrong.
    std::string switchTo1280x720() {
        for (const std::vector<std::string>& step :
             {std::vector<std::string>{"xrandr", "--newmode", "1280x720", "74.48", "1280", "1336", "1472", "1664",
                                       "720", "721", "724", "746", "-hsync", "+vsync"},
              std::vector<std::string>{"xrandr", "--addmode", "screen", "1280x720"},
              std::vector<std::string>{"xrandr", "--output", "screen", "--mode", "1280x720"}}) {
            const CommandResult r = session_->run(step);
            if (!r.ok()) return step[1] + ": " + r.err;
        }
        return {};
    }
};

TEST_F(ChangingScreen, TheStripMovesAtOnceAndTheBoardComesUpAtTheNewSizeWithItsInk) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(expand());
    ASSERT_NO_FATAL_FAILURE(drag({{300, 200}, {340, 200}, {380, 200}}));  // the pencil, in red
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(340, 200) == kRed; }, 3s));
    // Back to the desktop with a right click on the board.
    ASSERT_TRUE(session_->xdotool({"mousemove", "900", "700", "click", "3"}).ok());
    ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 5s));

    if (const std::string failed = switchTo1280x720(); !failed.empty())
        GTEST_SKIP() << "this X server cannot switch to 1280 x 720 (" << failed << ")";
    centre_ = centreRow(720);
    EXPECT_TRUE(frameBecomes(kToolbarClass, Rect{0, 210, 3, 80}, 5s)) << "the strip at the new middle";

    ASSERT_TRUE(session_->xdotool({"key", "F2"}).ok());
    EXPECT_TRUE(frameBecomes(kBoardClass, Rect{0, 0, 1280, 720}, 5s));
    Rgb seen;
    EXPECT_TRUE(pollUntil([&] { return (seen = session_->pixel(340, 200)) == kRed; }, 3s))
        << "the ink stays where it was drawn; seen " << seen;
}

}  // namespace
