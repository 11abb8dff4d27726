/*
 * Presses toolbar buttons by number and checks what the command leaves behind: the current tool,
 * the cursor, the page's pixels, the grid, the text box, and which windows are showing. AppFixture
 * supplies the toolbar, the board, the fake platform and the scripted prompts. A test sets a
 * dialog's answer before the click, because the command reads it while it runs, then looks at the
 * model, prompts.asked or platform.calls. Plain click() carries no modifier keys, so tests that
 * need Ctrl either set CtrlDown by hand or send a real mouse click.
 */
#include <optional>
#include <gtest/gtest.h>

#include <QPainter>
#include <QAbstractItemView>
#include <QTest>

#include "support/AppFixture.h"
#include "tools/Tools.h"

using namespace kivo;
using namespace kivo::test;

using Commands = AppFixture;

TEST_F(Commands, ToolButtonsChooseTheirToolCursorAndPressedButton) {
    struct Case {
        int button;
        const char* tool;
        Qt::CursorShape cursor;
    };
    // No button follows itself here, because a second click on 10 or 18 goes back to qianbi.
    // Button 1 stands last so that its click has to take the tool away from fangdajing; in the
    // first row it could pass without changing anything.
    const Case cases[] = {
        {2, "zhixian", Qt::BitmapCursor},        {3, "jiantou", Qt::BitmapCursor},
        {4, "juxing", Qt::BitmapCursor},         {5, "tuoyuan", Qt::BitmapCursor},
        {6, "shixinjuxing", Qt::BitmapCursor},   {7, "shixintuoyuan", Qt::BitmapCursor},
        {8, "wenzi", Qt::IBeamCursor},           {14, "xiangpica", Qt::ArrowCursor},
        {15, "xiangpikuangca", Qt::ArrowCursor}, {10, "duobianxing", Qt::ArrowCursor},
        {18, "fangdajing", Qt::SizeAllCursor},   {1, "qianbi", Qt::BitmapCursor},
    };
    for (const auto& c : cases) {
        toolbar->button(c.button)->click();
        EXPECT_EQ(toolName(board->state().CurrentTool), QString::fromLatin1(c.tool));
        EXPECT_EQ(board->Image_temp->cursor().shape(), c.cursor) << c.tool;
        EXPECT_TRUE(toolbar->button(c.button)->isChecked()) << c.tool;
    }
}

TEST_F(Commands, PolygonMagnifierAndAboutToggleAgainstTheCurrentTool) {
    enum Button { Polygon = 10, Magnifier = 18, About = 12 };
    struct Case {
        const char* before;
        int clicked;
        const char* after;
        bool aboutShown;
    };
    // With duobianxing current, the About button only ends the polygon: the tool becomes qianbi
    // and no dialog appears. With fangdajing or juxing it shows the dialog and leaves the tool
    // alone.
    const Case cases[] = {
        {"duobianxing", Polygon, "qianbi", false},  {"duobianxing", Magnifier, "fangdajing", false},
        {"duobianxing", About, "qianbi", false},    {"fangdajing", Polygon, "duobianxing", false},
        {"fangdajing", Magnifier, "qianbi", false}, {"fangdajing", About, "fangdajing", true},
        {"juxing", Polygon, "duobianxing", false},  {"juxing", Magnifier, "fangdajing", false},
        {"juxing", About, "juxing", true},
    };
    for (const auto& c : cases) {
        const int select = QString::fromLatin1(c.before) == "duobianxing"  ? 10
                           : QString::fromLatin1(c.before) == "fangdajing" ? 18
                                                                           : 4;
        // Starting from button 1 makes the next click a first click. If duobianxing were still
        // current, clicking 10 to select it would switch it off instead.
        toolbar->button(1)->click();
        toolbar->button(select)->click();
        // The list of prompts grows over the whole test. Without this, the dialog shown by the
        // fangdajing and About row would still be there when the juxing and Polygon row expects
        // none.
        prompts.asked.clear();
        toolbar->button(c.clicked)->click();
        EXPECT_EQ(toolName(board->state().CurrentTool), QString::fromLatin1(c.after)) << c.before << " + " << c.clicked;
        EXPECT_EQ(!prompts.asked.empty(), c.aboutShown) << c.before << " + " << c.clicked;
        if (c.aboutShown) {
            EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("关于"));
        }
    }
}

