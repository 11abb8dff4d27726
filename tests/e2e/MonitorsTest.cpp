// Two monitors side by side on one 3200 x 1080 screen, split with RandR: a 1920 x 1080 laptop
// and, right of it, a 1280 x 720 projector. Each has its strip; the board comes up where asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "Whiteboard.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

inline const std::string kStripClass = "^TMonitorStrip$";
inline constexpr Rgb kLaptopMark{200, 180, 40};
inline constexpr Rgb kProjectorMark{40, 90, 200};
inline constexpr int kFullScreenShotButton = 18;  // ToolButton19

constexpr Rect kLaptop{0, 0, 1920, 1080};
constexpr Rect kProjector{1920, 0, 1280, 720};
constexpr Rect kLaptopStrip{0, 390, 3, 80};
constexpr Rect kProjectorStrip{1920, 210, 3, 80};
constexpr Rect kProjectorToolbar{1920, 110, 100, 395};

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

bool reddish(Rgb c) { return c.r >= 150 && c.g <= 100 && c.b <= 100; }

class TwoMonitors : public Whiteboard {
protected:
    void SetUp() override {
        session_ = std::make_unique<XSession>(XSession::Options{3200, 1080, true});
        session_->setRootColour(kDesktop);
        centre_ = centreRow(session_->height());
        ASSERT_TRUE(session_->setMonitors({kLaptop, kProjector}));
        // Something of each monitor's own to be frozen under the board.
        laptopMark_ = session_->showColourWindow({600, 600, 200, 100}, kLaptopMark, true);
        projectorMark_ = session_->showColourWindow({2400, 300, 200, 100}, kProjectorMark, true);
    }

    void touch(const Rect& strip) {
        session_->movePointer(strip.x + 1, strip.y + 20);
        session_->movePointer(strip.x + 1, strip.y + 21);
    }

    void startOnTwoMonitors(const std::vector<std::string>& argv = {KIVO_PROGRAM}, Child* child = nullptr) {
        const Child started = session_->launch("kivo", argv);
        if (child) *child = started;
        ASSERT_TRUE(frameBecomes(kToolbarClass, kLaptopStrip, 10s));
        ASSERT_TRUE(frameBecomes(kStripClass, kProjectorStrip, 5s));
    }

    // The board up on the projector: the toolbar there too, and a strip left on the laptop.
    void expectOnProjector(const Rect& toolbar) {
        ASSERT_TRUE(frameBecomes(kBoardClass, kProjector, 5s));
        ASSERT_TRUE(frameBecomes(kToolbarClass, toolbar, 5s));
        ASSERT_TRUE(frameBecomes(kStripClass, kLaptopStrip, 5s));
    }

    void expectOnLaptop(const Rect& toolbar) {
        ASSERT_TRUE(frameBecomes(kBoardClass, kLaptop, 5s));
        ASSERT_TRUE(frameBecomes(kToolbarClass, toolbar, 5s));
        ASSERT_TRUE(frameBecomes(kStripClass, kProjectorStrip, 5s));
    }

    // The mark's window gone, its monitor still shows it: the board's frozen picture.
    ::testing::AssertionResult frozen(WindowId& mark, Point at, Rgb colour) {
        session_->destroyWindow(mark);
        mark = 0;
        session_->sync();  // the server paints the root where the mark was as it goes, were nothing above
        const Rgb seen = session_->pixel(at.x, at.y);
        if (seen == colour) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << seen << " at " << at.x << "," << at.y << " instead of " << colour;
    }

    WindowId laptopMark_ = 0;
    WindowId projectorMark_ = 0;
};

