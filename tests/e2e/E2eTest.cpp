#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <sstream>

#include "XSession.h"

using namespace e2e;

namespace {

constexpr Rgb kDesktop{13, 77, 51};  // a colour no widget is likely to use
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kMarker{0, 128, 255};
constexpr Rgb kCover{255, 255, 0};

const std::string kToolbarClass = "^TForm_mupa$";
const std::string kBoardClass = "^TForm_flash$";
const std::string kNoticeTitle = "提示";

// The toolbar hangs off this row: half the screen height, a half rounded to even.
int centreRow(int screenHeight) { return int(std::nearbyint(screenHeight / 2.0)); }

struct Point {
    int x, y;
};

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

class Whiteboard : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<XSession>();
        session_->setRootColour(kDesktop);
        centre_ = centreRow(session_->height());
    }

    void TearDown() override {
        if (HasFailure() && session_) std::cerr << "=== logs ===\n" << session_->processes().logs();
    }

    Rect strip() const { return {0, centre_ - 150, 3, 80}; }
    Rect expanded() const { return {0, centre_ - 250, 100, 365}; }
    Rect screen() const { return {0, 0, session_->width(), session_->height()}; }

    Child start(const std::string& name = "kivo") { return session_->launch(name, {KIVO_PROGRAM}); }

    // The outer frame of the one visible window of the class; described otherwise.
    std::optional<Rect> onlyFrame(const std::string& windowClass, std::string& seen) {
        const auto ids = session_->findWindowsByClass(windowClass);
        if (ids.size() != 1) {
            const auto all = session_->findWindowsByClass(windowClass, false);
            seen = std::to_string(ids.size()) + " visible windows (" + std::to_string(all.size()) + " in all)";
            return std::nullopt;
        }
        const auto frame = session_->frameGeometry(ids[0]);
        std::ostringstream s;
        s << frame;
        seen = s.str();
        return frame;
    }

    ::testing::AssertionResult frameBecomes(const std::string& windowClass, Rect want,
                                            std::chrono::milliseconds timeout) {
        std::string seen;
        if (pollUntil([&] { return onlyFrame(windowClass, seen) == want; }, timeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << windowClass << " is " << seen << ", expected " << want;
    }

    void startAndWaitForStrip(Child* child = nullptr, const std::string& name = "kivo") {
        const Child started = start(name);
        if (child) *child = started;
        ASSERT_TRUE(frameBecomes(kToolbarClass, strip(), 10s));
    }

    void touchStrip() {
        // Two moves, so at least one is motion within the strip, not only the entry.
        session_->movePointer(strip().x + 1, strip().y + 20);
        session_->movePointer(strip().x + 1, strip().y + 21);
    }

    void expand() {
        touchStrip();
        ASSERT_TRUE(frameBecomes(kBoardClass, screen(), 5s));
        ASSERT_TRUE(frameBecomes(kToolbarClass, expanded(), 5s));
    }

    // Moves the pointer to `to` and waits for the strip; the slack is for a busy machine.
    ::testing::AssertionResult collapsesWithin(Point to, std::chrono::milliseconds timeout) {
        session_->movePointer(to.x, to.y);
        const auto moved = Clock::now();
        auto result = frameBecomes(kToolbarClass, strip(), timeout);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - moved);
        std::cout << "collapsed after " << took.count() << " ms\n";
        return result;
    }

    std::unique_ptr<XSession> session_;
    int centre_ = 0;
};

TEST_F(Whiteboard, StartsAsARedStripAtTheLeftEdge) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId toolbar = session_->findWindowsByClass(kToolbarClass).at(0);
    EXPECT_EQ(session_->windowArea(toolbar), strip()) << "frameless: the frame is the window itself";
    EXPECT_TRUE(session_->findWindowsByClass(kBoardClass).empty()) << "the board waits for a touch";

    // Red above, the page label in the bottom 16 rows; painting follows the mapping.
    const int redRows = strip().height - 16;
    Image shot;
    const bool painted = pollUntil(
        [&] {
            shot = session_->screenshot(strip());
            for (int y = 0; y < shot.area.height; ++y)
                for (int x = 0; x < shot.area.width; ++x)
                    if ((shot.at(x, y) == kRed) != (y < redRows)) return false;
            return true;
        },
        5s);
    std::ostringstream rows;
    for (int y : {0, redRows - 1, redRows, shot.area.height - 1}) rows << " row " << y << ": " << shot.at(1, y);
    EXPECT_TRUE(painted) << "strip column 1 shows" << rows.str();
}

