#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "core/ToolbarGeometry.h"
#include "support/AppFixture.h"
#include "toolbar/ToolbarButtons.h"

using namespace kivo;
using namespace kivo::test;

namespace {
void hover(QWidget* w) {
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 10), w->mapToGlobal(QPointF(1, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(w, &move);
}
// One key event as the window system delivers it, with no extra modifier presses around it.
void sendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers held) {
    QKeyEvent e(type, key, held);
    QApplication::sendEvent(w, &e);
}
}  // namespace

using Toolbar = AppFixture;

TEST_F(Toolbar, LaysOutTwentySevenButtonsInNineRowsOfThreeWithTheirHints) {
    QStringList order;
    for (const auto& b : kToolbarButtons) {
        ToolButton* tb = toolbar->button(b.number);
        ASSERT_NE(tb, nullptr);
        order << tb->objectName();
    }
    EXPECT_EQ(order.first(), "ToolButton1");
    EXPECT_EQ(order.mid(18, 6), (QStringList{"ToolButton19", "ToolButton20", "ToolButton23", "ToolButton22",
                                             "ToolButton27", "ToolButton21"}));
    // Row and column follow the order; the same button sizes everywhere.
    int i = 0;
    for (const auto& b : kToolbarButtons) {
        const QRect g = toolbar->button(b.number)->geometry();
        EXPECT_EQ(g, QRect((i % 3) * 31, 2 + (i / 3) * 30, 31, 30)) << b.number;
        ++i;
    }
    EXPECT_EQ(toolbar->button(17)->toolTip(), QStringLiteral("返回系统"));
    EXPECT_EQ(toolbar->button(22)->toolTip(), QStringLiteral("撤消"));
    EXPECT_FALSE(toolbar->button(22)->isEnabled()) << "undo waits for something to undo";
    for (const auto& b : kToolbarButtons) EXPECT_FALSE(toolbar->button(b.number)->icon().isNull()) << b.number;
    EXPECT_EQ(toolbar->ComboBox1->y(), 272);
    EXPECT_EQ(toolbar->ComboBox1->size(), QSize(41, 24));
    EXPECT_EQ(toolbar->ColorBox1->size(), QSize(40, 22));
    EXPECT_EQ(toolbar->Label_page->text(), QStringLiteral("1/1"));
}

TEST_F(Toolbar, WidthAndColourBoxesHoldTheirDefaults) {
    QStringList widths;
    for (int i = 0; i < toolbar->ComboBox1->count(); ++i) widths << toolbar->ComboBox1->itemText(i);
    EXPECT_EQ(widths, (QStringList{"1", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20", "30", "40", "50"}));
    EXPECT_EQ(toolbar->ComboBox1->currentText(), QStringLiteral("4"));
    ASSERT_EQ(toolbar->ColorBox1->count(), 16);
    EXPECT_EQ(toolbar->selectedColor(), clRed);
    EXPECT_EQ(toolbar->ColorBox1->itemData(0).value<TColor>(), clBlack);
    EXPECT_EQ(toolbar->ColorBox1->itemData(15).value<TColor>(), clWhite);
}

TEST_F(Toolbar, TouchingTheStripBringsUpTheBoardAndExpands) {
    hover(toolbar->Shape1);
    EXPECT_TRUE(board->isVisible());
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

TEST_F(Toolbar, TimerTickCollapsesOnlyOnceThePointerLeavesTheHoverArea) {
    toolbar->SetToolbarExpanded(true);
    const QRect r = toolbar->frameGeometry();
    struct Step {
        QPoint cursor;
        bool staysExpanded;
    };
    const Step steps[] = {
        {{r.right(), r.bottom() + 150}, true},  // last pixel inside
        {{r.x() + 50, r.y() + 10}, true},
        {{r.x() + 100, r.y() + 10}, false},  // the right edge is outside
    };
    for (const auto& s : steps) {
        platform.cursor = {s.cursor.x(), s.cursor.y()};
        toolbar->Timer1Timer();
        EXPECT_EQ(toolbar->isExpanded(), s.staysExpanded) << s.cursor.x() << "," << s.cursor.y();
        EXPECT_EQ(toolbar->Timer1->isActive(), s.staysExpanded);
    }
    EXPECT_EQ(toolbar->geometry(), collapsedToolbarRect(screenHeight()));
    EXPECT_TRUE(toolbar->Shape1->isVisible());

    toolbar->SetToolbarExpanded(true);
    platform.cursor = {r.x() + 50, r.y() + r.height() + 150};  // the bottom edge is outside
    toolbar->Timer1Timer();
    EXPECT_FALSE(toolbar->isExpanded());
}

TEST_F(Toolbar, TimerTickRestoresTheShortPeriod) {
    toolbar->Timer1->setInterval(3000);
    toolbar->SetToolbarExpanded(true);
    platform.cursor = {10, toolbar->y() + 10};
    toolbar->Timer1Timer();
    EXPECT_EQ(toolbar->Timer1->interval(), 500);
    EXPECT_TRUE(toolbar->Timer1->isActive());
}

TEST_F(Toolbar, WidthBoxDiscardsEverythingButDigitsAndBackspace) {
    QLineEdit* edit = toolbar->ComboBox1->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, "a- ");
    EXPECT_EQ(toolbar->ComboBox1->currentText(), QStringLiteral("4"));
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "2x");
    EXPECT_EQ(toolbar->ComboBox1->currentText(), QStringLiteral("42"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(toolbar->ComboBox1->currentText(), QString()) << "the box may be left empty";
}

TEST_F(Toolbar, CtrlRShowsTheMakersAddressAndCtrlAloneSetsCtrlDown) {
    QTest::keyClick(toolbar, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("电子白板"));
    QTest::keyClick(toolbar, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(toolbar->windowTitle(), makerWebAddress());
    EXPECT_FALSE(makerWebAddress().isEmpty());

    struct Case {
        Qt::KeyboardModifiers held;
        bool ctrlDown;
    };
    for (const Case c : {Case{Qt::ControlModifier, true}, Case{Qt::ControlModifier | Qt::ShiftModifier, false},
                         Case{Qt::ControlModifier | Qt::AltModifier, false}}) {
        toolbar->CtrlDown = false;
        sendKey(toolbar->ComboBox1->lineEdit(), QEvent::KeyPress, Qt::Key_Control, c.held);
        EXPECT_EQ(toolbar->CtrlDown, c.ctrlDown);
        sendKey(toolbar->ComboBox1->lineEdit(), QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
        EXPECT_FALSE(toolbar->CtrlDown) << "any release clears it";
    }
}

TEST_F(Toolbar, PressToolButtonLeavesOneButtonDownAndTidiesTheBoard) {
    auto& m = board->model();
    auto markOverlay = [&] {
        m.paintOverlay(QRect(4, 4, 1, 1), [](QPainter& p) { p.fillRect(QRect(4, 4, 1, 1), QColor::fromRgb(qRgb(255, 0, 0))); });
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
        m.state.PolygonCount = 2;
        board->Edit1->show();
        toolbar->PressToolButton(c.pressed);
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
    for (const Case c : {Case{crDefault, Qt::ArrowCursor}, Case{crIBeam, Qt::IBeamCursor},
                         Case{crSizeAll, Qt::SizeAllCursor}, Case{crDrag, Qt::DragCopyCursor},
                         Case{crPencil, Qt::BitmapCursor}}) {
        toolbar->SetBoardCursor(c.value);
        EXPECT_EQ(board->Image_temp->cursor().shape(), c.shape) << c.value;
    }
}
