// The strip over a slide show: another program's full-screen window that has the keyboard,
// with two window managers that stack such a window differently.
#include <gtest/gtest.h>

#include "Whiteboard.h"

using namespace e2e;

namespace {

class StripOverASlideShow : public Whiteboard, public ::testing::WithParamInterface<const char*> {
protected:
    XSession::Options sessionOptions() const override {
        XSession::Options options;
        options.manager = GetParam();
        return options;
    }

    // A terminal made full screen and active, as a slide show is.
    WindowId startSlideShow() {
        const WindowId slides = startTerminal(300, 150);
        if (slides == 0) return 0;
        session_->setFullScreen(slides);
        EXPECT_TRUE(pollUntil([&] { return session_->frameGeometry(slides) == screen(); }, 5s))
            << "the terminal is not full screen: " << session_->frameGeometry(slides);
        return slides;
    }

    bool stripShows() {
        const Rect s = strip();
        return pollUntil(
            [&] {
                const Image shown = session_->screenshot(s);
                return shown.count(kRed) == shown.pixels.size();
            },
            3s);
    }
};

TEST_P(StripOverASlideShow, StaysOnTopAndATouchBringsTheBoardUp) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId slides = startSlideShow();
    ASSERT_NE(slides, 0u);
    EXPECT_TRUE(stripShows()) << "the slide show covers the strip";
    EXPECT_EQ(session_->activeWindow(), slides) << "the slide show keeps the keyboard";

    ASSERT_NO_FATAL_FAILURE(expand());
    const WindowId board = session_->findWindowsByClass(kBoardClass).at(0);
    EXPECT_TRUE(pollUntil([&] { return session_->activeWindow() == board; }, 3s))
        << "the board has no keyboard: " << session_->activeWindow() << " has it, focus " << session_->inputFocus()
        << ", board " << board << ", slides " << slides;
    ASSERT_TRUE(session_->xdotool({"key", "Escape"}).ok());
    ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s));
    EXPECT_TRUE(pollUntil([&] { return session_->activeWindow() == slides; }, 3s)) << "the slides get the keyboard back";
    session_->movePointer(800, 400);
    // The strip over the folded toolbar, which xfwm4 places 26 pixels in once it was out.
    EXPECT_TRUE(frameBecomes("^TToolbarStrip$", strip(), 3s));
    EXPECT_TRUE(stripShows()) << "the slide show, active again, covers the strip";

    // Once more after the slide show has been raised again by hand.
    ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(slides)}).ok());
    EXPECT_TRUE(stripShows());
    ASSERT_NO_FATAL_FAILURE(expand());
}

TEST_P(StripOverASlideShow, TheToolbarThatTheCountdownBringsOutShowsOverIt) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId slides = startSlideShow();
    ASSERT_NE(slides, 0u);
    session_->movePointer(800, 400);
    // F9 brings the toolbar out at once for a few seconds, as the countdown's last seconds do.
    ASSERT_TRUE(session_->xdotool({"key", "F9"}).ok());
    ASSERT_TRUE(frameBecomes(kToolbarClass, expanded(), 3s));
    EXPECT_TRUE(pollUntil(
        [&] {
            const Image bar = session_->screenshot(expanded());
            return bar.count(kTerminal) < bar.pixels.size() / 10;
        },
        3s))
        << "the slide show covers the toolbar";
    EXPECT_EQ(session_->activeWindow(), slides) << "the slide show keeps the keyboard";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, StripOverASlideShow, ::testing::Values("openbox", "xfwm4"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