TEST_F(Commands, ASecondPolygonClickDrawsThePointsAndAnotherToolDropsThem) {
    auto& m = board->model();
    toolbar->button(10)->click();
    EXPECT_TRUE(m.gridVisible()) << "the polygon shows the grid";
    // The points go straight into the state in place of clicks on the board, and the count has to
    // agree with them.
    m.state.PolygonPoints = {QPoint(10, 10), QPoint(200, 10), QPoint(200, 200)};
    m.state.PolygonCount = 3;
    toolbar->button(10)->click();
    // (100, 10) lies on the edge from (10, 10) to (200, 10), so it turns red only if the polygon
    // was really drawn on the page.
    EXPECT_EQ(m.page().pixel(100, 10), qRgb(255, 0, 0));
    EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("qianbi"));
    EXPECT_FALSE(m.gridVisible());

    // Wipes the first polygon; its red edge would otherwise still be under the pixel read at the
    // end.
    m.page().fill(Qt::white);
    toolbar->button(10)->click();
    m.state.PolygonPoints = {QPoint(10, 10), QPoint(200, 10), QPoint(200, 200)};
    toolbar->button(4)->click();
    EXPECT_TRUE(m.state.PolygonPoints.isEmpty());
    EXPECT_FALSE(m.gridVisible());
    EXPECT_EQ(m.page().pixel(100, 10), qRgb(255, 255, 255));
}

// Button 11 switches the grid without touching the tool, while choosing a tool switches it off.
// The third press turns the grid on again so that the click on button 1 has something to hide.
TEST_F(Commands, GridShowsOverAnyToolUntilTheNextToolChoice) {
    toolbar->button(4)->click();
    toolbar->button(11)->click();
    EXPECT_TRUE(board->model().gridVisible());
    EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("juxing"));
    toolbar->button(11)->click();
    EXPECT_FALSE(board->model().gridVisible());
    toolbar->button(11)->click();
    toolbar->button(1)->click();
    EXPECT_FALSE(board->model().gridVisible());
}

TEST_F(Commands, UndoStepsBackThroughAClearAndEachShapeOneAtATime) {
    auto& m = board->model();
    EXPECT_FALSE(toolbar->button(22)->isEnabled());
    // copy() makes a deep copy, so these reference pictures stay as they are however the page is
    // drawn on later.
    const QImage blank = m.page().copy();
    board->state().CurrentTool = ToolId::Rectangle;
    board->DrawShape({10, 10}, {60, 60}, true, 0);
    const QImage withFirst = m.page().copy();
    board->DrawShape({100, 100}, {160, 160}, true, 0);
    const QImage withBoth = m.page().copy();
    ASSERT_TRUE(toolbar->button(22)->isEnabled());
    toolbar->button(13)->click();  // the clear is a step of its own
    EXPECT_TRUE(toolbar->button(22)->isEnabled());
    // Three steps were recorded: two rectangles and the clear. Undo takes the newest first, so the
    // page shows both rectangles, then the first alone, then nothing.
    for (const QImage* expected : {&withBoth, &withFirst, &blank}) {
        // Checked on each turn because click() on a disabled button does nothing, and the picture
        // comparison below would then fail without showing why.
        ASSERT_TRUE(toolbar->button(22)->isEnabled());
        toolbar->button(22)->click();
        EXPECT_EQ(m.page(), *expected);
        EXPECT_TRUE(m.pageShown());
    }
    EXPECT_FALSE(toolbar->button(22)->isEnabled());
}

