// The toolbar's tools as a user reaches them: ink on the board, the way back to the
// desktop, the region screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Whiteboard.h"

using namespace e2e;

namespace {

// Antialiased edges are allowed; the desktop and the test windows are far from red.
bool reddish(Rgb c) { return c.r >= 200 && c.g <= 80 && c.b <= 80; }

// The points where `shot` is not reddish, described for a failure message.
std::string notRed(const Image& shot, const std::vector<Point>& points) {
    std::ostringstream s;
    for (const Point& p : points) {
        const Rgb c = shot.at(p.x - shot.area.x, p.y - shot.area.y);
        if (!reddish(c)) s << " (" << p.x << "," << p.y << ")=" << c;
    }
    return s.str();
}

// Where `shot` differs from `expected`: a count, the bounding box and one colour; empty if nowhere.
std::string strangers(const Image& shot, Rgb expected) {
    std::size_t n = 0;
    int left = shot.area.width, top = shot.area.height, right = -1, bottom = -1;
    Rgb sample;
    for (int y = 0; y < shot.area.height; ++y)
        for (int x = 0; x < shot.area.width; ++x)
            if (const Rgb c = shot.at(x, y); c != expected) {
                if (n++ == 0) sample = c;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (n == 0) return {};
    std::ostringstream s;
    s << n << " pixels like " << sample << " within "
      << Rect{shot.area.x + left, shot.area.y + top, right - left + 1, bottom - top + 1};
    return s.str();
}

std::vector<Point> pointsBetween(Point from, Point to, int step) {
    std::vector<Point> points;
    const int n = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) / step;
    for (int i = 0; i <= n; ++i) points.push_back({from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n});
    return points;
}

TEST_F(Whiteboard, PencilAndRectangleInkTheFrozenDesktop) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(expand());

    // The pencil is the tool a fresh board starts with.
    const Point from{300, 600}, to{900, 600};
    ASSERT_NO_FATAL_FAILURE(drag(pointsBetween(from, to, 100)));
    session_->movePointer(1200, 50);  // no cursor over what is checked
    const auto stroke = pointsBetween(from, to, 5);
    std::string missing;
    EXPECT_TRUE(pollUntil([&] { return (missing = notRed(session_->screenshot(), stroke)).empty(); }, 3s))
        << "not red along the stroke:" << missing;
    const Rect beside{from.x, from.y - 12, to.x - from.x, 6};
    EXPECT_EQ(strangers(session_->screenshot(beside), kDesktop), "") << "a 4-pixel stroke reaches 10 rows away";

    ASSERT_NO_FATAL_FAILURE(clickToolButton(kRectangleButton));
    const Rect box{400, 200, 240, 160};
    const Point a{box.x, box.y}, b{box.x + box.width, box.y}, c{box.x + box.width, box.y + box.height},
        d{box.x, box.y + box.height};
    // One move: the preview trails the pointer by a move and outlives the release, so an
    // earlier move could leave a second, smaller box behind.
    ASSERT_NO_FATAL_FAILURE(drag({a, c}));
    session_->movePointer(1200, 50);
    std::vector<Point> outline;
    for (auto [p, q] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}}) {
        const auto side = pointsBetween(p, q, 8);
        outline.insert(outline.end(), side.begin(), side.end());
    }
    EXPECT_TRUE(pollUntil([&] { return (missing = notRed(session_->screenshot(), outline)).empty(); }, 3s))
        << "not red on the outline:" << missing;
    const Rect inside{box.x + 8, box.y + 8, box.width - 16, box.height - 16};
    EXPECT_EQ(strangers(session_->screenshot(inside), kDesktop), "") << "inside the rectangle";
}

// Typed through the X server, as a user types: the keys reach the box, not its line edit.
TEST_F(Whiteboard, TheWidthBoxTakesOnlyTheDigitsOfWhatIsTyped) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    ASSERT_NO_FATAL_FAILURE(expand());
    // The width box: 41 x 24 at the start of the tool bar's tenth row.
    const Point box{expanded().x + 2 + 10, expanded().y + 18 + 272 + 12};
    auto r = session_->xdotool({"mousemove", std::to_string(box.x), std::to_string(box.y), "click", "1"});
    ASSERT_TRUE(r.ok()) << r.err;
    r = session_->xdotool({"key", "End", "BackSpace", "BackSpace", "BackSpace"});
    ASSERT_TRUE(r.ok()) << r.err;
    r = session_->xdotool({"type", "7a-+ 5"});
    ASSERT_TRUE(r.ok()) << r.err;

    // The width shows in a pencil stroke: 75 rows of red, and no complaint about the number.
    ASSERT_TRUE(collapsesWithin({600, 300}, 3000ms));
    ASSERT_NO_FATAL_FAILURE(drag(pointsBetween({300, 600}, {900, 600}, 100)));
    session_->movePointer(1200, 50);
    int rows = 0;
    EXPECT_TRUE(pollUntil(
        [&] {
            const Image column = session_->screenshot({600, 500, 1, 200});
            rows = 0;
            for (int y = 0; y < column.area.height; ++y) rows += reddish(column.at(0, y));
            return rows >= 74 && rows <= 76;
        },
        3s))
        << rows << " red rows across the stroke";
    EXPECT_TRUE(session_->findWindowsByName("^Kivo").empty()) << "an error box about the width";
}

