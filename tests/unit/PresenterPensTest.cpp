// The highlighter, the laser pointer and the board live over the desktop, through the board
// controller as the mouse drives it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "board/BoardController.h"
#include "support/FakePlatform.h"
#include "support/QuietBoardView.h"
#include "support/ScriptedPrompts.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kPlain = 0xFF3060A0;  // the desktop under the board
constexpr TColor kYellow = 0x00FFFF;  // blue, green, red

// Each test starts with a 4 px yellow pen and a desktop of one colour, so a pixel of the composed
// picture that is not kPlain shows something drawn over it.
struct Pens : ::testing::Test {
    FakePlatform platform;
    ScriptedPrompts prompts;
    QuietBoardView view;
    BoardController board{QSize(200, 200), platform, prompts};

    Pens() {
        board.setView(&view);
        board.setPenWidthText(QStringLiteral("4"));
        board.setPenColor(kYellow);
        QImage desktop(200, 200, QImage::Format_RGB32);
        desktop.fill(kPlain);
        board.model().setBackground(desktop);
    }
    // Drives one gesture through the mouse handlers. The first point is sent twice, as the press
    // and as the first move, so path must hold at least one point. With lift false the button
    // stays down, and the caller must release it.
    void stroke(ToolId tool, const std::vector<QPoint>& path, bool lift = true) {
        if (board.currentTool() != tool) board.selectTool(tool);
        board.mousePressed({path.front(), true});
        for (const QPoint p : path) board.mouseMoved({p, true});
        if (lift) board.mouseReleased({path.back()});
    }
    // Composes the layers into a new image, as the screen would show them. The format needs an
    // alpha channel because live mode leaves pixels fully transparent.
    QImage shown() {
        QImage out(200, 200, QImage::Format_ARGB32_Premultiplied);
        composeLayers(board.model().layers(), board.model().rect(), out);
        return out;
    }
    // The colours the board shows, leaving out what only smoothing or the desktop gives.
    static std::set<QRgb> colours(const QImage& image, const QRect& area) {
        std::set<QRgb> seen;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) seen.insert(image.pixel(x, y));
        return seen;
    }
};

// A loop and a zigzag that run over themselves many times.
const std::vector<QPoint> kCrossing = {{40, 100}, {160, 100}, {100, 40}, {100, 160}, {40, 100},
                                       {160, 130}, {45, 130}, {160, 70}, {100, 100}};

TEST_F(Pens, AHighlighterStrokeThatCrossesItselfHasOneEvenTintOverThePlainDesktop) {
    stroke(ToolId::Highlighter, kCrossing);
    // 40 % yellow over the desktop, and the desktop itself around the stroke.
    const QRgb tint = qRgb((255 * 102 + 0x30 * 153 + 127) / 255, (255 * 102 + 0x60 * 153 + 127) / 255,
                           (0 * 102 + 0xA0 * 153 + 127) / 255);
    // The tint works out at (131, 160, 96); red, for instance, is (26010 + 7344 + 127) / 255 =
    // 131, where the 127 rounds to nearest. Exactly two colours are allowed: a crossing tinted
    // twice would add a third, and so would a blended edge.
    EXPECT_EQ(colours(shown(), board.model().rect()), (std::set<QRgb>{kPlain, tint}));
}

TEST_F(Pens, HighlighterInkLiesOverInkAndAFileKeepsItOverWhite) {
    board.setPenColor(clBlack);
    stroke(ToolId::Pencil, {{100, 20}, {100, 180}});
    board.setPenColor(kYellow);
    stroke(ToolId::Highlighter, {{20, 100}, {180, 100}});
    const QImage out = shown();
    // 40 % of 255 is 102, and the black underneath adds nothing.
    EXPECT_EQ(out.pixel(100, 100), qRgb(102, 102, 0)) << "over the black line";
    int across = 0;
    // Column 60 is well away from the black line at x = 100, so only the highlighter's thickness
    // is counted.
    for (int y = 0; y < 200; ++y) across += board.model().page().pixel(60, y) != kWhite ? 1 : 0;
    EXPECT_EQ(across, 12) << "three times the pen's width";
    EXPECT_EQ(out.pixel(100, 60), 0xFF000000u) << "the line away from the highlighter";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marked.wbf"));
    board.saveBoardFile(path);
    // The save has to be finished before the page is cleared, and the load before the page is
    // read. Clearing in between means that the pixels checked below can only come from the file.
    board.finishFileWork();
    board.clearPage();
    board.loadBoardFile(path);
    board.finishFileWork();
    ASSERT_TRUE(prompts.asked.empty());
    const QImage& page = board.model().page();
    // White gives the blue channel its remaining 60 %, 255 * 153 / 255 = 153, while red and green
    // stay full.
    EXPECT_EQ(page.pixel(60, 100), qRgb(255, 255, 153)) << "40 % yellow over white";
    EXPECT_EQ(page.pixel(100, 100), qRgb(102, 102, 0));
    EXPECT_EQ(page.pixel(60, 60), kWhite);
}