TEST_F(TwoMonitors, TouchingTheStripOfEachMonitorBringsTheBoardUpOverThatMonitorsPicture) {
    ASSERT_NO_FATAL_FAILURE(startOnTwoMonitors());
    touch(kProjectorStrip);
    ASSERT_NO_FATAL_FAILURE(expectOnProjector(kProjectorToolbar));
    EXPECT_TRUE(frozen(projectorMark_, {2500, 350}, kProjectorMark));
    EXPECT_EQ(session_->pixel(700, 650), kLaptopMark) << "the laptop's desktop shows as it is";

    // Away from the toolbar it folds into the projector's strip; the laptop's strip takes the board back.
    session_->movePointer(2800, 600);
    ASSERT_TRUE(frameBecomes(kToolbarClass, kProjectorStrip, 5s));
    touch(kLaptopStrip);
    ASSERT_NO_FATAL_FAILURE(expectOnLaptop(expanded()));
    EXPECT_TRUE(frozen(laptopMark_, {700, 650}, kLaptopMark));
    EXPECT_TRUE(session_->findWindowsByClass(kBoardClass).size() == 1u);
}

TEST_F(TwoMonitors, F2BringsTheBoardUpOnTheMonitorUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(startOnTwoMonitors());
    session_->movePointer(2500, 500);
    ASSERT_TRUE(session_->xdotool({"key", "F2"}).ok());
    ASSERT_NO_FATAL_FAILURE(expectOnProjector(kProjectorStrip));
    EXPECT_EQ(session_->pixel(2500, 350), kProjectorMark);

    session_->movePointer(500, 500);
    ASSERT_TRUE(session_->xdotool({"key", "F2"}).ok());
    ASSERT_NO_FATAL_FAILURE(expectOnLaptop(strip()));
}

// The board's monitor unplugged, the board brought up on the other, then the program closed:
// ending releases the hotkeys without making the board a native window again.
TEST_F(TwoMonitors, TheProgramEndsCleanlyAfterTheBoardsMonitorWentAway) {
    Child program;
    ASSERT_NO_FATAL_FAILURE(startOnTwoMonitors({KIVO_PROGRAM}, &program));
    session_->movePointer(2500, 500);
    ASSERT_TRUE(session_->xdotool({"key", "F2"}).ok());
    ASSERT_NO_FATAL_FAILURE(expectOnProjector(kProjectorStrip));
    ASSERT_TRUE(session_->removeMonitor(1));
    ASSERT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 5s));
    session_->movePointer(500, 500);
    ASSERT_TRUE(session_->xdotool({"key", "F2"}).ok());
    ASSERT_TRUE(frameBecomes(kBoardClass, kLaptop, 5s));
    const auto toolbars = session_->findWindowsByClass(kToolbarClass);
    ASSERT_EQ(toolbars.size(), 1u);
    ASSERT_TRUE(session_->xdotool({"windowactivate", "--sync", std::to_string(toolbars[0]), "key", "alt+F4"}).ok());
    const auto status = session_->processes().waitExit(program, 10s);
    ASSERT_TRUE(status) << "still running after Alt+F4";
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0}));
}