struct SlideShowCase {
    const char* name;
    const char* title;  // of a window that stays clear of the click's place
    TitleProperties properties;
    bool clicks;
};
void PrintTo(const SlideShowCase& c, std::ostream* os) { *os << c.name; }

class BackToDesktop : public Whiteboard, public ::testing::WithParamInterface<SlideShowCase> {};

TEST_P(BackToDesktop, HidesTheBoardAndClicksARunningSlideShow) {
    const SlideShowCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId titled = session_->showColourWindow({300, 500, 400, 200}, {200, 200, 200});
    session_->setWindowTitle(titled, c.title, c.properties);
    const Point target{session_->width() - 100, 200};
    ASSERT_FALSE(session_->windowArea(titled)->contains(target.x, target.y));
    // Unmanaged, so no window manager's grab stands between it and the click.
    const WindowId recorder = session_->showColourWindow({target.x - 50, target.y - 50, 100, 100}, {0, 0, 200}, true);
    session_->recordButtons(recorder);

    ASSERT_NO_FATAL_FAILURE(clickToolButton(kDesktopButton));
    EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s))
        << "the board is still visible";

    std::vector<ButtonEvent> events;
    auto collect = [&] {
        const auto more = session_->takeButtonEvents(recorder);
        events.insert(events.end(), more.begin(), more.end());
        return events.size() >= 2;
    };
    // Without a slide show nothing comes, so the wait only has to outlast a click.
    pollUntil(collect, c.clicks ? 3000ms : 500ms);
    if (!c.clicks) {
        EXPECT_TRUE(events.empty()) << events.size() << " button events without a slide show";
        return;
    }
    ASSERT_EQ(events.size(), 2u) << "a press and a release";
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].press, i == 0) << "event " << i;
        EXPECT_EQ(events[i].button, 1) << "event " << i;
        EXPECT_EQ(events[i].rootX, target.x) << "event " << i;
        EXPECT_EQ(events[i].rootY, target.y) << "event " << i;
    }
    EXPECT_GE(events[1].time - events[0].time, 80u) << "the button is held about 100 ms";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackToDesktop,
    ::testing::Values(SlideShowCase{"SlideShow", "Deck - PowerPoint Slide Show", TitleProperties::Both, true},
                      // An old client's title, in other letter case.
                      SlideShowCase{"LegacyTitle", "deck - powerpoint slide show", TitleProperties::WmNameOnly, true},
                      SlideShowCase{"NoSlideShow", "Deck - Impress Slide Show", TitleProperties::Both, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// With Ctrl the board steps aside for the snapshot, so the ink drawn on it stays out.
TEST_F(Whiteboard, RegionShotWithCtrlCopiesTheBareDesktopWithoutTheInk) {
    constexpr Rgb kWindow{0, 200, 100};
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId window = session_->showColourWindow({500, 250, 300, 200}, kWindow);
    const Rect area = session_->windowArea(window).value();
    const int inkRow = area.y + area.height / 2;
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(area.x + 10, inkRow) == kWindow; }, 5s));

    ASSERT_NO_FATAL_FAILURE(expand());
    ASSERT_NO_FATAL_FAILURE(drag(pointsBetween({area.x + 20, inkRow}, {area.x + area.width - 20, inkRow}, 40)));
    ASSERT_TRUE(pollUntil([&] { return reddish(session_->pixel(area.x + area.width / 2, inkRow)); }, 3s))
        << "the ink the shot must leave out is not on the board";

    ASSERT_NO_FATAL_FAILURE(clickToolButton(kRegionShotButton, /*withCtrl=*/true));
    // The tool is chosen in the same step that collapses the toolbar.
    ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 3s));
    const Rect region{area.x + 90, inkRow - 40, 120, 80};
    ASSERT_NO_FATAL_FAILURE(drag(
        {{region.x, region.y}, {region.x + 50, region.y + 30}, {region.x + region.width, region.y + region.height}}));

    std::vector<WindowId> notices;
    ASSERT_TRUE(
        pollUntil([&] { return !(notices = session_->findWindowsByName("^" + kNoticeTitle + "$")).empty(); }, 5s))
        << "no notice after the drag";
    // Read while the program still runs: it owns the clipboard.
    const CommandResult png = session_->run({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, 5s);
    const auto file = session_->directory() / "region.png";
    std::ofstream(file, std::ios::binary) << png.out;

    ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(notices.at(0))}).ok());
    ASSERT_TRUE(session_->xdotool({"key", "Return"}).ok());
    EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 3s))
        << "the board stays up after the notice";

    ASSERT_TRUE(png.ok() && !png.out.empty()) << "no PNG on the clipboard: " << png.err;
    const CommandResult size = session_->run({"identify", "-format", "%w %h", file.string()});
    ASSERT_TRUE(size.ok()) << size.err;
    EXPECT_EQ(size.out, "120 80");
    const CommandResult raw = session_->run({"convert", file.string(), "-depth", "8", "rgb:-"});
    ASSERT_TRUE(raw.ok()) << raw.err;
    ASSERT_EQ(raw.out.size(), std::size_t(region.width * region.height * 3));
    Image copied{{0, 0, region.width, region.height}, {}};
    for (std::size_t i = 0; i < raw.out.size(); i += 3)
        copied.pixels.push_back({std::uint8_t(raw.out[i]), std::uint8_t(raw.out[i + 1]), std::uint8_t(raw.out[i + 2])});
    EXPECT_EQ(strangers(copied, kWindow), "") << "in the copied picture";
}

}  // namespace
