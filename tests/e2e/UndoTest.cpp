// Undo and redo from the keyboard, as a user draws and takes strokes back: the ink goes and
// comes back stroke by stroke, and the toolbar's undo button follows what is left to undo.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "Whiteboard.h"

using namespace e2e;

namespace {

inline constexpr int kUndoButton = 21;  // ToolButton22, by its place on the toolbar

bool reddish(Rgb c) { return c.r >= 200 && c.g <= 80 && c.b <= 80; }

struct Stroke {
    Point from, to;  // along one row
    Rect band() const { return {from.x, from.y - 8, to.x - from.x + 1, 17}; }
};

// Far apart, clear of the expanded toolbar and of each other's bands.
constexpr std::array<Stroke, 3> kStrokes{
    {{{300, 200}, {600, 200}}, {{700, 400}, {1000, 400}}, {{300, 620}, {600, 620}}}};
constexpr Point kAway{1200, 50};  // where the pointer rests while the screen is read

class UndoRedo : public Whiteboard {
protected:
    bool inked(const Stroke& s) {
        const Image row = session_->screenshot({s.from.x, s.from.y, s.to.x - s.from.x + 1, 1});
        for (int x = 0; x < row.area.width; x += 5)
            if (!reddish(row.at(x, 0))) return false;
        return true;
    }
    // The frozen desktop shows there again, pixel for pixel.
    bool bare(std::size_t i) { return session_->screenshot(kStrokes[i].band()).pixels == before_[i].pixels; }

    // Which strokes the board shows, after waiting for it to show exactly the first `shown`.
    ::testing::AssertionResult showsFirst(std::size_t shown) {
        auto exactly = [&] {
            for (std::size_t i = 0; i < kStrokes.size(); ++i)
                if (i < shown ? !inked(kStrokes[i]) : !bare(i)) return false;
            return true;
        };
        if (pollUntil(exactly, 3s)) return ::testing::AssertionSuccess();
        std::ostringstream s;
        for (std::size_t i = 0; i < kStrokes.size(); ++i)
            s << " stroke " << i + 1 << (inked(kStrokes[i]) ? " inked" : bare(i) ? " bare" : " neither");
        return ::testing::AssertionFailure() << "expected the first " << shown << " strokes only:" << s.str();
    }

    Rect undoButton() const {
        const Point c = toolButtonCentre(kUndoButton);
        return {c.x - 15, c.y - 15, 31, 30};
    }
    // The undo button once the toolbar has painted it: no desktop in it, two reads alike, and
    // unlike `unlike` when given.
    ::testing::AssertionResult readUndoButton(Image& look, const Image* unlike = nullptr) {
        Image last;
        auto settled = [&] {
            look = session_->screenshot(undoButton());
            const bool same = look.pixels == last.pixels;
            last = look;
            return same && look.count(kDesktop) == 0 && !(unlike && look.pixels == unlike->pixels);
        };
        if (pollUntil(settled, 3s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the undo button does not settle" << (unlike ? " into a new look" : "");
    }
    // Waits until the undo button looks like `want`, then lets the toolbar fold away again.
    void undoButtonBecomes(const Image& want, const char* what) {
        ASSERT_NO_FATAL_FAILURE(expand());
        EXPECT_TRUE(pollUntil([&] { return session_->screenshot(undoButton()).pixels == want.pixels; }, 3s))
            << "the undo button does not look " << what;
        ASSERT_TRUE(collapsesWithin(kAway, 3s));
    }

    void key(const char* keys) {
        const auto r = session_->xdotool({"key", keys});
        ASSERT_TRUE(r.ok()) << r.err;
    }

    std::array<Image, 3> before_;
};

TEST_F(UndoRedo, CtrlZTakesBackStrokesOneByOneAndCtrlYBringsThemBack) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    // The toolbar out, the pointer on the strip and off every button: nothing to undo yet.
    ASSERT_NO_FATAL_FAILURE(expand());
    Image disabled, enabled;
    ASSERT_TRUE(readUndoButton(disabled));
    ASSERT_TRUE(collapsesWithin(kAway, 3s));
    for (std::size_t i = 0; i < kStrokes.size(); ++i) before_[i] = session_->screenshot(kStrokes[i].band());

    // Pencil strokes, the fresh board's tool; each click on the board gives it the keyboard too.
    for (std::size_t i = 0; i < kStrokes.size(); ++i) {
        SCOPED_TRACE("stroke " + std::to_string(i + 1));
        const Stroke& s = kStrokes[i];
        ASSERT_NO_FATAL_FAILURE(drag({s.from, {(s.from.x + s.to.x) / 2, s.from.y}, s.to}));
        session_->movePointer(kAway.x, kAway.y);
        ASSERT_TRUE(showsFirst(i + 1));
        if (i == 0) {
            ASSERT_NO_FATAL_FAILURE(expand());
            ASSERT_TRUE(readUndoButton(enabled, &disabled)) << "greyed after a stroke?";
            ASSERT_TRUE(collapsesWithin(kAway, 3s));
        }
    }
    ASSERT_NO_FATAL_FAILURE(undoButtonBecomes(enabled, "enabled after three strokes"));

    // The keys go through the server to whichever window has the keyboard: it must be the board.
    const WindowId board = session_->findWindowsByClass(kBoardClass).at(0);
    ASSERT_TRUE(pollUntil([&] { return session_->inputFocus() == board; }, 3s))
        << "the keyboard is with window " << session_->inputFocus() << ", not the board " << board;

    struct Step {
        const char* keys;
        std::size_t shown;  // the first strokes on the board afterwards; undo is enabled while any are
    };
    for (const Step& step :
         {Step{"ctrl+z", 2}, Step{"ctrl+z", 1}, Step{"ctrl+z", 0}, Step{"ctrl+y", 1}, Step{"ctrl+y", 2}}) {
        SCOPED_TRACE(std::string(step.keys) + " to leave " + std::to_string(step.shown) + " strokes");
        ASSERT_NO_FATAL_FAILURE(key(step.keys));
        ASSERT_TRUE(showsFirst(step.shown));
        ASSERT_NO_FATAL_FAILURE(step.shown ? undoButtonBecomes(enabled, "enabled")
                                           : undoButtonBecomes(disabled, "disabled"));
    }
}

TEST_F(UndoRedo, CtrlZWhileTypingInTheTextBoxLeavesTheInk) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(expand());
    ASSERT_TRUE(collapsesWithin(kAway, 3s));
    const Stroke& first = kStrokes[0];
    ASSERT_NO_FATAL_FAILURE(drag({first.from, first.to}));
    session_->movePointer(kAway.x, kAway.y);
    ASSERT_TRUE(pollUntil([&] { return inked(first); }, 3s));

    // The text tool, its box placed by a click, two letters typed and taken back.
    ASSERT_NO_FATAL_FAILURE(key("F8"));
    ASSERT_TRUE(session_->xdotool({"mousemove", "800", "900", "click", "1"}).ok());
    ASSERT_TRUE(session_->xdotool({"type", "ab"}).ok());
    ASSERT_NO_FATAL_FAILURE(key("ctrl+z"));
    // A later stroke on screen means the keys before it have been handled.
    ASSERT_NO_FATAL_FAILURE(key("F5"));
    const Stroke& second = kStrokes[1];
    ASSERT_NO_FATAL_FAILURE(drag({second.from, second.to}));
    session_->movePointer(kAway.x, kAway.y);
    ASSERT_TRUE(pollUntil([&] { return inked(second); }, 3s));
    EXPECT_TRUE(inked(first)) << "Ctrl+Z in the text box took a stroke off the page";
}

}  // namespace