TEST_F(TwoMonitors, AFullScreenShotOnTheProjectorIsTheProjectorsPicture) {
    // A copy of the program in a folder of its own: the screenshot is saved beside it.
    const fs::path dir = session_->directory() / "bin";
    fs::create_directories(dir);
    fs::copy_file(KIVO_PROGRAM, dir / "kivo-whiteboard");
    ASSERT_NO_FATAL_FAILURE(startOnTwoMonitors({(dir / "kivo-whiteboard").string()}));
    touch(kProjectorStrip);
    ASSERT_NO_FATAL_FAILURE(expectOnProjector(kProjectorToolbar));
    const int button = kFullScreenShotButton;
    const Point at{kProjectorToolbar.x + 2 + (button % 3) * 31 + 15, kProjectorToolbar.y + 18 + 2 + (button / 3) * 30 + 15};
    ASSERT_TRUE(session_->xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}).ok());

    std::vector<fs::path> shots;
    ASSERT_TRUE(pollUntil(
        [&] {
            shots.clear();
            for (const auto& entry : fs::directory_iterator(dir))
                if (std::regex_match(entry.path().filename().string(), std::regex("[0-9]{10}\\.jpg")))
                    shots.push_back(entry.path());
            return shots.size() == 1 && !session_->findWindowsByName("^" + kNoticeTitle + "$").empty();
        },
        10s))
        << "no screenshot beside the program";
    const CommandResult size = session_->run({"identify", "-format", "%w %h", shots[0].string()});
    ASSERT_TRUE(size.ok()) << size.err;
    EXPECT_EQ(size.out, "1280 720");
    // Its pixels: the projector's mark, and the projector's desktop where the toolbar was.
    const auto pixel = [&](int x, int y) {
        const CommandResult raw = session_->run(
            {"convert", shots[0].string(), "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth",
             "8", "rgb:-"});
        return raw.out.size() == 3 ? Rgb{std::uint8_t(raw.out[0]), std::uint8_t(raw.out[1]), std::uint8_t(raw.out[2])}
                                   : Rgb{};
    };
    EXPECT_TRUE(near(pixel(2500 - kProjector.x, 350), kProjectorMark, 12)) << pixel(2500 - kProjector.x, 350);
    EXPECT_TRUE(near(pixel(50, 200), kDesktop, 12)) << pixel(50, 200);
    EXPECT_TRUE(near(pixel(1270, 710), kDesktop, 12)) << pixel(1270, 710);
}

TEST_F(TwoMonitors, ABoardOnAMonitorThatGoesAwayLeavesWithItsInkKept) {
    ASSERT_NO_FATAL_FAILURE(startOnTwoMonitors());
    touch(kProjectorStrip);
    ASSERT_NO_FATAL_FAILURE(expectOnProjector(kProjectorToolbar));
    std::vector<Point> path;
    for (int x = 2100; x <= 2500; x += 40) path.push_back({x, 500});
    ASSERT_NO_FATAL_FAILURE(drag(path));
    ASSERT_TRUE(pollUntil([&] { return reddish(session_->pixel(2300, 500)); }, 3s)) << "no ink on the projector";

    ASSERT_TRUE(session_->removeMonitor(1));
    EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kBoardClass).empty(); }, 5s))
        << "the board stays on a monitor that is gone";
    EXPECT_TRUE(frameBecomes(kToolbarClass, kLaptopStrip, 5s));
    EXPECT_TRUE(pollUntil([&] { return session_->findWindowsByClass(kStripClass).empty(); }, 5s))
        << "a strip is left on the monitor that is gone";

    // The ink comes up with the board on the laptop, where the page has the same place.
    touch(kLaptopStrip);
    ASSERT_TRUE(frameBecomes(kBoardClass, kLaptop, 5s));
    EXPECT_TRUE(pollUntil([&] { return reddish(session_->pixel(2300 - kProjector.x, 500)); }, 3s))
        << session_->pixel(2300 - kProjector.x, 500);

    // Plugged in again, larger: its strip is back, at the middle of its left edge.
    ASSERT_TRUE(session_->addMonitor(1, {1920, 0, 1280, 1024}));
    EXPECT_TRUE(frameBecomes(kStripClass, {1920, 362, 3, 80}, 5s));
}

TEST_F(TwoMonitors, TheCaptureWindowCoversTheBoardsMonitor) {
    ASSERT_NO_FATAL_FAILURE(startOnTwoMonitors());
    touch(kProjectorStrip);
    ASSERT_NO_FATAL_FAILURE(expectOnProjector(kProjectorToolbar));
    const int button = 20;  // ToolButton23
    const Point at{kProjectorToolbar.x + 2 + (button % 3) * 31 + 15, kProjectorToolbar.y + 18 + 2 + (button / 3) * 30 + 15};
    ASSERT_TRUE(session_->xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}).ok());
    EXPECT_TRUE(frameBecomes("^TCatchScreenShowForm$", kProjector, 5s));
    EXPECT_EQ(session_->pixel(2500, 350), kProjectorMark) << "the projector's picture under the frame";
}

}  // namespace
