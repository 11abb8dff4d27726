// The program on a desktop scaled twice (Xft.dpi 192 on 3840 x 2160) beside the same desktop at
// 1 (1920 x 1080): the windows are the 1x layout with every position and size doubled, the
// glyphs drawn at the screen's own pixels, and the ink keeps its sizes in screen pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "Whiteboard.h"

using namespace e2e;

namespace {

constexpr Rgb kCaption{0x2b, 0x57, 0x9a};
constexpr Rgb kTextBox{255, 255, 225};
constexpr int kTextButton = 7;       // ToolButton8
constexpr int kEllipseGlyph = 4;  // ToolButton5, curved and not pressed at start

bool reddish(Rgb c) { return c.r >= 200 && c.g <= 80 && c.b <= 80; }

// The bounding box (in screen coordinates) of the pixels of `shot` that pass `test`.
template <typename Test>
std::optional<Rect> boundsOf(const Image& shot, Test test) {
    int left = shot.area.width, top = shot.area.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.area.height; ++y)
        for (int x = 0; x < shot.area.width; ++x)
            if (test(shot.at(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    return Rect{shot.area.x + left, shot.area.y + top, right - left + 1, bottom - top + 1};
}

Rect doubled(Rect r) { return {2 * r.x, 2 * r.y, 2 * r.width, 2 * r.height}; }

// Within `slack` pixels on every edge.
::testing::AssertionResult near(const std::optional<Rect>& seen, Rect want, int slack) {
    if (!seen) return ::testing::AssertionFailure() << "nothing seen, expected " << want;
    const bool close = std::abs(seen->x - want.x) <= slack && std::abs(seen->y - want.y) <= slack &&
                       std::abs(seen->x + seen->width - want.x - want.width) <= slack &&
                       std::abs(seen->y + seen->height - want.y - want.height) <= slack;
    if (close) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "seen " << *seen << ", expected " << want << " within " << slack;
}

// 2 x 2 blocks (on even coordinates) whose four pixels are not all alike: none in a picture
// merely doubled from 1x pixels.
int blocksWithDetail(const Image& shot) {
    int n = 0;
    for (int y = 0; y + 1 < shot.area.height; y += 2)
        for (int x = 0; x + 1 < shot.area.width; x += 2) {
            const Rgb c = shot.at(x, y);
            n += !(shot.at(x + 1, y) == c && shot.at(x, y + 1) == c && shot.at(x + 1, y + 1) == c);
        }
    return n;
}

// Horizontally adjacent pixels that differ by more than `step` in one channel at least.
int sharpSteps(const Image& shot, int step) {
    int n = 0;
    for (int y = 0; y < shot.area.height; ++y)
        for (int x = 0; x + 1 < shot.area.width; ++x) {
            const Rgb a = shot.at(x, y), b = shot.at(x + 1, y);
            n += std::abs(a.r - b.r) > step || std::abs(a.g - b.g) > step || std::abs(a.b - b.b) > step;
        }
    return n;
}

// The toolbar's layout is given at 1x (the Whiteboard fixture's numbers, on a 1920 x 1080
// screen) and multiplied by the session's scale.
class Scaled : public Whiteboard {
protected:
    void SetUp() override {}

    void startAt(int scale) {
        session_.reset();
        scale_ = scale;
        XSession::Options options;
        options.width = 1920 * scale;
        options.height = 1080 * scale;
        session_ = std::make_unique<XSession>(options);
        session_->setRootColour(kDesktop);
        if (scale != 1) session_->mergeXResources("Xft.dpi: " + std::to_string(96 * scale));
        centre_ = centreRow(1080);
        start();
        ASSERT_TRUE(frameBecomes(kToolbarClass, scaled(strip()), 10s));
    }

    Rect scaled(Rect r) const { return {scale_ * r.x, scale_ * r.y, scale_ * r.width, scale_ * r.height}; }
    Point scaled(Point p) const { return {scale_ * p.x, scale_ * p.y}; }

    void expandScaled() {
        const Rect s = scaled(strip());
        session_->movePointer(s.x + 1, s.y + 20);
        session_->movePointer(s.x + 1, s.y + 21);
        ASSERT_TRUE(frameBecomes(kBoardClass, screen(), 5s));
        ASSERT_TRUE(frameBecomes(kToolbarClass, scaled(expanded()), 5s));
    }

    // The button's whole 31 x 30 square at 1x, scaled.
    Rect buttonArea(int index) const {
        const Point c = toolButtonCentre(index);
        return scaled(Rect{c.x - 15, c.y - 15, 31, 30});
    }

    void click(Point at) {
        const auto r = session_->xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
        ASSERT_TRUE(r.ok()) << r.err;
    }

    // What the text tool shows and commits, at the session's scale.
    struct TextSeen {
        std::optional<Rect> box;        // the text box
        std::optional<Rect> typed;      // the letters in the box
        std::optional<Rect> committed;  // the letters on the board once the box is gone
    };
    TextSeen typeText() {
        TextSeen seen;
        expandScaled();
        click(scaled(toolButtonCentre(kTextButton)));
        const Point at = scaled(Point{600, 400});
        const Rect around{at.x - 10 * scale_, at.y - 10 * scale_, 400 * scale_, 60 * scale_};
        click(at);
        const auto isBox = [](Rgb c) { return c == kTextBox; };
        pollUntil([&] { return (seen.box = boundsOf(session_->screenshot(around), isBox)).has_value(); }, 5s);
        if (!seen.box) return seen;
        const auto typed = session_->xdotool({"type", "--delay", "20", "Kivo 12"});
        EXPECT_TRUE(typed.ok()) << typed.err;
        pollUntil([&] { return (seen.typed = boundsOf(session_->screenshot(*seen.box), reddish)).has_value(); }, 3s);
        // Settled: the whole text shows.
        std::optional<Rect> again;
        pollUntil(
            [&] {
                again = std::exchange(seen.typed, boundsOf(session_->screenshot(*seen.box), reddish));
                return again == seen.typed;
            },
            3s, 100ms);
        // A press elsewhere on the board commits the text.
        click(scaled(Point{1200, 800}));
        pollUntil([&] { return !boundsOf(session_->screenshot(*seen.box), isBox); }, 3s);
        pollUntil([&] { return (seen.committed = boundsOf(session_->screenshot(around), reddish)).has_value(); }, 3s);
        return seen;
    }

    // Opens the capture window with a double click on the toolbar beside its buttons; the
    // bounds of its panel's controls and of its red frame.
    struct CaptureSeen {
        std::optional<Rect> panel, frame;
    };
    CaptureSeen openCapture() {
        CaptureSeen seen;
        expandScaled();
        const Point at = scaled(Point{expanded().x + 97, expanded().y + 140});
        const auto r = session_->xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "--repeat",
                                          "2", "--delay", "80", "1"});
        EXPECT_TRUE(r.ok()) << r.err;
        EXPECT_TRUE(frameBecomes("^TCatchScreenShowForm$", screen(), 5s));
        const Rgb face{240, 240, 240};
        const Rect band{0, 0, 1000 * scale_, 40 * scale_};
        const Rect middle{0, 300 * scale_, screen().width, 480 * scale_};
        pollUntil(
            [&] {
                seen.panel = boundsOf(session_->screenshot(band), [&](Rgb c) { return c != face; });
                seen.frame = boundsOf(session_->screenshot(middle), [](Rgb c) { return c == kRed; });
                // Until the window paints, the strip's red and the desktop show through.
                return seen.panel && seen.frame && seen.frame->width > 100 && seen.panel->width < band.width;
            },
            5s);
        return seen;
    }

    // The area once it has been painted and holds still: two screenshots alike, with `ready`.
    template <typename Ready>
    Image settled(Rect area, Ready ready) {
        Image last = session_->screenshot(area);
        pollUntil(
            [&] {
                Image now = session_->screenshot(area);
                const bool same = now.pixels == last.pixels && ready(now);
                last = std::move(now);
                return same;
            },
            5s, 100ms);
        return last;
    }

    int scale_ = 1;
};

TEST_F(Scaled, TheStripTheToolbarAndItsCaptionAreTheOneTimesLayoutDoubled) {
    ASSERT_NO_FATAL_FAILURE(startAt(2));
    const auto allRed = [](const Image& i) { return i.count(kRed) == i.pixels.size(); };
    EXPECT_TRUE(allRed(settled(Rect{0, 780, 6, 160}, allRed))) << "the strip, 6 pixels wide";
    ASSERT_NO_FATAL_FAILURE(expandScaled());
    EXPECT_EQ(scaled(expanded()), (Rect{0, 580, 200, 790}));
    // The caption bar: 36 rows of its colour across the toolbar, the close box at its right end.
    const Image caption =
        settled(Rect{0, 580, 200, 36}, [](const Image& i) { return i.count(kCaption) > 200u * 36u / 2; });
    EXPECT_GT(caption.count(kCaption), 200u * 36u / 2);
    EXPECT_EQ(caption.at(2, 0), kCaption);
    EXPECT_EQ(caption.at(2, 35), kCaption);
    EXPECT_NE(session_->pixel(2, 580 + 36 + 1), kCaption) << "the caption is 36 pixels high";
}

TEST_F(Scaled, GlyphsAreDrawnAtTheScreensOwnPixels) {
    ASSERT_NO_FATAL_FAILURE(startAt(1));
    ASSERT_NO_FATAL_FAILURE(expandScaled());
    const Rect area1 = buttonArea(kEllipseGlyph);
    const auto drawn = [](const Image& i) { return i.count(i.at(1, 1)) < i.pixels.size() * 9 / 10; };
    const Image one = settled(area1, drawn);
    const Rgb face = one.at(1, 1);
    const auto glyph1 = boundsOf(one, [&](Rgb c) { return c != face; });
    ASSERT_TRUE(glyph1);

    ASSERT_NO_FATAL_FAILURE(startAt(2));
    ASSERT_NO_FATAL_FAILURE(expandScaled());
    const Rect area2 = buttonArea(kEllipseGlyph);
    const Image two = settled(area2, drawn);
    EXPECT_EQ(two.at(2, 2), face) << "the button's face";
    const auto glyph2 = boundsOf(two, [&](Rgb c) { return c != face; });
    // The same drawing at twice the size, where it was.
    const Rect want{2 * glyph1->x, 2 * glyph1->y, 2 * glyph1->width, 2 * glyph1->height};
    EXPECT_TRUE(near(glyph2, want, 2));
    // Crisp: a glyph drawn for 2x has detail inside 2 x 2 blocks, which a 1x one doubled lacks,
    // and at least as many sharp steps per row as that (a 1x one smoothed up has fewer).
    const int detail = blocksWithDetail(two);
    const int sharp1 = sharpSteps(one, 96), sharp2 = sharpSteps(two, 96);
    std::cout << "2x glyph " << *glyph2 << ": " << detail << " of " << (62 / 2) * (60 / 2)
              << " blocks with detail; sharp steps " << sharp1 << " at 1x, " << sharp2 << " at 2x\n";
    EXPECT_GE(detail, 20);
    EXPECT_GE(sharp2, 2 * sharp1);
}

TEST_F(Scaled, APencilStrokeKeepsItsWidthInScreenPixels) {
    ASSERT_NO_FATAL_FAILURE(startAt(2));
    ASSERT_NO_FATAL_FAILURE(expandScaled());
    // The pencil, 4 wide, in red: the tools a fresh board starts with.
    ASSERT_NO_FATAL_FAILURE(drag({{1000, 1200}, {1200, 1200}, {1400, 1200}, {1600, 1200}}));
    std::optional<Rect> column;
    pollUntil(
        [&] { return (column = boundsOf(session_->screenshot(Rect{1300, 1150, 1, 100}), reddish)).has_value(); }, 3s);
    ASSERT_TRUE(column);
    EXPECT_EQ(column->height, 4) << "seen " << *column;
    EXPECT_TRUE(near(column, Rect{1300, 1198, 1, 4}, 1));
}

TEST_F(Scaled, TheTextBoxIsDoubledAndWhatItCommitsLooksAsItShowed) {
    ASSERT_NO_FATAL_FAILURE(startAt(1));
    const TextSeen one = typeText();
    ASSERT_TRUE(one.box && one.typed && one.committed);
    // At 1x the page's letters sit a little up and left of the box's (its margins): the same
    // shift, doubled, at 2x.
    const int dx = one.committed->x - one.typed->x, dy = one.committed->y - one.typed->y;
    std::cout << "1x: box " << *one.box << ", typed " << *one.typed << ", committed " << *one.committed << "\n";

    ASSERT_NO_FATAL_FAILURE(startAt(2));
    const TextSeen two = typeText();
    ASSERT_TRUE(two.box && two.typed);
    std::cout << "2x: box " << *two.box << ", typed " << *two.typed << ", committed " << two.committed << "\n";
    EXPECT_EQ(*two.box, doubled(*one.box));
    EXPECT_TRUE(near(two.typed, doubled(*one.typed), 4)) << "the letters twice the size";
    EXPECT_TRUE(near(two.committed, Rect{two.typed->x + 2 * dx, two.typed->y + 2 * dy, two.typed->width,
                                         two.typed->height},
                     1))
        << "the page gets the letters the box showed, at their size";
}

TEST_F(Scaled, TheCapturePanelIsDoubledAndItsFrameKeepsTheTypedPixels) {
    ASSERT_NO_FATAL_FAILURE(startAt(1));
    const CaptureSeen one = openCapture();
    ASSERT_TRUE(one.panel && one.frame);
    EXPECT_EQ(*one.frame, (Rect{758, 388, 404, 304})) << "400 x 300 inside a 2-pixel line, in the middle";

    ASSERT_NO_FATAL_FAILURE(startAt(2));
    const CaptureSeen two = openCapture();
    std::cout << "panel " << *one.panel << " at 1x, " << two.panel << " at 2x; frame " << two.frame << " at 2x\n";
    EXPECT_TRUE(near(two.panel, doubled(*one.panel), 2)) << "the controls twice the size, where they were";
    EXPECT_EQ(two.frame, (Rect{1716, 926, 408, 308})) << "400 x 300 screen pixels inside a line twice as thick";
}

}  // namespace