TEST_F(Whiteboard, TouchingTheStripFreezesTheDesktopUnderTheBoardBelowTheToolbar) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const WindowId marker = session_->showColourWindow({500, 250, 200, 200}, kMarker);
    const Rect markerArea = session_->windowArea(marker).value();
    const int cx = markerArea.x + markerArea.width / 2, cy = markerArea.y + markerArea.height / 2;
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(cx, cy) == kMarker; }, 5s));

    ASSERT_NO_FATAL_FAILURE(expand());
    session_->destroyWindow(marker);
    // Make the board repaint the marker's place: cover it, then uncover it.
    const WindowId cover = session_->showColourWindow({cx - 50, cy - 50, 100, 100}, kCover, true);
    ASSERT_TRUE(pollUntil([&] { return session_->pixel(cx, cy) == kCover; }, 5s)) << "the cover must be on top";
    session_->destroyWindow(cover);

    Rgb seen;
    EXPECT_TRUE(pollUntil([&] { return (seen = session_->pixel(cx, cy)) == kMarker; }, 3s))
        << "the board shows " << seen << " where the snapshot had the marker";
    EXPECT_EQ(session_->pixel(markerArea.x + 5, markerArea.y + 5), kMarker) << "outside the covered part";

    // The desktop under the toolbar was plain: none of it may show through the toolbar.
    std::size_t desktopPixels = 0;
    EXPECT_TRUE(pollUntil([&] { return (desktopPixels = session_->screenshot(expanded()).count(kDesktop)) == 0; },
                          3s))
        << desktopPixels << " desktop pixels inside the toolbar: is it below the board?";
}

TEST_F(Whiteboard, LeavingTheHoverAreaCollapsesTheToolbarAndTheBoardStays) {
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip());
    const Point away{600, 700};

    // Straight away: the timer's first tick, 500 ms after expanding, must see the pointer gone.
    ASSERT_NO_FATAL_FAILURE(expand());
    EXPECT_TRUE(collapsesWithin(away, 1000ms));
    EXPECT_TRUE(frameBecomes(kBoardClass, screen(), 0ms)) << "the board stays up";

    // Below the window but within the 150 rows that still count as the toolbar's: several ticks pass.
    ASSERT_NO_FATAL_FAILURE(expand());
    const Rect e = expanded();
    session_->movePointer(50, e.y + e.height + 140);
    std::string seen;
    EXPECT_FALSE(pollUntil([&] { return onlyFrame(kToolbarClass, seen) != e; }, 1200ms))
        << "collapsed with the pointer in its hover area: " << seen;
    EXPECT_TRUE(collapsesWithin(away, 1000ms));
    EXPECT_TRUE(frameBecomes(kBoardClass, screen(), 0ms)) << "the board stays up";
}

TEST_F(Whiteboard, ASecondStartOnlyShowsANoticeAndExitsWhenItIsClosed) {
    Child first;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForStrip(&first, "first"));
    const Child second = start("second");

    std::vector<WindowId> notices;
    ASSERT_TRUE(pollUntil([&] { return !(notices = session_->findWindowsByName("^" + kNoticeTitle + "$")).empty(); },
                          10s))
        << "no window titled " << kNoticeTitle;
    ASSERT_EQ(notices.size(), 1u);
    const WindowId notice = notices[0];
    EXPECT_EQ(trimmed(session_->xdotool({"getwindowname", std::to_string(notice)}).out), kNoticeTitle);
    EXPECT_EQ(session_->windowPid(notice), std::uint32_t(second.pid));
    EXPECT_TRUE(session_->processes().running(second)) << "the notice waits for the user";

    // Not even a hidden toolbar of its own.
    const auto allToolbars = session_->findWindowsByClass(kToolbarClass, false);
    for (WindowId id : allToolbars) EXPECT_EQ(session_->windowPid(id), std::uint32_t(first.pid)) << "window " << id;

    EXPECT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(notice)}).ok());
    EXPECT_TRUE(session_->xdotool({"key", "Return"}).ok());
    const auto status = session_->processes().waitExit(second, 5s);
    ASSERT_TRUE(status) << "still running after Return on the notice";
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));

    EXPECT_TRUE(session_->processes().running(first));
    const auto toolbars = session_->findWindowsByClass(kToolbarClass);
    ASSERT_EQ(toolbars.size(), 1u);
    EXPECT_EQ(session_->windowPid(toolbars[0]), std::uint32_t(first.pid));
    EXPECT_EQ(session_->frameGeometry(toolbars[0]), strip());
}

struct NoDisplayCase {
    const char* name;
    bool pointAtNothing;  // false: DISPLAY unset
};
// Keeps the discovered test names stable (the default prints the raw bytes).
void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {
protected:
    void TearDown() override {
        if (HasFailure()) std::cerr << "=== logs ===\n" << processes_.logs();
    }
    TempDirectory dir_;
    Processes processes_{dir_.path()};
};

TEST_P(NoDisplay, ExitsAtOnceWithAMessage) {
    Environment env = currentEnvironment();
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}) env.erase(name);
    if (GetParam().pointAtNothing) env["DISPLAY"] = unusedDisplay();

    const auto started = Clock::now();
    const Child child = processes_.start({"kivo", {KIVO_PROGRAM}, env, true});
    const auto status = processes_.waitExit(child, 10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    ASSERT_TRUE(status) << "still running without a display";
    EXPECT_TRUE(status->exited) << *status << ": a crash is not a message";
    EXPECT_NE(status->code, 0);
    EXPECT_LT(took, 3s);

    std::string errors = readFile(child.errors);
    std::transform(errors.begin(), errors.end(), errors.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(errors.find("display"), std::string::npos) << "stderr: " << errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay,
                         ::testing::Values(NoDisplayCase{"DisplayUnset", false},
                                           NoDisplayCase{"NothingListening", true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
