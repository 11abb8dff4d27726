/*
 * Draws with the board's tools and checks single pixels of the page and the overlay. Most tests
 * set the tool in the board's state and call the controller's drawShape directly; a committed
 * shape lands on the page as an undo step, while a preview stays on the overlay. The tests with
 * extreme widths go through the mouse handlers instead. The pen width comes from the text of its
 * box, so tests change it there, and a fake platform, view and prompts stand in for the real ones.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>

#include "board/BoardController.h"
#include "graphics/Graphics.h"
#include "support/FakePlatform.h"
#include "support/QuietBoardView.h"
#include "support/ScriptedPrompts.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlack = 0xFF000000;

// A 240 x 200 board with a 4 px red pen. The reference board is taken from the controller, so it
// must stay declared after it.
struct Drawing : ::testing::Test {
    FakePlatform platform;
    ScriptedPrompts prompts;
    BoardController controller{QSize(240, 200), platform, prompts};
    BoardModel& board = controller.model();
    QuietBoardView view;

    Drawing() {
        controller.setView(&view);
        controller.setPenWidthText(QStringLiteral("4"));
        controller.setPenColor(clRed);
    }
    // Sets the tool straight in the state, without the controller's tool selection. With commit
    // false only a preview is drawn. Variant 1 is the shape with Ctrl, 2 the one with Alt, 0 the
    // plain one.
    void draw(const char* tool, QPoint p1, QPoint p2, bool commit = true, int variant = 0) {
        board.state.CurrentTool = toolNamed(tool);
        controller.drawShape(p1, p2, commit, variant);
    }
    // Counts the steps of the first page only, the one these tests draw on.
    int undoSteps() const { return int(controller.history().undoDepth(0)); }
    QRgb page(int x, int y) { return board.page().pixel(x, y); }
    // Both ends count, and only pure red does, so the blended pixels of a smooth edge are left
    // out.
    int redRun(int y, int x0, int x1) {  // how many red pixels along a row
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += page(x, y) == kRed;
        return n;
    }
};

}  // namespace

TEST_F(Drawing, EachToolPutsInkWhereItsShapeIs) {
    struct Case {
        const char* tool;
        QPoint p1, p2;
        int variant;
        std::vector<std::pair<QPoint, QRgb>> expect;
    };
    // Each case pairs points that must have ink with points that must not. For the rectangle with
    // Ctrl, the width 80 - 20 = 60 is used as the height too, so the bottom edge is at y = 80 and
    // the dragged 160 is ignored.
    const Case cases[] = {
        {"qianbi", {10, 10}, {100, 10}, 0, {{{50, 10}, kRed}, {{50, 14}, kWhite}}},
        {"zhixian", {10, 50}, {190, 50}, 0, {{{50, 50}, kRed}, {{50, 45}, kWhite}}},
        // Alt: a barb 30 px from the start, leaning back to (10, 65).
        {"zhixian", {10, 50}, {190, 50}, 2, {{{25, 57}, kRed}, {{25, 43}, kWhite}}},
        {"jiantou", {20, 100}, {150, 100}, 0, {{{60, 100}, kRed}, {{140, 105}, kRed}, {{140, 95}, kRed}}},
        // Ctrl: two shafts 5 px either side with a gap between, bigger barbs.
        {"jiantou",
         {20, 100},
         {150, 100},
         1,
         {{{60, 95}, kRed}, {{60, 105}, kRed}, {{60, 100}, kWhite}, {{130, 110}, kRed}}},
        {"juxing", {20, 20}, {80, 60}, 0, {{{50, 20}, kRed}, {{80, 40}, kRed}, {{50, 40}, kWhite}}},
        {"juxing", {80, 60}, {20, 20}, 0, {{{50, 20}, kRed}, {{50, 40}, kWhite}}},    // dragged up-left
        {"juxing", {20, 20}, {80, 160}, 1, {{{50, 80}, kRed}, {{50, 120}, kWhite}}},  // Ctrl: 60 x 60
        {"juxing", {20, 20}, {20, 90}, 1, {{{20, 50}, kWhite}}},                      // side 0
        {"shixinjuxing", {20, 20}, {80, 60}, 0, {{{50, 40}, kRed}, {{85, 40}, kWhite}}},
        {"tuoyuan", {20, 20}, {80, 60}, 0, {{{50, 20}, kRed}, {{50, 40}, kWhite}, {{21, 21}, kWhite}}},
        {"shixintuoyuan", {20, 20}, {80, 60}, 0, {{{50, 40}, kRed}, {{21, 21}, kWhite}}},
    };
    for (const auto& c : cases) {
        // Wiped by hand, so that ink from the case before cannot satisfy or spoil this one.
        board.page().fill(kWhite);
        draw(c.tool, c.p1, c.p2, true, c.variant);
        for (const auto& [where, colour] : c.expect)
            EXPECT_EQ(page(where.x(), where.y()), colour)
                << c.tool << " variant " << c.variant << " at " << where.x() << "," << where.y();
    }
}

TEST_F(Drawing, PencilIsCrispAndEverythingElseSmooth) {
    // Collects the different colours down one column that crosses the slanted line. A crisp line
    // gives just paper and ink; a smooth one adds blends of the two.
    auto shades = [&](int x) {
        std::set<QRgb> seen;
        for (int y = 0; y < 200; ++y) seen.insert(page(x, y));
        return seen;
    };
    draw("qianbi", {10, 10}, {200, 150});
    EXPECT_EQ(shades(100), (std::set<QRgb>{kWhite, kRed}));
    board.page().fill(kWhite);
    draw("zhixian", {10, 10}, {200, 150});
    EXPECT_GT(shades(100).size(), 2u) << "anti-aliased edges";
}

TEST_F(Drawing, CtrlLineIsDottedUnlessItComesFromThePencil) {
    draw("zhixian", {10, 50}, {210, 50}, true, 1);
    // A solid line would give 200 - 20 + 1 = 181 red pixels. The bounds are wide because only the
    // presence of both dots and gaps matters, not their exact pattern.
    const int dotted = redRun(50, 20, 200);
    EXPECT_GT(dotted, 40);
    EXPECT_LT(dotted, 140);
    board.page().fill(kWhite);
    // This flag marks a straight line that comes from the pencil with Ctrl held. It must be solid,
    // although the variant is the same as above.
    board.state.CtrlLineMode = true;
    draw("zhixian", {10, 50}, {210, 50}, true, 1);
    EXPECT_EQ(redRun(50, 20, 200), 181);
}

TEST_F(Drawing, WhiteInkIsNearWhiteAndStaysVisible) {
    controller.setPenColor(clWhite);
    draw("shixinjuxing", {10, 10}, {40, 40});
    // Pure white would be the same as the empty page, so white ink is stored as (255, 250, 250).
    EXPECT_EQ(page(20, 20), kVisibleWhite);
    EXPECT_EQ(qRed(page(20, 20)), 255);
    EXPECT_EQ(qGreen(page(20, 20)), 250);
    EXPECT_EQ(qBlue(page(20, 20)), 250);
}

TEST_F(Drawing, PreviewsReplaceEachOtherOnTheOverlayAndLeaveThePage) {
    draw("juxing", {10, 10}, {50, 50}, false);
    EXPECT_EQ(board.overlayPixel(30, 10), kRed);
    draw("juxing", {100, 100}, {150, 150}, false);
    EXPECT_EQ(board.overlayPixel(30, 10), kWhite) << "the previous preview is gone";
    EXPECT_EQ(board.overlayPixel(120, 100), kRed);
    EXPECT_EQ(page(120, 100), kWhite);
    EXPECT_EQ(undoSteps(), 0);

    // For the eraser the second point is not a position: its x is the side of the square. From 30
    // with side 40 the last black pixel is 30 + 40 - 1 = 69, so 75 is outside.
    draw("xiangpica", {30, 30}, {40, 0}, false, 1);  // eraser preview: black square of side x2
    EXPECT_EQ(board.overlayPixel(35, 35), kBlack);
    EXPECT_EQ(board.overlayPixel(69, 69), kBlack);
    EXPECT_EQ(board.overlayPixel(75, 35), kWhite);

    draw("quyujietu", {20, 20}, {120, 80}, false);  // capture frame: black, 2 px
    EXPECT_EQ(board.overlayPixel(70, 20), kBlack);
    EXPECT_EQ(board.overlayPixel(70, 50), kWhite);
}

TEST_F(Drawing, EachCommitOutsideAGestureIsOneUndoStep) {
    // Pictures of the page before each commit, to be compared after each undo.
    const QImage blank = board.page().copy();
    draw("qianbi", {10, 10}, {60, 10});
    const QImage before = board.page().copy();
    draw("juxing", {100, 100}, {150, 150});
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_NE(board.page(), before);
    // Steps are undone last first: the rectangle goes and the pencil line stays until the second
    // undo.
    controller.undo();
    EXPECT_EQ(board.page(), before);
    controller.undo();
    EXPECT_EQ(board.page(), blank);
}

TEST_F(Drawing, PolygonCommitDrawsTheClosedOutlineAndEmptiesThePoints) {
    // PolygonPoints and PolygonCount are separate fields, so both are set here and both must be
    // emptied by the commit.
    board.state.PolygonPoints = {QPoint(10, 10), QPoint(100, 10), QPoint(100, 100)};
    board.state.PolygonCount = 3;
    // Stands for a preview left on the overlay while the points were being placed. The commit has
    // to wipe it, which the check at (10, 10) shows.
    board.paintOverlay(QRect(10, 10, 1, 1),
                       [](QPainter& p) { p.fillRect(QRect(10, 10, 1, 1), QColor::fromRgb(kRed)); });
    board.state.CurrentTool = ToolId::Polygon;
    controller.commitPolygon();
    EXPECT_EQ(page(55, 10), kRed);
    // (55, 55) lies on the side from (100, 100) back to (10, 10), which no pair of neighbouring
    // points in the list gives.
    EXPECT_EQ(page(55, 55), kRed) << "closed back to the first point";
    EXPECT_TRUE(board.state.PolygonPoints.isEmpty());
    EXPECT_EQ(board.state.PolygonCount, 0);
    EXPECT_EQ(board.overlayPixel(10, 10), kWhite);
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(Drawing, TextGoesWhereTheTextBoxIsInItsFont) {
    // An unknown family makes Qt fall back to whatever font the machine has. The glyphs then
    // differ between machines, so the test counts inked pixels inside an area instead of comparing
    // exact ones.
    QFont font(QStringLiteral("no such family"));
    font.setPointSize(14);
    font.setBold(true);
    view.text = {QStringLiteral("写字"), QPoint(60, 40), font};
    // The points are both (0, 0) on purpose: the place must come from the view's text box at (60,
    // 40).
    draw("wenzi", {0, 0}, {0, 0});
    int inked = 0, outside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 240; ++x) {
            if (page(x, y) == kWhite) continue;
            (x >= 60 && y >= 40 && x < 120 && y < 70 ? inked : outside)++;
        }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(Drawing, MagnifierClampsTheWidthAndShowsTheSnapshotEnlarged) {
    board.ScreenBitmap = QImage(240, 200, QImage::Format_RGB32);
    board.ScreenBitmap.fill(qRgb(0, 0, 255));
    // One green pixel in a blue snapshot makes the enlargement measurable. At ten times from (10,
    // 10), pixel 10 covers 10 to 19 and pixel 11 covers 20 to 29, so (25, 25) is the middle of the
    // green one and (15, 15) and (45, 45) are blue.
    board.ScreenBitmap.setPixel(11, 11, qRgb(0, 255, 0));
    controller.setPenWidthText(QStringLiteral("20"));
    draw("fangdajing", {10, 10}, {112, 112}, false);
    // The limit is written back to the box, so the user sees the width that is really used.
    EXPECT_EQ(controller.penWidthText(), QStringLiteral("10"));
    // Smooth scaling blends the edges; the middles keep their colours.
    auto green = [&](int x, int y) { return qGreen(board.overlayPixel(x, y)) > 200; };
    auto blue = [&](int x, int y) { return qBlue(board.overlayPixel(x, y)) > 200; };
    EXPECT_TRUE(blue(15, 15) && !green(15, 15));
    EXPECT_TRUE(green(25, 25) && !blue(25, 25)) << "pixel (11, 11) ten times as large";
    EXPECT_TRUE(blue(45, 45) && !green(45, 45));
    EXPECT_EQ(page(25, 25), kWhite);
}

TEST_F(Drawing, AWidthBoxWithoutAWholeNumberDrawsNothingAndSaysSo) {
    // An empty text and a number too large for an int are treated alike: one error message, no ink
    // and no undo step.
    for (const char* text : {"", "99999999999"}) {
        prompts.asked.clear();
        controller.setPenWidthText(QString::fromLatin1(text));
        draw("juxing", {10, 10}, {50, 50});
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("error"));
        EXPECT_EQ(prompts.asked[0].text, QStringLiteral("'%1' is not a valid integer value").arg(text));
        EXPECT_EQ(undoSteps(), 0);
        EXPECT_EQ(page(30, 10), kWhite);
    }
    controller.setPenWidthText(QStringLiteral("04"));
    draw("juxing", {10, 10}, {50, 50});
    EXPECT_EQ(page(30, 10), kRed) << "leading zeros are a number";
}

TEST(FontStyle, TheFirstStyleInTheOrderWinsExceptBoldItalic) {
    struct Case {
        bool bold, italic, underline, strikeOut;
        gfx::FontStyle style;
    };
    using S = gfx::FontStyle;
    // Bold with italic comes first, whatever else is set. After that strikeout beats underline,
    // and underline beats bold or italic alone, so bold with underline gives Underline.
    const Case cases[] = {
        {false, false, false, false, S::Regular},  {true, false, false, false, S::Bold},
        {false, true, false, false, S::Italic},    {true, true, false, false, S::BoldItalic},
        {false, false, true, false, S::Underline}, {false, false, false, true, S::Strikeout},
        {true, true, true, true, S::BoldItalic},   {false, false, true, true, S::Strikeout},
        {true, false, true, false, S::Underline},  {false, true, false, true, S::Strikeout},
        {true, false, false, true, S::Strikeout},  {false, true, true, false, S::Underline},
    };
    for (const auto& c : cases) {
        QFont f;
        f.setBold(c.bold);
        f.setItalic(c.italic);
        f.setUnderline(c.underline);
        f.setStrikeOut(c.strikeOut);
        EXPECT_EQ(gfx::fontStyleOf(f), c.style) << c.bold << c.italic << c.underline << c.strikeOut;
    }
}

namespace {

struct ExtremeWidths : Drawing {
    QRgb overlay(int x, int y) const { return board.overlayPixel(x, y); }
};

}  // namespace

// The width box holds any int; none of them may overflow the sizes made from it.
TEST_F(ExtremeWidths, EraserAndMagnifierStayDefinedAndQuiet) {
    struct Case {
        int width;
        bool downRight;  // which way the eraser's square lies from the cursor
    };
    // Ten times 214748365 is 2147483650, just past the largest int, 2147483647, so this width
    // catches an overflow that INT_MAX might hide. INT_MIN is the negative extreme, where the
    // square lies up and to the left of the cursor.
    for (const Case c : {Case{INT_MAX, true}, Case{214748365, true}, Case{INT_MIN, false}}) {
        const QString text = QString::number(c.width);
        prompts.asked.clear();

        // The eraser: its preview and the wiping while the left button is held.
        board.page().fill(kRed);
        board.state.CurrentTool = ToolId::Eraser;
        controller.setPenWidthText(text);
        controller.mousePressed({QPoint(100, 100), true});
        controller.mouseMoved({QPoint(120, 110), true});
        // The board's corner that the square reaches towards; behind is one pixel from the cursor
        // on the opposite side, where nothing may change.
        const QPoint ahead = c.downRight ? QPoint(239, 199) : QPoint(0, 0);
        const QPoint behind = c.downRight ? QPoint(119, 109) : QPoint(121, 111);
        EXPECT_EQ(overlay(ahead.x(), ahead.y()), kBlack) << c.width;
        EXPECT_EQ(overlay(behind.x(), behind.y()), kWhite) << c.width;
        EXPECT_EQ(page(ahead.x(), ahead.y()), kWhite) << c.width << ": wiped to the board's edge";
        // For the positive widths (119, 109) lies down and to the right of the press at (100,
        // 100). That it is still red shows that the press alone wipes nothing and only the move
        // does.
        EXPECT_EQ(page(behind.x(), behind.y()), kRed) << c.width;
        // Ends the eraser's gesture before the tool changes, so the magnifier starts without a
        // button held.
        controller.mouseReleased({QPoint(120, 110)});

        // The magnifier: at most ten times, nothing for a zoom below one.
        board.ScreenBitmap = QImage(240, 200, QImage::Format_RGB32);
        board.ScreenBitmap.fill(qRgb(0, 0, 255));
        board.state.CurrentTool = ToolId::Magnifier;
        controller.setPenWidthText(text);
        // No button is held: the magnifier follows the bare pointer.
        controller.mouseMoved({QPoint(50, 50)});
        const bool magnified = c.width > 0;
        // A positive width is cut to 10 in the box, while INT_MIN stays as it was typed and
        // nothing is magnified.
        EXPECT_EQ(controller.penWidthText(), magnified ? QStringLiteral("10") : text);
        const QRgb shown = overlay(150, 150);
        // Blue comes only from the snapshot, so it appears at (150, 150) exactly when the
        // magnifier has drawn.
        EXPECT_EQ(qBlue(shown) > 200 && qRed(shown) < 50, magnified) << c.width;
        EXPECT_TRUE(prompts.asked.empty()) << c.width << ": a width is no error";
    }
}
