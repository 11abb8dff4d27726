/*
 * Drives the real toolbar and board, built by the application fixture on a fake platform, through
 * Qt events and direct timer ticks. A touch on either strip brings up the board and unfolds the
 * toolbar, and a tick folds it again once the fake cursor is outside the hover area. Buttons, keys
 * and the width box act on the board's controller, and the tests check that the toolbar shows the
 * controller's state in return. Several tests step through a table in which a row starts from the
 * state the previous one left, so the rows' order matters there.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "board/BoardController.h"
#include "core/ToolbarGeometry.h"
#include "support/AppFixture.h"
#include "support/Keys.h"
#include "support/Touch.h"
#include "toolbar/MonitorStrip.h"
#include "toolbar/ToolbarButtons.h"

using namespace kivo;
using namespace kivo::test;

namespace {
// The move carries a held left button and Ctrl, so tests using it also show that neither keeps the
// strip from opening. x is 1 because the folded strip is 3 pixels wide.
void hover(QWidget* w) {
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 10), w->mapToGlobal(QPointF(1, 10)), Qt::NoButton, Qt::LeftButton,
                     Qt::ControlModifier);
    QApplication::sendEvent(w, &move);
}
}  // namespace

using Toolbar = AppFixture;

// The names do not follow the places: ToolButton23 sits between 20 and 22, and 21 comes after 27.
// The table therefore fixes place, name and hint together.
TEST_F(Toolbar, LaysOutNineRowsOfThreeButtonsTheBoxesThenOneRowMoreWithTheirHints) {
    struct Expected {
        const char* name;
        const char* hint;
    };
    // Row by row, as the user sees them.
    const Expected expected[30] = {
        {"ToolButton1", "铅笔"},      {"ToolButton2", "直线"},          {"ToolButton3", "箭头"},
        {"ToolButton4", "矩形"},      {"ToolButton5", "椭圆"},          {"ToolButton6", "实心矩形"},
        {"ToolButton7", "实心椭圆"},  {"ToolButton8", "文字"},          {"ToolButton9", "选择字体"},
        {"ToolButton10", "多边形"},   {"ToolButton11", "参考网格"},     {"ToolButton12", "关于"},
        {"ToolButton13", "清屏"},     {"ToolButton14", "橡皮擦"},       {"ToolButton15", "橡皮框擦"},
        {"ToolButton16", "白板"},     {"ToolButton17", "返回系统"},     {"ToolButton18", "放大镜"},
        {"ToolButton19", "全屏截图"}, {"ToolButton20", "区域截图"},     {"ToolButton23", "截图小工具"},
        {"ToolButton22", "撤消"},     {"ToolButton27", "打开白板文件"}, {"ToolButton21", "保存白板文件"},
        {"ToolButton25", "新建一页"}, {"ToolButton26", "上一页"},       {"ToolButton24", "下一页"},
        {"ToolButton28", "荧光笔"},   {"ToolButton29", "激光笔"},       {"ToolButton30", "实时"},
    };
    // Found by where they are, not by the program's own table.
    QList<QToolButton*> shown = toolbar->ToolBar1->findChildren<QToolButton*>();
    ASSERT_EQ(shown.size(), 30);
    // Sorting by y and then x gives reading order, so `shown[i]` is the button at place i whatever
    // order the children were created in.
    std::sort(shown.begin(), shown.end(),
              [](const QWidget* a, const QWidget* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    toolbar->SetToolbarExpanded(true);
    // Place 20 is column 2 of row 6, so x = 2 * 31 = 62 and y = 2 + 6 * 30 = 182. Places 27 to 29
    // leave the formula and sit at y = 298, under the boxes.
    for (int i = 0; i < 30; ++i) {
        const QToolButton* b = shown[i];
        EXPECT_EQ(b->objectName(), QString::fromLatin1(expected[i].name)) << "place " << i;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(expected[i].hint)) << expected[i].name;
        // The last row lies below the boxes (272 to 296).
        EXPECT_EQ(b->geometry(), QRect((i % 3) * 31, i < 27 ? 2 + (i / 3) * 30 : 298, 31, 30)) << expected[i].name;
        // Whole on the window, above the page label.
        const QRect onWindow(b->mapTo(toolbar, QPoint(0, 0)), b->size());
        EXPECT_TRUE(toolbar->ToolBar1->rect().contains(b->geometry())) << expected[i].name;
        EXPECT_TRUE(toolbar->rect().contains(onWindow)) << expected[i].name;
        EXPECT_FALSE(onWindow.intersects(toolbar->Label_page->geometry())) << expected[i].name;
        EXPECT_FALSE(b->icon().isNull()) << expected[i].name;
        EXPECT_EQ(b->isEnabled(), QString::fromLatin1(expected[i].name) != "ToolButton22")
            << expected[i].name << ": only undo waits for something to undo";
    }
    EXPECT_EQ(toolbar->ComboBox1->geometry(), QRect(0, 272, 41, 24));
    EXPECT_EQ(toolbar->ColorBox1->geometry(), QRect(43, 273, 40, 22));
    EXPECT_EQ(toolbar->Label_page->text(), QStringLiteral("1/1"));
}

TEST_F(Toolbar, WidthAndColourBoxesHoldTheirDefaults) {
    QStringList widths;
    for (int i = 0; i < toolbar->ComboBox1->count(); ++i) widths << toolbar->ComboBox1->itemText(i);
    EXPECT_EQ(widths, (QStringList{"1", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20", "30", "40", "50"}));
    EXPECT_EQ(toolbar->ComboBox1->currentText(), QStringLiteral("4"));

    // The 16 standard colours in their order, as red, green and blue.
    const int colours[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
                                {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    ASSERT_EQ(toolbar->ColorBox1->count(), 16);
    for (int i = 0; i < 16; ++i) {
        // TColor keeps red in the lowest byte, the reverse of QRgb: {255, 0, 0} becomes 0x0000FF
        // and {0, 0, 255} becomes 0xFF0000.
        const TColor bgr = TColor(colours[i][0]) | TColor(colours[i][1]) << 8 | TColor(colours[i][2]) << 16;
        EXPECT_EQ(toolbar->ColorBox1->itemData(i).value<TColor>(), bgr) << "item " << i;
    }
    EXPECT_EQ(toolbar->ColorBox1->currentIndex(), 9);
    EXPECT_EQ(toolbar->selectedColor(), TColor(0x0000FF)) << "red";
}

TEST_F(Toolbar, TouchingTheStripBringsUpTheBoardAndExpands) {
    hover(toolbar->Shape1);
    EXPECT_TRUE(board->isVisible());
    // The counts show that one touch takes one snapshot and asks for the foreground once.
    EXPECT_EQ(platform.count("grabDesktop"), 1);
    EXPECT_EQ(platform.count("forceForeground"), 1);
    EXPECT_EQ(board->model().background().pixel(5, 5), platform.desktopFill) << "the frozen desktop";
    EXPECT_TRUE(toolbar->isExpanded());
    EXPECT_EQ(toolbar->geometry(), expandedToolbarRect(screenHeight()));
    EXPECT_TRUE(toolbar->Timer1->isActive());
    EXPECT_TRUE(toolbar->ToolBar1->isVisible());
    EXPECT_FALSE(toolbar->Shape1->isVisible());
    EXPECT_TRUE(toolbar->Label_page->isVisible());

    // With the board already up there is no new snapshot.
    toolbar->SetToolbarExpanded(false);
    hover(toolbar->Shape1);
    EXPECT_EQ(platform.count("grabDesktop"), 1);
    EXPECT_TRUE(toolbar->isExpanded());
}

namespace {
// Touches the strip over the folded toolbar, then the toolbar's own, each with the board down:
// the board comes up and the toolbar out.
void expectEachStripOpensTheToolbar(TForm_mupa* toolbar, TForm_flash* board,
                                    const std::function<void(QWidget*)>& touch) {
    // The strip is given as a function so that it is fetched inside the loop, after the board has
    // been put down, and not while the table is built.
    struct Case {
        const char* name;
        std::function<QWidget*()> strip;
    };
    const std::vector<Case> cases = {
        {"the strip over the folded toolbar", [&] { return static_cast<QWidget*>(toolbar->homeStrip()); }},
        {"the toolbar's own strip", [&] { return toolbar->Shape1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the starting state again, because the case before it left the board up
        // and the toolbar out. The two assertions confirm that leaving the board also folds the
        // toolbar.
        board->controller().leaveBoard();
        ASSERT_FALSE(board->isVisible());
        ASSERT_FALSE(toolbar->isExpanded());
        QWidget* strip = c.strip();
        ASSERT_NE(strip, nullptr);
        touch(strip);
        EXPECT_TRUE(board->isVisible());
        EXPECT_TRUE(toolbar->isExpanded());
        EXPECT_EQ(toolbar->geometry(), expandedToolbarRect(QGuiApplication::primaryScreen()->geometry()));
    }
}
}  // namespace

// After a right click the window system may report the pointer's arrival on the strip only as
// a crossing: the moves went to the board under its button's grab, and Qt drops the one move
// that follows at the same place. The arrival alone is a touch.
TEST_F(Toolbar, ThePointerArrivingOnAStripIsATouchWithoutAMove) {
    expectEachStripOpensTheToolbar(toolbar, board, [](QWidget* strip) {
        const QPointF local(1, 20);
        // The event carries a local, a window and a global position. No move follows it, so the
        // strip has to react to the arrival itself.
        QEnterEvent enter(local, local, strip->mapToGlobal(local));
        QApplication::sendEvent(strip, &enter);
    });
}

TEST_F(Toolbar, TimerTickCollapsesOnlyOnceThePointerLeavesTheHoverArea) {
    toolbar->SetToolbarExpanded(true);
    const QRect r = toolbar->frameGeometry();
    struct Step {
        QPoint cursor;
        bool staysExpanded;
    };
    // The folding step must come last: the loop does not unfold the toolbar again, and a tick on a
    // folded one would prove nothing.
    const Step steps[] = {
        {{r.right(), r.bottom() + 150}, true},  // last pixel inside
        {{r.x() + 50, r.y() + 10}, true},
        {{r.x() + 100, r.y() + 10}, false},  // the right edge is outside
    };
    for (const auto& s : steps) {
        // The fake cursor is where the tick reads the pointer from, so it is set first and the
        // tick is then called by hand.
        platform.cursor = {s.cursor.x(), s.cursor.y()};
        toolbar->Timer1Timer();
        EXPECT_EQ(toolbar->isExpanded(), s.staysExpanded) << s.cursor.x() << "," << s.cursor.y();
        EXPECT_EQ(toolbar->Timer1->isActive(), s.staysExpanded);
    }
    EXPECT_EQ(toolbar->geometry(), collapsedToolbarRect(screenHeight()));
    EXPECT_TRUE(toolbar->Shape1->isVisible());

    // The last step folded the toolbar, so it has to be unfolded again before the bottom edge can
    // be tried.
    toolbar->SetToolbarExpanded(true);
    // y + height is one more than bottom(), so this is one pixel below the first step's position,
    // which still counted as inside. The area reaches 150 pixels below the window.
    platform.cursor = {r.x() + 50, r.y() + r.height() + 150};  // the bottom edge is outside
    toolbar->Timer1Timer();
    EXPECT_FALSE(toolbar->isExpanded());
}

TEST_F(Toolbar, TimerTickRestoresTheShortPeriod) {
    toolbar->Timer1->setInterval(3000);
    toolbar->SetToolbarExpanded(true);
    // The pointer rests over the toolbar, so the tick keeps it unfolded; a folding tick would stop
    // the timer that is checked below.
    platform.cursor = {10, toolbar->y() + 10};
    toolbar->Timer1Timer();
    EXPECT_EQ(toolbar->Timer1->interval(), 500);
    EXPECT_TRUE(toolbar->Timer1->isActive());
}

TEST_F(Toolbar, WidthBoxKeepsOnlyDigitsAndBackspaceOfWhatIsTyped) {
    toolbar->SetToolbarExpanded(true);
    QComboBox* box = toolbar->ComboBox1;
    box->setFocus();
    // The default width is selected so that the first typed digit replaces it; otherwise the text
    // would begin with 4.
    box->lineEdit()->selectAll();
    // Typed keys go to the window's focus widget, the box, not to its line edit.
    QWidget* typedInto = toolbar->focusWidget();
    ASSERT_EQ(typedInto, box);
    // The clipboard holds digits, which the filter would let through one by one, so a paste that
    // got past it would show up as 99.
    QGuiApplication::clipboard()->setText(QStringLiteral("99"));
    // From "7a-+ 5" the 7 and the 5 survive, in that order.
    QTest::keyClicks(typedInto, QStringLiteral("7a-+ 5"));
    EXPECT_EQ(box->currentText(), QStringLiteral("75"));
    // Ctrl+V and Return arrive with the control characters their text really has, 0x16 and
    // carriage return, so the filter is tried on the text as well as on the key.
    for (const auto& [key, text] : {std::pair{Qt::Key_V, "\x16"}, std::pair{Qt::Key_Return, "\r"}}) {
        QKeyEvent e(QEvent::KeyPress, key, key == Qt::Key_V ? Qt::ControlModifier : Qt::NoModifier,
                    QString::fromLatin1(text));
        QApplication::sendEvent(typedInto, &e);
    }
    EXPECT_EQ(box->currentText(), QStringLiteral("75")) << "nor the clipboard's control characters";
    // Two presses remove the 5 and then the 7. No width is put back in their place.
    QTest::keyClick(typedInto, Qt::Key_Backspace);
    QTest::keyClick(typedInto, Qt::Key_Backspace);
    EXPECT_EQ(box->currentText(), QString()) << "the box may be left empty";
    // Keys handed to the line edit itself are filtered just the same.
    QTest::keyClicks(box->lineEdit(), QStringLiteral("x3-"));
    EXPECT_EQ(box->currentText(), QStringLiteral("3"));
}

TEST_F(Toolbar, CtrlRShowsTheMakersAddressAndCtrlAloneSetsCtrlDown) {
    // Shift is tried first, while the title is still the original one; after the plain Ctrl+R it
    // could no longer be told whether this press had changed it.
    typeKey(toolbar, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("电子白板"));
    typeKey(toolbar, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(toolbar->windowTitle(), makerWebAddress());
    EXPECT_FALSE(makerWebAddress().isEmpty());

    struct Case {
        Qt::KeyboardModifiers held;
        bool ctrlDown;
    };
    // The modifiers must be Ctrl exactly: Ctrl together with Shift or Alt leaves the flag off.
    for (const Case c : {Case{Qt::ControlModifier, true}, Case{Qt::ControlModifier | Qt::ShiftModifier, false},
                         Case{Qt::ControlModifier | Qt::AltModifier, false}}) {
        toolbar->CtrlDown = false;
        // The key goes to the line edit inside the width box, so the toolbar has to notice it even
        // when a child widget receives it.
        deliverKey(toolbar->ComboBox1->lineEdit(), QEvent::KeyPress, Qt::Key_Control, c.held);
        EXPECT_EQ(toolbar->CtrlDown, c.ctrlDown);
        deliverKey(toolbar->ComboBox1->lineEdit(), QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
        EXPECT_FALSE(toolbar->CtrlDown) << "any release clears it";
    }
}

// Every round dirties the board first, so that what is still there afterwards was kept on purpose
// by the tool pressed.
TEST_F(Toolbar, PressToolButtonLeavesOneButtonDownAndTidiesTheBoard) {
    auto& m = board->model();
    // Paints one red pixel at (4, 4), a trace that is gone when the overlay has been emptied and
    // reads white.
    auto markOverlay = [&] {
        m.paintOverlay(QRect(4, 4, 1, 1),
                       [](QPainter& p) { p.fillRect(QRect(4, 4, 1, 1), QColor::fromRgb(qRgb(255, 0, 0))); });
    };
    struct Case {
        int pressed;
        bool polygonKept, textBoxKept;
    };
    // Only the polygon keeps its points and grid, only the text tool its box; the overlay is
    // emptied every time (the eraser's own step keeps it, the polygon's step then clears it).
    const Case cases[] = {{14, false, false}, {10, true, false}, {8, false, true}, {1, false, false}};
    for (const auto& c : cases) {
        markOverlay();
        m.setGridVisible(true);
        m.state.PolygonPoints = {QPoint(1, 1), QPoint(5, 5)};
        // The count is stored beside the list of points, so both are set here and the check below
        // requires both to survive or not.
        m.state.PolygonCount = 2;
        board->Edit1->show();
        toolbar->PressToolButton(c.pressed);
        // Counting over the whole table proves that the pressed button is the single one down,
        // which checking that button alone would not.
        int down = 0;
        for (const auto& b : kToolbarButtons) down += toolbar->button(b.number)->isChecked() ? 1 : 0;
        EXPECT_EQ(down, 1);
        EXPECT_TRUE(toolbar->button(c.pressed)->isChecked());
        EXPECT_EQ(m.overlayPixel(4, 4), qRgb(255, 255, 255)) << c.pressed;
        EXPECT_EQ(m.gridVisible(), c.polygonKept) << c.pressed;
        EXPECT_EQ(m.state.PolygonCount == 2 && m.state.PolygonPoints.size() == 2, c.polygonKept) << c.pressed;
        EXPECT_EQ(!board->Edit1->isHidden(), c.textBoxKept) << c.pressed;
    }
    toolbar->PressToolButton(99);  // no such button: none shows pressed
    for (const auto& b : kToolbarButtons) EXPECT_FALSE(toolbar->button(b.number)->isChecked());
}

TEST_F(Toolbar, AClickNeverChangesWhichButtonShowsPressedByItself) {
    // Clicking a checkable button would normally toggle it. Here the pressed look follows the
    // chosen tool, so the grid's button stays up and the pencil's, clicked again below, does not
    // pop out.
    QTest::mouseClick(toolbar->button(11), Qt::LeftButton);  // the grid: a command, not a tool
    EXPECT_TRUE(toolbar->button(1)->isChecked());
    EXPECT_FALSE(toolbar->button(11)->isChecked());
    QTest::mouseClick(toolbar->button(1), Qt::LeftButton);
    EXPECT_TRUE(toolbar->button(1)->isChecked());
}

TEST_F(Toolbar, BoardCursorFollowsTheValue) {
    struct Case {
        TCursor value;
        Qt::CursorShape shape;
    };
    for (const Case c :
         {Case{crDefault, Qt::ArrowCursor}, Case{crIBeam, Qt::IBeamCursor}, Case{crSizeAll, Qt::SizeAllCursor},
          Case{crDrag, Qt::DragCopyCursor}, Case{crPencil, Qt::BitmapCursor}}) {
        toolbar->SetBoardCursor(c.value);
        EXPECT_EQ(board->Image_temp->cursor().shape(), c.shape) << c.value;
    }
}

// Also run with the desktop's fonts scaled (QT_FONT_DPI=192, see tests/CMakeLists.txt): what
// fits the toolbar's boxes must not change with it.
TEST_F(Toolbar, BoxesShowEveryWidthWholeAndTheColourSwatchAtAnyFontScaling) {
    // When the variable is set, the screen must really report that density; otherwise the run
    // would pass without having tested any scaling. Without it the check is skipped.
    if (const char* forced = std::getenv("QT_FONT_DPI")) {
        ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), std::atoi(forced));
    }
    toolbar->SetToolbarExpanded(true);
    const QFont font = toolbar->font();
    // The size is fixed in pixels. A size in points would grow with the density, doubling from 96
    // to 192, and the text would outgrow the fixed boxes.
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x767D))) << "a face with the Chinese glyphs: 白";

    QComboBox* widths = toolbar->ComboBox1;
    // The list is measured while its popup is open, so that the rows and the viewport have the
    // sizes the user sees.
    widths->showPopup();
    QAbstractItemView* list = widths->view();
    const QRect inside = list->viewport()->rect();
    for (int row = 0; row < widths->count(); ++row) {
        const QModelIndex item = widths->model()->index(row, 0);
        // visualRect() is relative to the viewport, so a row scrolled out of view would lie
        // outside it. Each row is brought into view before it is measured.
        list->scrollTo(item);
        const QRect shown = list->visualRect(item);
        EXPECT_TRUE(inside.contains(shown)) << widths->itemText(row).toStdString();
        // The width the row gets is compared with the width it asks for, since a row can lie
        // inside the viewport and still have its text cut.
        EXPECT_GE(shown.width(), list->sizeHintForIndex(item).width())
            << widths->itemText(row).toStdString() << " would be cut short";
    }
    widths->hidePopup();

    // The chosen width reads whole: the edit field is wider than the text and its cursor.
    QLineEdit* edit = widths->lineEdit();
    for (int row = 0; row < widths->count(); ++row) {
        widths->setCurrentIndex(row);
        const int text = edit->fontMetrics().horizontalAdvance(widths->itemText(row));
        // The 3 extra pixels leave room for the text cursor after the last digit.
        EXPECT_GE(edit->contentsRect().width(), text + 3) << widths->itemText(row).toStdString();
    }

    // The colour box shows the chosen colour's swatch.
    const QImage colourBox = toolbar->ColorBox1->grab().toImage();
    // The default colour is still chosen, so pure red pixels are counted; at least 100 of them are
    // needed for a visible swatch.
    int red = 0;
    for (int y = 0; y < colourBox.height(); ++y)
        for (int x = 0; x < colourBox.width(); ++x) red += colourBox.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GE(red, 10 * 10) << "the red swatch";
}

TEST_F(Toolbar, TheStripIsRedAllOverAndThePageLabelBelongsToTheToolWindow) {
    toolbar->SetToolbarExpanded(true);
    EXPECT_TRUE(toolbar->Label_page->isVisible());
    // The label takes the bottom 16 rows across the whole width.
    EXPECT_EQ(toolbar->Label_page->geometry(), QRect(0, toolbar->height() - 16, toolbar->width(), 16));

    toolbar->SetToolbarExpanded(false);
    EXPECT_FALSE(toolbar->Label_page->isVisible());
    const QImage strip = toolbar->grab().toImage();
    // The size is asserted first because the loops below read the fixed range of 3 by 80 pixels.
    ASSERT_EQ(strip.size(), QSize(3, 80));
    int notRed = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 3; ++x) notRed += strip.pixel(x, y) != qRgb(255, 0, 0);
    EXPECT_EQ(notRed, 0);
}

TEST_F(Toolbar, TheCloseBoxStandsOutOnTheCaption) {
    toolbar->SetToolbarExpanded(true);
    auto* close = toolbar->findChild<QAbstractButton*>(QStringLiteral("CloseBox"));
    ASSERT_NE(close, nullptr);
    // right() is the last column inside, so width - 1 means the box touches the window's right
    // edge.
    EXPECT_EQ(close->geometry().right(), toolbar->width() - 1);
    const QImage box = close->grab().toImage();
    // A single pixel at (40, 2) is taken as the caption's colour.
    const QColor caption = toolbar->grab(QRect(40, 2, 1, 1)).toImage().pixelColor(0, 0);
    int light = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) light += qGray(box.pixel(x, y)) > 200;
    EXPECT_LT(qGray(caption.rgb()), 100) << "a dark caption";
    EXPECT_GE(light, 12) << "a light cross on it";
}

namespace {
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// The buttons shown pressed, found among the toolbar's own.
std::vector<int> pressedButtons(const TForm_mupa* toolbar) {
    std::vector<int> pressed;
    // The number is read from the object name: "ToolButton28" without its first 10 characters is
    // 28. The result is sorted because the children come in their own order, and the callers
    // compare whole lists.
    for (const QToolButton* b : toolbar->ToolBar1->findChildren<QToolButton*>())
        if (b->isChecked()) pressed.push_back(b->objectName().mid(int(std::strlen("ToolButton"))).toInt());
    std::sort(pressed.begin(), pressed.end());
    return pressed;
}
}  // namespace

TEST_F(Toolbar, TheHighlighterAndLaserButtonsChooseTheirToolsAndShowAlonePressed) {
    toolbar->SetToolbarExpanded(true);
    struct Case {
        int button;
        ToolId tool;
    };
    // The pencil comes last, so the test also shows that an ordinary tool releases the laser's
    // button.
    for (const Case c : {Case{28, ToolId::Highlighter}, Case{29, ToolId::Laser}, Case{1, ToolId::Pencil}}) {
        QTest::mouseClick(toolbar->button(c.button), Qt::LeftButton);
        EXPECT_EQ(board->controller().currentTool(), c.tool) << c.button;
        // Comparing the full list checks at once that the button is down and that no other one is.
        EXPECT_EQ(pressedButtons(toolbar), std::vector<int>{c.button});
    }
}

TEST_F(Toolbar, TheLiveButtonRunsTheLiveCommandAndShowsPressedWhileTheBoardIsLive) {
    toolbar->SetToolbarExpanded(true);
    BoardController& c = board->controller();
    // Returns an action for the table instead of clicking at once. `number` is captured by value
    // because the action runs after this call has ended.
    const auto click = [this](int number) {
        return [this, number] { QTest::mouseClick(toolbar->button(number), Qt::LeftButton); };
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        LiveMode mode;
        std::vector<int> pressed;  // the tool's button stays as it is
    };
    // Each step continues from the one before. The first click goes from frozen to drawing and
    // later ones switch between drawing and passing input through. Leaving the board drops button
    // 30 but keeps the highlighter, 28, and the command run without a click presses 30 again.
    const Step steps[] = {
        {"实时 over the desktop", click(30), LiveMode::Drawing, {1, 30}},
        {"a tool meanwhile", click(28), LiveMode::Drawing, {28, 30}},
        {"实时 again: input passes through", click(30), LiveMode::PassThrough, {28, 30}},
        {"and back", click(30), LiveMode::Drawing, {28, 30}},
        {"leaving the board", [&] { c.leaveBoard(); }, LiveMode::Frozen, {28}},
        {"F10", [&] { c.liveCommand(); }, LiveMode::Drawing, {28, 30}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(c.liveMode(), s.mode);
        EXPECT_EQ(pressedButtons(toolbar), s.pressed);
    }
}

TEST_F(Toolbar, WhileTheLaserIsChosenTheWidthBoxHoldsItsDelayAndGivesTheWidthBackAfter) {
    toolbar->SetToolbarExpanded(true);
    BoardController& c = board->controller();
    QComboBox* box = toolbar->ComboBox1;
    // The list is remembered before the laser replaces it, so the return can be compared with the
    // original entries and not with a copy of the table.
    const QStringList widths = itemsOf(box);
    struct Case {
        ToolId other;  // chosen after the laser
        std::function<void()> setWidth;
        QString width;
    };
    // The three widths differ in kind: one typed that is not in the list, one listed (index 12 is
    // 40) and an empty text. Each must come back exactly, so restoring by list index would not be
    // enough.
    const Case cases[] = {
        {ToolId::Pencil, [&] { box->setEditText(QStringLiteral("7")); }, QStringLiteral("7")},  // typed, not listed
        {ToolId::Highlighter, [&] { box->setCurrentIndex(12); }, QStringLiteral("40")},
        {ToolId::Eraser, [&] { box->setEditText(QString()); }, QString()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width.toStdString());
        k.setWidth();
        ASSERT_EQ(c.penWidthText(), k.width);
        // Read anew in each round, because the delay is kept between rounds: after the first one
        // it is 3, set further down.
        const QString delay = c.laserDelayText();
        c.selectTool(ToolId::Laser);
        EXPECT_EQ(itemsOf(box), (QStringList{"0.5", "1", "1.5", "2", "3", "5", "10", "30", "60", "120"}));
        EXPECT_EQ(box->currentText(), delay);
        EXPECT_EQ(c.laserDelayText(), delay);
        EXPECT_EQ(box->toolTip(), QStringLiteral("激光笔停留秒数"));

        // Typed seconds: digits and one decimal point; what the selection held makes way.
        box->setFocus();
        box->lineEdit()->selectAll();
        // From "2a.5." the letter is dropped, and so is the second point, because one is already
        // there: 2.5 remains.
        QTest::keyClicks(box, QStringLiteral("2a.5."));
        EXPECT_EQ(c.laserDelayText(), QStringLiteral("2.5"));
        box->lineEdit()->selectAll();
        // The selected 2.5 contains a point, but it is about to be replaced, so it must not stop
        // the new one from being typed.
        QTest::keyClicks(box, QStringLiteral(".5"));
        EXPECT_EQ(c.laserDelayText(), QStringLiteral(".5"));
        // Index 4 of the delays is 3. Choosing from the list has to reach the controller just as
        // typing does.
        box->setCurrentIndex(4);
        EXPECT_EQ(c.laserDelayText(), QStringLiteral("3"));
        EXPECT_EQ(c.penWidthText(), k.width) << "a delay never reaches the pen width";

        c.selectTool(k.other);
        EXPECT_EQ(itemsOf(box), widths);
        EXPECT_EQ(box->currentText(), k.width);
        EXPECT_EQ(box->toolTip(), QStringLiteral("笔宽"));
        EXPECT_EQ(c.penWidthText(), k.width);
        EXPECT_EQ(c.laserDelayText(), QStringLiteral("3"));
        // Typed keys are the width box's again.
        box->lineEdit()->selectAll();
        // The point is refused again once the box holds a width, so "1.2" leaves 12.
        QTest::keyClicks(box, QStringLiteral("1.2"));
        EXPECT_EQ(c.penWidthText(), QStringLiteral("12"));
        box->setEditText(k.width);
    }
}

TEST_F(Toolbar, CtrlDoubleClickOnTheWidthBoxTurnsPressureOnOrOffAndSaysSoOnce) {
    toolbar->SetToolbarExpanded(true);
    BoardController& c = board->controller();
    // The table below assumes that pressure starts off, since each Ctrl double click reverses it.
    ASSERT_FALSE(c.pressureWidth());
    QComboBox* box = toolbar->ComboBox1;
    // On the text, through the window as the window system delivers it: the line edit gets it.
    const auto onText = [&](Qt::KeyboardModifiers held) {
        // Sent to the window and not to a widget, so Qt itself finds the line edit under the
        // position, as it would for a real click.
        QTest::mouseDClick(toolbar->windowHandle(), Qt::LeftButton, held, box->mapTo(toolbar, QPoint(8, 12)));
    };
    // On the arrow, which the box gets itself.
    const auto onArrow = [&](Qt::KeyboardModifiers held) {
        // Four pixels from the right edge lies on the arrow. The event is sent straight to the box
        // here, which tests its own handling apart from the line edit's.
        const QPointF at(box->width() - 4, 12);
        QMouseEvent e(QEvent::MouseButtonDblClick, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, held);
        QApplication::sendEvent(box, &e);
    };
    const QString on = QStringLiteral("笔压已开启：铅笔的粗细随触控笔的压力变化。");
    const QString off = QStringLiteral("笔压已关闭。");
    struct Case {
        const char* where;
        std::function<void(Qt::KeyboardModifiers)> doubleClick;
        Qt::KeyboardModifiers held;
        bool pressure;
        QString told;  // empty: nothing said
    };
    // The rows carry on from each other: on, unchanged, off, unchanged, on, off. Both places are
    // used to turn it on as well as off, and a plain double click changes nothing on either.
    const Case cases[] = {
        {"text", onText, Qt::ControlModifier, true, on},     {"text", onText, Qt::NoModifier, true, {}},
        {"arrow", onArrow, Qt::ControlModifier, false, off}, {"arrow", onArrow, Qt::NoModifier, false, {}},
        {"arrow", onArrow, Qt::ControlModifier, true, on},   {"text", onText, Qt::ControlModifier, false, off},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.where) + (k.held ? " with Ctrl" : " alone"));
        // The record of prompts grows over the whole test, so each case compares with its length
        // beforehand. Exactly one more entry also rules out that the box and its line edit both
        // answer the same click.
        const std::size_t before = prompts.asked.size();
        k.doubleClick(k.held);
        EXPECT_EQ(c.pressureWidth(), k.pressure);
        if (k.told.isEmpty()) {
            EXPECT_EQ(prompts.asked.size(), before);
        } else {
            ASSERT_EQ(prompts.asked.size(), before + 1);
            EXPECT_EQ(prompts.asked.back().kind, QStringLiteral("message"));
            EXPECT_EQ(prompts.asked.back().text, k.told);
        }
    }
}

// A touch panel has no hover: a tap on the strip is its touch, even when Qt makes no mouse of it.
TEST_F(Toolbar, AFingerOnAStripOpensTheToolbar) {
    // The tap goes to (1, 40), half way down the strip of 3 by 80 pixels, and runs through the
    // same two cases as the pointer's arrival.
    expectEachStripOpensTheToolbar(toolbar, board, [](QWidget* strip) { tapWithFinger(strip, QPoint(1, 40)); });
}