// The colour box recolours the text box at once, before the text tool is chosen, and choosing that
// tool must not put another colour back.
TEST_F(Commands, TextToolAndColourBoxColourTheTextBox) {
    toolbar->ColorBox1->setCurrentIndex(12);  // blue
    EXPECT_EQ(board->Edit1->palette().color(QPalette::Text), QColor(0, 0, 255));
    toolbar->button(8)->click();
    EXPECT_EQ(board->Edit1->palette().color(QPalette::Text), QColor(0, 0, 255));
}

TEST_F(Commands, AConfirmedFontGoesToTheTextBoxAndItsColourToTheColourBox) {
    const QFont before = board->Edit1->font();
    // An empty answer stands for a cancelled dialog: neither the font nor the drawing colour may
    // change.
    prompts.fontAnswer.reset();
    toolbar->button(9)->click();
    EXPECT_EQ(board->Edit1->font(), before) << "cancelled";
    EXPECT_EQ(toolbar->selectedColor(), clRed);

    const int heightBefore = board->Edit1->height();
    QFont chosen(QStringLiteral("Sans Serif"));
    chosen.setPointSize(36);
    chosen.setItalic(true);
    prompts.fontAnswer = Prompts::FontChoice{chosen, rgbToTColor(0, 128, 0)};
    toolbar->button(9)->click();
    // A point is 1/72 inch, so 36 points come to 36 * 96 / 72 = 48 pixels.
    EXPECT_EQ(board->Edit1->font().pixelSize(), 48) << "36 points on the 96-dpi page";
    EXPECT_TRUE(board->Edit1->font().italic());
    // The box grows with its font's character height; its width stays.
    EXPECT_GT(board->Edit1->height(), heightBefore);
    EXPECT_EQ(board->Edit1->height(), 48 + 2);
    EXPECT_EQ(board->Edit1->width(), 233);
    EXPECT_EQ(toolbar->selectedColor(), rgbToTColor(0, 128, 0)) << "every tool now draws green";
    // The colour travels from the dialog to the colour box and from there into the text box's
    // palette, so both ends are checked.
    EXPECT_EQ(board->Edit1->palette().color(QPalette::Text), QColor(0, 128, 0));
}

TEST_F(Commands, BoardColourTogglesPlainAndSnapshotAndCtrlAsksForTheColourFirst) {
    auto& m = board->model();
    board->ShowBoard();
    // Leaves a tool other than qianbi current, so that the board colour button can be seen to
    // bring qianbi back.
    toolbar->button(4)->click();
    toolbar->button(16)->click();  // first press: the plain colour
    EXPECT_EQ(m.color(), clWhite);
    EXPECT_TRUE(m.background().isNull());
    EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("qianbi"));
    toolbar->button(16)->click();  // back to the snapshot
    EXPECT_EQ(m.color(), clBtnFace);
    EXPECT_FALSE(m.background().isNull());

    // Back to the plain colour, because the Ctrl press that follows behaves differently there: it
    // swaps the colour and stays plain instead of toggling.
    toolbar->button(16)->click();
    toolbar->CtrlDown = true;
    prompts.colorAnswer = clBlack;
    toolbar->button(16)->click();  // a new colour while plain: stays plain, in the new colour
    // The command uses the flag up, which is why the next press has to set it again.
    EXPECT_FALSE(toolbar->CtrlDown);
    EXPECT_EQ(toolbar->BoardColor, clBlack);
    EXPECT_EQ(m.color(), clBlack);
    EXPECT_TRUE(m.background().isNull());

    toolbar->CtrlDown = true;
    prompts.colorAnswer.reset();  // cancelled: the colour stays, the mode still toggles
    toolbar->button(16)->click();
    EXPECT_EQ(toolbar->BoardColor, clBlack);
    EXPECT_EQ(m.color(), clBtnFace);
    // Two entries for the two presses with CtrlDown set: the presses without it opened no dialog.
    EXPECT_EQ(prompts.colorDialogStarts, (std::vector<TColor>{clBlack, clBlack})) << "starts black, keeps the last";
}

