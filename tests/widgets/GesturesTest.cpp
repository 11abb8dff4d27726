/*
 * Sends synthetic mouse events to the board's overlay and checks what each tool leaves behind. A
 * test picks its tool by clicking a toolbar button, plays presses, moves and releases through one
 * helper, then reads single pixels: the page holds committed ink, the overlay holds previews, and
 * white in the overlay means nothing is drawn there. Tests that choose no tool rely on the pencil
 * being current at the start. Events are handled synchronously, so results can be read right after
 * each call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "support/AppFixture.h"
#include "tools/Tools.h"
#include "toolbar/ToolbarButtons.h"
#include "support/Keys.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// Separate bits, so that Ctrl | Alt is a case of its own; send() turns them into Qt's modifier
// flags.
enum Mods { None = 0, Ctrl = 1, Alt = 2 };

// Mouse events as the window system delivers them to the board's overlay.
class Mouse {
public:
    explicit Mouse(QWidget* target) : target_(target) {}
    void press(QPoint p, Qt::MouseButton button = Qt::LeftButton, int mods = None) {
        // held_ changes before the event is built, because Qt reports the buttons as they are
        // after the event: a press includes its own button, a release no longer does.
        held_ |= button;
        send(QEvent::MouseButtonPress, p, button, mods);
    }
    void move(QPoint p, int mods = None) { send(QEvent::MouseMove, p, Qt::NoButton, mods); }
    void release(QPoint p, Qt::MouseButton button = Qt::LeftButton, int mods = None) {
        held_ &= ~Qt::MouseButtons(button);
        send(QEvent::MouseButtonRelease, p, button, mods);
    }
    // Only the release carries releaseMods; the press and the moves go without modifiers. No move
    // is sent to the end point, so a tool that commits at the last move sees it only if it is also
    // the last entry of the list.
    void drag(QPoint from, std::initializer_list<QPoint> through, QPoint to, int releaseMods = None,
              Qt::MouseButton button = Qt::LeftButton) {
        press(from, button);
        for (QPoint p : through) move(p);
        release(to, button, releaseMods);
    }

private:
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, int mods) {
        Qt::KeyboardModifiers m;
        if (mods & Ctrl) m |= Qt::ControlModifier;
        if (mods & Alt) m |= Qt::AltModifier;
        // Moves pass held_ as well, which lets a handler tell a drag from a hover and a left drag
        // from a middle one.
        QMouseEvent e(type, QPointF(p), target_->mapToGlobal(QPointF(p)), button, held_, m);
        QApplication::sendEvent(target_, &e);
    }
    QWidget* target_;
    Qt::MouseButtons held_;
};

class Gestures : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        board->ShowBoard();
        // The target is the board's overlay widget. Mouse keeps a plain pointer and does not own
        // it.
        mouse = std::make_unique<Mouse>(board->Image_temp);
    }
    void choose(int button) { toolbar->button(button)->click(); }
    QRgb page(int x, int y) const { return board->model().page().pixel(x, y); }
    QRgb overlay(int x, int y) const { return board->model().overlayPixel(x, y); }
    int count(const QString& kind) const {
        int n = 0;
        for (const auto& a : prompts.asked) n += a.kind == kind;
        return n;
    }
    std::unique_ptr<Mouse> mouse;
};

}  // namespace

TEST_F(Gestures, ShapeToolsPreviewFromTheStartToThePreviousPointAndCommitOnRelease) {
    struct Case {
        int button;
        QPoint probe;  // on the committed shape
    };
    // With a shape from (50, 50) to (150, 150), (100, 100) is the middle of the diagonal and the
    // centre of the box, (50, 100) lies on the left side, and (100, 50) on the top.
    const Case cases[] = {{2, {100, 100}}, {3, {100, 100}}, {4, {50, 100}},
                          {5, {100, 50}},  {6, {100, 100}}, {7, {100, 100}}};
    for (const auto& c : cases) {
        // Refilled for each tool; otherwise red left by the previous shape could satisfy the next
        // probe.
        board->model().page().fill(kWhite);
        choose(c.button);
        mouse->press({50, 50});
        EXPECT_EQ(board->state().DrawState, toolOfButton(c.button));
        mouse->move({120, 120});
        mouse->move({150, 150});
        EXPECT_EQ(page(c.probe.x(), c.probe.y()), kWhite) << "only a preview while dragging";
        EXPECT_FALSE(board->model().overlayBlank()) << c.button;
        mouse->release({400, 400});  // the release point is not used: the last move is
        EXPECT_EQ(page(c.probe.x(), c.probe.y()), kRed) << c.button;
        // A line drawn to the release point (400, 400) would pass through (300, 300), so white
        // here shows that it stopped at the last move.
        EXPECT_EQ(page(300, 300), kWhite) << c.button;
        EXPECT_EQ(board->state().DrawState, ToolId::None);
    }
}

TEST_F(Gestures, PreviewTrailsTheCursorByOneEvent) {
    choose(4);
    mouse->press({50, 50});
    mouse->move({100, 100});
    // The box previewed so far has no size. After the second move the preview reaches (100, 100),
    // and its bottom side covers (75, 100); the bottom side of a box to (150, 150) would cover
    // (125, 150), which is still blank.
    EXPECT_EQ(overlay(75, 100), kWhite) << "first move previews from start to start";
    mouse->move({150, 150});
    EXPECT_EQ(overlay(75, 100), kRed);
    EXPECT_EQ(overlay(125, 150), kWhite);
}

TEST_F(Gestures, PencilStrokeDrawsEachSegmentAndTakesOneUndoCopy) {
    // A blue pixel written straight into the page, outside any gesture. It makes the page differ
    // from a blank one, so an undo that merely cleared the page would fail the comparison.
    board->model().page().setPixel(5, 5, qRgb(0, 0, 255));
    const QImage before = board->model().page().copy();
    // The two moves give the segments 100 to 150 and 150 to 200, each probed at its middle. A copy
    // for undo taken at every segment would bring back only half of the stroke.
    mouse->drag({100, 100}, {{150, 100}, {200, 100}}, {200, 100});
    EXPECT_EQ(page(125, 100), kRed);
    EXPECT_EQ(page(175, 100), kRed);
    EXPECT_TRUE(toolbar->button(22)->isEnabled());
    toolbar->button(22)->click();
    EXPECT_EQ(board->model().page(), before) << "undo takes back the whole stroke";
}

TEST_F(Gestures, CtrlTurnsTheRestOfAPencilStrokeIntoOneSolidLine) {
    mouse->press({100, 100});
    mouse->move({150, 100});
    // Taken before the Ctrl move, so the comparison at the end also fails if that move leaves a
    // freehand segment to (200, 200) on the page.
    const QImage freehand = board->model().page().copy();
    mouse->move({200, 200}, Ctrl);  // Ctrl first seen here: the line starts here
    EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("zhixian"));
    EXPECT_TRUE(toolbar->button(1)->isChecked()) << "the pencil button stays pressed";
    mouse->move({300, 200}, Ctrl);
    mouse->move({400, 200}, Ctrl);
    // Ctrl is still down here. On a release with the line tool it means a dotted line, but a line
    // begun from a pencil stroke must stay solid, hence the two probes close together at 220 and
    // 222.
    mouse->release({400, 200}, Qt::LeftButton, Ctrl);
    EXPECT_EQ(page(125, 100), kRed) << "the freehand part stays";
    EXPECT_EQ(page(250, 200), kRed) << "the line to the last position before the release";
    EXPECT_EQ(page(220, 200), kRed) << "solid, not dotted";
    EXPECT_EQ(page(222, 200), kRed);
    EXPECT_EQ(page(395, 200), kRed) << "up to the last move before the release";
    EXPECT_EQ(page(420, 200), kWhite);
    EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("qianbi"));
    EXPECT_FALSE(board->state().CtrlLineMode);
    toolbar->button(22)->click();
    EXPECT_EQ(board->model().page(), freehand) << "undo removes only the line";
}

TEST_F(Gestures, LineReleaseModifiersChooseDottedOrMarked) {
    struct Case {
        int mods;
        bool gaps;   // dotted
        bool marks;  // barbs every 30 px
    };
    for (const Case c :
         {Case{None, false, false}, Case{Ctrl, true, false}, Case{Alt, false, true}, Case{Ctrl | Alt, true, false}}) {
        board->model().page().fill(kWhite);
        choose(2);
        // The modifiers are given to the release alone, so the style is decided there and not at
        // the press.
        mouse->drag({50, 300}, {{300, 300}, {400, 300}}, {400, 300}, c.mods);
        int red = 0;
        // The loop covers 230 columns, 60 to 289, all within the line from 50 to 400. A solid line
        // colours every one of them, so a smaller count means gaps.
        for (int x = 60; x < 290; ++x) red += page(x, 300) == kRed;
        EXPECT_EQ(red < 230, c.gaps) << c.mods;
        // A barb from (80, 300), 30 px along the line, to (50, 315) passes its halfway point at
        // about (65, 307). With Ctrl and Alt together no barb is expected: the dotted style wins.
        EXPECT_EQ(page(65, 307) == kRed, c.marks) << c.mods;  // the first barb leans back to (50, 315)
    }
}

TEST_F(Gestures, AClickWithoutMovingChangesNothingAndLeavesNoUndoStep) {
    mouse->drag({50, 50}, {{150, 50}}, {150, 50});  // ink first, with the pencil
    const QImage stroke = board->model().PageBitmap.copy();
    ASSERT_EQ(page(100, 50), kRed);

    // A shape of no size and a pencil press alone show nothing: undo still has only the stroke.
    for (int button : {6, 2, 1}) {
        choose(button);
        mouse->press({200, 200});
        mouse->release({200, 200});
        EXPECT_EQ(board->model().PageBitmap, stroke) << button;
        // The depth is checked as well as the pixels, because a copy saved for a gesture that drew
        // nothing would leave the page unchanged and still cost the user one undo that seems to do
        // nothing.
        EXPECT_EQ(board->controller().history().undoDepth(0), 1u) << button;
    }
    ASSERT_TRUE(toolbar->button(22)->isEnabled());
    toolbar->button(22)->click();
    EXPECT_EQ(page(100, 50), kWhite) << "undo takes back the stroke, the last change";
    EXPECT_FALSE(toolbar->button(22)->isEnabled());
}

TEST_F(Gestures, AMiddleButtonDragShowsNoPreviewButStillCommits) {
    choose(4);
    mouse->press({50, 50}, Qt::MiddleButton);
    mouse->move({100, 100});
    mouse->move({150, 150});
    // Two moves would already show a preview with the left button, as the trailing preview needs
    // only one earlier move.
    EXPECT_TRUE(board->model().overlayBlank());
    mouse->release({150, 150}, Qt::MiddleButton);
    EXPECT_EQ(page(50, 50), kRed) << "a box from the press point to the last move";
}

TEST_F(Gestures, TextPressesAlternateBetweenPlacingTheBoxAndCommittingIt) {
    choose(8);
    mouse->press({120, 80});
    mouse->release({120, 80});
    EXPECT_FALSE(board->Edit1->isHidden());
    EXPECT_EQ(board->Edit1->pos(), QPoint(120, 80));
    EXPECT_TRUE(board->Edit1->text().isEmpty());
    board->Edit1->setText(QStringLiteral("标注"));
    // Pressed far from the box on purpose: the second press only ends the typing, and its own
    // position must receive neither the text nor a new box.
    mouse->press({400, 400});
    mouse->release({400, 400});
    EXPECT_TRUE(board->Edit1->isHidden());
    int inked = 0;
    // Scans 50 x 30 pixels from the box's corner. More than 20 inked ones are enough, so the check
    // does not depend on how a font shapes the glyphs.
    for (int y = 80; y < 110; ++y)
        for (int x = 120; x < 170; ++x) inked += page(x, y) != kWhite;
    EXPECT_GT(inked, 20) << "the text lands where the box was";
    EXPECT_EQ(page(405, 405), kWhite);
}

TEST_F(Gestures, PolygonMarksLeftPressesAndARightPressCommits) {
    choose(10);
    mouse->press({100, 100});
    mouse->release({100, 100});
    // The ring is probed 2 px left of its centre, and the centre itself stays white, which is the
    // overlay's empty colour.
    EXPECT_EQ(overlay(98, 100), kRed) << "a red ring marks the point";
    EXPECT_EQ(overlay(100, 100), kWhite) << "with a see-through middle";
    mouse->press({300, 100});
    mouse->release({300, 100});
    mouse->press({300, 300});
    // The right button while the left one is held: the point goes in first.
    mouse->press({100, 300}, Qt::RightButton);
    // The right press adds (100, 300) as the fourth corner and commits at once. The bottom side
    // then runs through (200, 300), and the closing side from (100, 300) to (100, 100) runs
    // through (100, 200).
    EXPECT_TRUE(board->state().PolygonPoints.isEmpty());
    EXPECT_EQ(page(200, 300), kRed) << "the edge to the last point";
    EXPECT_EQ(page(100, 200), kRed) << "closed back to the first";
    EXPECT_TRUE(board->isVisible()) << "the polygon's right press does not leave the board";
}

TEST_F(Gestures, EraserWipesOneSquarePerMoveWithItsPreviewFollowing) {
    auto& m = board->model();
    // The painter is a temporary, so it is finished at the end of the statement; a QImage cannot
    // be painted by two painters at once, and the eraser paints this page later.
    QPainter(&m.page()).fillRect(QRect(0, 0, 500, 500), Qt::red);
    choose(14);
    mouse->move({300, 300});  // no button: only the preview
    EXPECT_EQ(overlay(310, 310), 0xFF000000u);
    EXPECT_EQ(page(310, 310), kRed);
    mouse->press({100, 100});
    mouse->move({110, 110});
    // The square is 40 px wide with its top-left corner at the cursor, so a move to (110, 110)
    // wipes 110 to 149 both ways and leaves 150.
    EXPECT_EQ(page(110, 110), kWhite);
    EXPECT_EQ(page(149, 149), kWhite);
    EXPECT_EQ(page(150, 150), kRed) << "right and bottom edges excluded";
    mouse->move({300, 110});
    // The next square starts at x = 300. Moves are not joined, so the columns from 150 to 299 keep
    // their ink.
    EXPECT_EQ(page(200, 120), kRed) << "nothing in between two moves";
    mouse->release({300, 110});
    toolbar->button(22)->click();
    EXPECT_EQ(page(110, 110), kRed) << "one undo copy from the press";
}

TEST_F(Gestures, AToolChosenByKeyMidEraserDragLeavesTheErasingAtTheBoxsWidth) {
    auto& m = board->model();
    QPainter(&m.page()).fillRect(QRect(0, 0, 500, 500), Qt::red);
    choose(14);
    mouse->press({100, 100});
    mouse->move({110, 110});
    typeKey(board->Image_temp, Qt::Key_F5);  // the pencil, the button still held
    ASSERT_EQ(toolName(board->state().CurrentTool), QStringLiteral("qianbi"));
    // CurrentTool is already the pencil, yet the drag that began with the eraser must end with it:
    // this move wipes 300 to 339 instead of drawing a line from (110, 110).
    mouse->move({300, 300});
    EXPECT_EQ(page(300, 300), kWhite) << "the drag goes on erasing";
    EXPECT_EQ(page(339, 339), kWhite) << "a square of the width box's 4 x 10";
    EXPECT_EQ(page(340, 340), kRed);
    mouse->release({300, 300});
}

TEST_F(Gestures, BoxEraserGrowsRightAndDownAndWipesOnRelease) {
    auto& m = board->model();
    QPainter(&m.page()).fillRect(QRect(0, 0, 500, 500), Qt::red);
    choose(15);
    mouse->press({100, 100});
    mouse->move({200, 180});
    EXPECT_FALSE(board->Shape2->isHidden());
    EXPECT_EQ(board->Shape2->geometry(), QRect(100, 100, 100, 80));
    mouse->move({50, 300});  // left of the origin: the box keeps its size
    EXPECT_EQ(board->Shape2->geometry(), QRect(100, 100, 100, 80));
    EXPECT_EQ(page(150, 150), kRed) << "nothing wiped before the release";
    // The last move was at (50, 300), so the wiped area cannot come from it: it spans press to
    // release, 100 to 199 across and 100 to 179 down, with the far edges excluded.
    mouse->release({200, 180});
    EXPECT_TRUE(board->Shape2->isHidden());
    EXPECT_EQ(page(100, 100), kWhite);
    EXPECT_EQ(page(199, 179), kWhite);
    EXPECT_EQ(page(200, 180), kRed);
    EXPECT_TRUE(toolbar->button(22)->isEnabled());

    // Dragged up and to the left: the box never grew, the rectangle between the points goes.
    mouse->drag({400, 400}, {{350, 350}}, {300, 300});
    EXPECT_EQ(board->Shape2->geometry().size(), QSize(0, 0));
    // The wiped rectangle is built from the two end points in either order, here 300 to 399 both
    // ways, although the box on screen stayed at no size.
    EXPECT_EQ(page(350, 350), kWhite);
    EXPECT_EQ(page(400, 400), kRed);
}

TEST_F(Gestures, MagnifierTakesAFreshSnapshotAtEachPressAndFollowsTheCursor) {
    choose(18);
    mouse->press({100, 100});
    mouse->release({100, 100});
    mouse->move({200, 150});
    EXPECT_EQ(overlay(250, 200), platform.desktopFill) << "the enlarged snapshot";
    // Ink drawn since shows, enlarged, from the next press on: the board is the screen.
    QPainter(&board->model().page()).fillRect(QRect(205, 155, 60, 60), Qt::red);
    board->model().publish(QRect(205, 155, 60, 60));
    mouse->move({200, 150});
    // A move alone keeps using the snapshot of the last press, so the red square stays unseen
    // until the press below takes a new one.
    EXPECT_EQ(overlay(250, 200), platform.desktopFill);
    mouse->press({200, 150});
    mouse->release({200, 150});
    mouse->move({200, 150});
    EXPECT_EQ(overlay(250, 200), kRed);
}

TEST_F(Gestures, AreaScreenshotCopiesTheSnapshotOfItsButtonNotLaterInkAndLeavesTheBoard) {
    QGuiApplication::clipboard()->clear();
    struct Case {
        QPoint from, to;
        QSize picture;
    };
    // The same area dragged in both directions: 150 - 50 = 100 wide and 130 - 60 = 70 high,
    // whichever corner comes first.
    for (const Case c : {Case{{50, 60}, {150, 130}, {100, 70}}, Case{{150, 130}, {50, 60}, {100, 70}}}) {
        board->ShowBoard();
        // Each round ends with a red page and a hidden board. Without showing and clearing it
        // again, the snapshot taken by the button would contain the previous round's ink.
        board->ClearPage();
        choose(20);
        // Ink drawn after the button is not in the snapshot it copies from.
        QPainter(&board->model().page()).fillRect(QRect(0, 0, 500, 500), Qt::red);
        board->model().publish(QRect(0, 0, 500, 500));
        prompts.asked.clear();
        mouse->drag(c.from, {{100, 100}}, c.to);
        const QImage copied = QGuiApplication::clipboard()->image();
        EXPECT_EQ(copied.size(), c.picture);
        // The alpha byte is forced to opaque so that only the colour is compared, whatever alpha
        // the clipboard's image carries.
        EXPECT_EQ(copied.pixel(10, 10) | 0xFF000000u, platform.desktopFill) << "the snapshot, none of the ink";
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].text, QStringLiteral("区域截图已复制到剪切板中"));
        EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("qianbi"));
        EXPECT_FALSE(board->isVisible());
    }
}

TEST_F(Gestures, AnAreaScreenshotOfNoSizePutsNothingOnTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    choose(20);
    // Both x values are 50, so the width is zero although the height is 140. One zero side is
    // enough to refuse the copy, and the tool still goes back to the pencil.
    mouse->drag({50, 60}, {}, {50, 200});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("截图区域的宽度或高度为零，没有复制截图。"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("qianbi"));
}

TEST_F(Gestures, ARightPressLeavesTheBoardWithAnyToolButThePolygon) {
    for (int button : {1, 4, 8}) {
        // Shown again in every round, since the right press of the round before hid the board.
        board->ShowBoard();
        choose(button);
        mouse->press({200, 200}, Qt::RightButton);
        mouse->release({200, 200}, Qt::RightButton);
        EXPECT_FALSE(board->isVisible()) << button;
        EXPECT_FALSE(toolbar->isExpanded());
    }
}

TEST_F(Gestures, TheReleaseOfARightPressThatLeftTheBoardFinishesNoGesture) {
    // Line, box eraser, area screenshot: each would finish something on a release.
    for (int button : {2, 15, 20}) {
        board->ShowBoard();
        choose(1);
        mouse->drag({50, 50}, {{150, 50}}, {150, 50});
        const QImage stroke = board->model().PageBitmap.copy();
        const std::size_t steps = board->controller().history().undoDepth(0);
        prompts.asked.clear();
        choose(button);
        mouse->press({200, 200}, Qt::RightButton);
        // sendEvent reaches the overlay directly, even though the board is hidden by now, so the
        // rest of the gesture really arrives.
        mouse->move({260, 240});
        mouse->release({260, 240}, Qt::RightButton);
        EXPECT_FALSE(board->isVisible()) << button;
        // Google Test evaluates the streamed text only when the check fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(prompts.asked.empty()) << button << ": " << prompts.asked.front().text.toStdString();
        EXPECT_EQ(board->model().PageBitmap, stroke) << button;
        EXPECT_EQ(board->controller().history().undoDepth(0), steps) << button << ": no step but the stroke's";
    }
}

TEST_F(Gestures, EraserMovesWithAnInvalidWidthReportEveryTimeAndDrawNothing) {
    choose(14);
    toolbar->ComboBox1->setEditText(QString());
    mouse->move({100, 100});
    mouse->move({110, 110});
    // One report per move: a width that stays invalid is not reported just once. Had a 40 px
    // preview been drawn at either position, it would have covered (105, 105).
    EXPECT_EQ(count(QStringLiteral("error")), 2);
    EXPECT_EQ(overlay(105, 105), kWhite);
}