TEST_F(Pens, UndoTakesBackAHighlighterStrokeAndItsTintComesBackWithRedo) {
    stroke(ToolId::Highlighter, kCrossing);
    const QImage marked = shown();
    board.undo();
    EXPECT_EQ(colours(shown(), board.model().rect()), std::set<QRgb>{kPlain});
    board.redo();
    // Compares whole pictures, so redo must restore the same pixels and not merely a similar tint.
    EXPECT_EQ(shown(), marked);
}

TEST_F(Pens, LaserInkGoesAllAtOnceAfterItsDelayAndNeverReachesThePage) {
    board.setLaserDelayText(QStringLiteral("2"));
    stroke(ToolId::Laser, {{20, 50}, {180, 50}});
    // The button is left down here, so that one finished stroke and one unfinished stroke are on
    // the overlay together.
    stroke(ToolId::Laser, {{20, 150}, {180, 150}}, false);
    EXPECT_NE(board.model().overlayPixel(100, 50), kWhite);
    EXPECT_NE(board.model().overlayPixel(100, 150), kWhite);
    // A pen still down keeps all of it, whatever the timer says.
    board.idleTimerTimeout();
    // The stroke at y = 50 is already finished, yet it stays because the other one is still being
    // drawn.
    EXPECT_NE(board.model().overlayPixel(100, 50), kWhite);
    board.mouseReleased({QPoint(180, 150)});
    // The delay runs from the release: "2" in the box is 2000 ms. The test then calls the timeout
    // handler itself instead of waiting.
    EXPECT_EQ(board.idleTimer()->interval(), 2000);
    EXPECT_TRUE(board.idleTimer()->isActive());
    board.idleTimerTimeout();
    EXPECT_TRUE(board.model().overlayBlank());
    // Laser ink leaves no trace besides the overlay: no inked area on the page, no undo step and
    // nothing that would need saving.
    EXPECT_EQ(board.model().pageInked(), QRect());
    EXPECT_FALSE(board.canUndo());
    EXPECT_FALSE(board.hasUnsavedInk());
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(Pens, TheLaserDelayIsReadFromTheBoxWithinItsBounds) {
    const struct {
        const char* text;
        // Milliseconds, held between 500 and 120000, or -1 for text that is no usable delay. "0.1"
        // would be 100 ms and is raised to 500, but a negative number is refused, not raised.
        int ms;
    } cases[] = {{"1.5", 1500}, {"0.5", 500}, {"0.1", 500}, {"120", 120000}, {"999999999999", 120000},
                 {" 3 ", 3000}, {"", -1},     {"1.2.3", -1}, {"-1", -1},      {"abc", -1}};
    for (const auto& c : cases) EXPECT_EQ(laserDelayMs(QString::fromLatin1(c.text)), c.ms) << c.text;
    // No number: the user is told, and the first delay is used.
    board.setLaserDelayText(QString());
    stroke(ToolId::Laser, {{20, 50}, {180, 50}});
    // One message in all for the empty box, although a whole stroke was drawn with it.
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(board.idleTimer()->interval(), 1500);
}

TEST_F(Pens, LiveModeGoesSeeThroughThenPassesInputAndLeavingTheBoardEndsIt) {
    std::vector<LiveMode> told;
    QObject::connect(&board, &BoardController::liveModeChanged, [&](LiveMode m) { told.push_back(m); });
    stroke(ToolId::Pencil, {{20, 50}, {180, 50}});
    // The key enters live mode from the frozen board; the later steps use liveCommand, which
    // switches between drawing and passing input through.
    board.keyPressed(Qt::Key_F10, {});
    EXPECT_EQ(view.live, LiveMode::Drawing);
    // The desktop shows through where the page is white; the ink stays opaque.
    const QImage out = shown();
    // A pixel of 0 is fully transparent, so neither the white page nor the stored desktop picture
    // is painted there.
    EXPECT_EQ(out.pixel(100, 100), 0u);
    EXPECT_EQ(out.pixel(100, 50), qRgb(255, 255, 0));
    board.liveCommand();
    EXPECT_EQ(view.live, LiveMode::PassThrough);
    board.liveCommand();
    EXPECT_EQ(view.live, LiveMode::Drawing);
    board.leaveBoard();
    EXPECT_EQ(view.live, LiveMode::Frozen);
    // The signal must come once for each change and in this order, including the return to Frozen
    // when the board is left.
    EXPECT_EQ(told, (std::vector<LiveMode>{LiveMode::Drawing, LiveMode::PassThrough, LiveMode::Drawing,
                                           LiveMode::Frozen}));
    EXPECT_FALSE(board.model().liveDesktop());
}

TEST_F(Pens, WithoutCompositingLiveModeSaysSoAndTheBoardStaysFrozen) {
    // Set before the command, so that the board meets a view that cannot be see-through.
    view.canShowThrough = false;
    board.liveCommand();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(prompts.asked[0].text.contains(QStringLiteral("合成"))) << prompts.asked[0].text.toStdString();
    EXPECT_EQ(board.liveMode(), LiveMode::Frozen);
    // The stored desktop picture is still drawn under the page, which is how the frozen board
    // looks.
    EXPECT_EQ(shown().pixel(100, 100), kPlain);
}

}  // namespace