TEST_F(Commands, BackToTheDesktopHidesTheBoardAndClicksIntoASlideShow) {
    struct Case {
        std::vector<std::string> titles;
        bool clicks;
    };
    // The expected click is measured from the right edge, so it is worked out from the real screen
    // width. On a screen 800 wide it would land at x = 700.
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    for (const Case& c :
         {Case{{"Terminal", "deck - powerpoint 幻灯片放映"}, true}, Case{{"Terminal", "Slides"}, false}}) {
        board->ShowBoard();
        toolbar->SetToolbarExpanded(true);
        // Drops the calls of the case before; its clickAt would otherwise be counted in the case
        // that expects none.
        platform.calls.clear();
        platform.windowTitles = c.titles;
        toolbar->button(17)->click();
        EXPECT_FALSE(board->isVisible());
        EXPECT_FALSE(toolbar->isExpanded());
        EXPECT_TRUE(board->model().background().isNull());
        EXPECT_EQ(platform.count("clickAt"), c.clicks ? 1 : 0);
        if (c.clicks) {
            // Being the last call matters: the click has to come after the board is out of the
            // way, or it would not reach the slide show.
            EXPECT_EQ(platform.calls.back(), "clickAt:" + std::to_string(width - 100) + ",200,100");
        }
    }
}

TEST_F(Commands, RegionScreenshotWithCtrlSnapsTheBareDesktop) {
    board->ShowBoard();
    QPainter(&board->model().page()).fillRect(QRect(10, 10, 20, 20), Qt::red);
    board->model().publish(QRect(10, 10, 20, 20));
    // What was on the screen at the moment of the grab. Both windows are back by the time the
    // click returns, so this cannot be read afterwards.
    struct Seen {
        bool boardVisible, toolbarVisible;
    };
    for (const bool ctrl : {true, false}) {
        std::optional<Seen> seen;
        // Runs inside the fake grab. If the command takes no grab, seen stays empty, and that is
        // how the pass without Ctrl is told apart.
        platform.onGrab = [&] { seen = Seen{board->isVisible(), toolbar->isVisible()}; };
        board->show();
        QTest::mouseClick(toolbar->button(20), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // With Ctrl the board is out of the snapshot; without, the snapshot is the board's own
        // picture with its ink, whatever another window did meanwhile.
        ASSERT_EQ(seen.has_value(), ctrl);
        if (ctrl) {
            EXPECT_FALSE(seen->boardVisible || seen->toolbarVisible);
        }
        // (20, 20) is inside the red square drawn above. With Ctrl it shows the fake desktop's
        // fill, so no ink got in; without Ctrl it shows the red ink.
        EXPECT_EQ(board->model().snapshot().pixel(20, 20), ctrl ? platform.desktopFill : qRgb(255, 0, 0));
        EXPECT_TRUE(board->isVisible());
        EXPECT_TRUE(toolbar->isVisible());
        EXPECT_FALSE(toolbar->isExpanded());
        EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("quyujietu"));
        EXPECT_TRUE(toolbar->button(20)->isChecked());
        EXPECT_EQ(board->Image_temp->cursor().shape(), Qt::DragCopyCursor);
    }
}

// While the region screenshot waits for the desktop to repaint, a right click on the board, a
// move over the strip, a key and a hotkey must not run in the middle of the command.
TEST_F(Commands, RegionScreenshotHoldsInputBackWhileTheDesktopRepaints) {
    // With this wait the click returns while the command is still half done, and the test can send
    // input into the gap.
    platform.repaintSettle = 120;
    board->ShowBoard();
    toolbar->SetToolbarExpanded(true);
    const int grabs = platform.count("grabDesktop");
    // A picture's cache key changes when the picture is replaced or altered, so an equal key later
    // means the snapshot was left alone.
    const qint64 snapshot = board->model().ScreenBitmap.cacheKey();
    QTest::mouseClick(toolbar->button(20), Qt::LeftButton);
    ASSERT_FALSE(toolbar->isVisible()) << "the command waits with the toolbar out of the way";

    // Sent to the native window rather than to a widget, so that the events take Qt's window-level
    // path as real input does.
    QTest::mouseClick(board->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(400, 300));
    QTest::keyClick(board->windowHandle(), Qt::Key_Escape);
    board->WMHotKey(GlobalKey::F9);
    EXPECT_TRUE(board->isVisible()) << "the board was sent away in the middle of the command";
    EXPECT_FALSE(board->Timer1->isActive()) << "the hotkey ran in the middle of the command";
    EXPECT_EQ(platform.count("grabDesktop"), grabs);
    EXPECT_EQ(board->model().ScreenBitmap.cacheKey(), snapshot);

    ASSERT_TRUE(board->RepaintTimer->isActive());
    // Ends the wait by hand instead of letting the timer run out. The board is still up
    // afterwards, so the Escape sent during the wait was dropped, while the hotkey was kept and
    // runs now.
    board->DesktopRepainted();
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_TRUE(board->isVisible());
    EXPECT_NE(board->model().ScreenBitmap.cacheKey(), snapshot) << "the board's picture, once the wait is over";
    EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("quyujietu"));
    EXPECT_TRUE(board->Timer1->isActive()) << "the held hotkey runs once the command is done";
    QTest::keyClick(board->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(board->isVisible()) << "input flows again";
}

// A click takes the keyboard to the toolbar: after a command that leaves the board up, and when
// the toolbar folds, it goes back to the board; a list dropped down folds with the toolbar.
TEST_F(Commands, TheKeyboardGoesBackToTheBoardAfterAToolbarCommandAndWhenTheToolbarFolds) {
    board->ShowBoard();
    toolbar->SetToolbarExpanded(true);
    // Tells whether the board was given the keyboard since the last call, and resets the record.
    // Calls that ignore the result are there only to forget what activating the toolbar did.
    const auto backToBoard = [&] {
        const bool toBoard = platform.foreground == board->winId();
        platform.foreground = 0;
        return toBoard;
    };

    toolbar->activateWindow();
    // Activation arrives through the event loop, so the test has to keep the loop running until it
    // does.
    QTRY_VERIFY(toolbar->isActiveWindow());
    backToBoard();
    QTest::mouseClick(toolbar->button(2), Qt::LeftButton);
    EXPECT_TRUE(backToBoard()) << "after 直线";
    // Handing over the keyboard must not leave the toolbar behind the board, so the last call puts
    // it above again.
    EXPECT_EQ(platform.calls.back(),
              "keepAbove:" + std::to_string(toolbar->winId()) + "," + std::to_string(board->winId()));

    toolbar->activateWindow();
    QTRY_VERIFY(toolbar->isActiveWindow());
    toolbar->ComboBox1->showPopup();
    backToBoard();
    toolbar->SetToolbarExpanded(false);
    EXPECT_TRUE(backToBoard()) << "when the toolbar folds";
    EXPECT_FALSE(toolbar->ComboBox1->view()->isVisible()) << "the width list hangs on";
}

// Here the modifier comes with the mouse event itself, with CtrlDown left untouched by the test.
// One click from the snapshot goes straight to the plain board in the chosen black.
TEST_F(Commands, CtrlHeldForTheClickAsksForTheBoardColour) {
    board->ShowBoard();
    prompts.colorAnswer = rgbToTColor(0, 0, 0);
    QTest::mouseClick(toolbar->button(16), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(board->model().color(), rgbToTColor(0, 0, 0));
    EXPECT_EQ(toolbar->BoardColor, rgbToTColor(0, 0, 0));
}
