/*
 * Runs the countdown, the two global hotkeys and the board's own keys without waiting on a clock:
 * WMHotKey stands for a hotkey press and a direct call of Timer1Timer for a tick. Two timers share
 * a name: the board's Timer1 counts the seconds, while the toolbar's Timer1 decides when the
 * toolbar folds. The seconds live in the board's state and show up as the toolbar's window title,
 * so most checks read that title. The hotkey start-up test builds its own windows, because its
 * platform has to be prepared first.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "core/Countdown.h"
#include "support/AppFixture.h"
#include "tools/Tools.h"
#include "support/Keys.h"

using namespace kivo;
using namespace kivo::test;

namespace {
constexpr GlobalKey F2 = GlobalKey::F2, F9 = GlobalKey::F9;
}

using Countdown = AppFixture;

TEST_F(Countdown, F9ShowsSixtyAtOnceAndASecondF9AddsAMinute) {
    board->WMHotKey(F9);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("      60"));
    EXPECT_TRUE(board->Timer1->isActive());
    EXPECT_TRUE(toolbar->isExpanded());
    EXPECT_EQ(toolbar->Timer1->interval(), 3000) << "the toolbar stays out at least 3 seconds";
    board->WMHotKey(F9);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("      60")) << "the next tick shows the sum";
    // The second F9 made it 120 seconds without touching the title, and this tick takes one off:
    // 120 - 1 = 119.
    board->Timer1Timer();
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("      119"));
}

TEST_F(Countdown, SixtyTicksEndItWithTheIdleCaptionOneSoundAndTheToolbarIn) {
    board->WMHotKey(F9);
    // The pointer has to be away from the toolbar, or the toolbar's tick would have a reason to
    // keep it out.
    platform.cursor = {900, 900};  // the pointer is elsewhere
    toolbar->Timer1Timer();        // the toolbar's own first tick takes it in
    ASSERT_FALSE(toolbar->isExpanded());
    std::vector<int> expandedAt;
    for (int tick = 1; tick <= 60; ++tick) {
        // Folded before each tick, so a toolbar found expanded afterwards was brought out by that
        // very tick. Tick 57 is the first to do so, with 60 - 57 = 3 seconds left.
        toolbar->SetToolbarExpanded(false);
        board->Timer1Timer();
        if (tick < 60) {
            EXPECT_EQ(toolbar->windowTitle(), countdownCaption(60 - tick));
            if (toolbar->isExpanded()) expandedAt.push_back(60 - tick);
        }
        EXPECT_EQ(platform.count("playCountdownEndSound"), tick == 60 ? 1 : 0);
    }
    EXPECT_EQ(expandedAt, (std::vector<int>{3, 2, 1})) << "the last seconds bring the toolbar out";
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("电子白板"));
    EXPECT_EQ(board->state().CountdownSeconds, 0);
    EXPECT_FALSE(board->Timer1->isActive());
    EXPECT_FALSE(toolbar->isExpanded());
    // The sound is the last thing done, but for the strip that stands again over the toolbar.
    const auto sound = std::find(platform.calls.rbegin(), platform.calls.rend(), "playCountdownEndSound");
    // Walks back from the newest call to the sound, so it looks only at calls made after the
    // sound.
    EXPECT_TRUE(std::all_of(platform.calls.rbegin(), sound, [](const std::string& c) { return c == "keepOffTaskbar"; }));
}

TEST_F(Countdown, ATickOverwritesTheMakersAddress) {
    board->WMHotKey(F9);
    typeKey(toolbar, Qt::Key_R, Qt::ControlModifier);
    EXPECT_NE(toolbar->windowTitle(), countdownCaption(60));
    // The count went on behind the other title, and the tick writes the whole title anew: 60 - 1 =
    // 59.
    board->Timer1Timer();
    EXPECT_EQ(toolbar->windowTitle(), countdownCaption(59));
}

TEST_F(Countdown, F2BringsTheBoardUpOnlyWhenItIsHidden) {
    board->WMHotKey(F2);
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(platform.count("grabDesktop"), 1);
    board->WMHotKey(F2);
    EXPECT_EQ(platform.count("grabDesktop"), 1) << "no new snapshot while it is up";
}

TEST_F(Countdown, BoardKeysClickTheirButtonsWhateverTheShiftStateAndStillReachTheTextBox) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers held;
        const char* toolAfter;
    };
    const Case tools[] = {{Qt::Key_F6, Qt::ShiftModifier, "zhixian"},
                          {Qt::Key_F7, Qt::NoModifier, "jiantou"},
                          {Qt::Key_F8, Qt::ControlModifier, "wenzi"},
                          {Qt::Key_F5, Qt::AltModifier, "qianbi"}};
    board->ShowBoard();
    for (const auto& c : tools) {
        deliverKey(board->Image_temp, QEvent::KeyPress, c.key, c.held);
        EXPECT_EQ(toolName(board->state().CurrentTool), QString::fromLatin1(c.toolAfter)) << c.key;
    }

    // F4 toggles the plain colour, also with Shift or Ctrl, and never asks for a colour.
    for (auto held : {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier}) {
        // Read again on each turn because F4 flips between two colours: a press is compared with
        // the state just before it, not with the start.
        const TColor before = board->model().color();
        deliverKey(board->Image_temp, QEvent::KeyPress, Qt::Key_F4, held);
        EXPECT_NE(board->model().color(), before);
    }
    EXPECT_TRUE(prompts.asked.empty());

    // F3 while typing clears the page; Escape hands the board back; the box gets the key too.
    board->Edit1->show();
    board->Edit1->setText(QStringLiteral("ab"));
    // An odd colour as a marker: it turns white only if the page is really cleared.
    board->model().page().setPixel(5, 5, qRgb(1, 2, 3));
    typeKey(board->Edit1, Qt::Key_F3);
    EXPECT_EQ(board->model().page().pixel(5, 5), qRgb(255, 255, 255));
    typeKey(board->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(board->isVisible());
    // The box gains just the c, so the F3 and Escape it received before left no text in it.
    QTest::keyClick(board->Edit1, Qt::Key_C);
    EXPECT_EQ(board->Edit1->text(), QStringLiteral("abc"));
}

TEST(CountdownHotkeys, AKeyHeldElsewhereLeavesTheOtherWorkingAndBothAreReleasedInOrder) {
    FakePlatform platform;
    // Set before StartUp, which is when the hotkeys are claimed; this is why the test does not use
    // the fixture. F2 is refused, so only the name belonging to F9 is registered.
    platform.keysHeldElsewhere = {F2};
    ScriptedPrompts prompts;
    auto windows = StartUp(platform, prompts, QStringLiteral("/x/kivo"));
    ASSERT_TRUE(windows);
    EXPECT_EQ(platform.hotkeys, (std::set<std::string>{"abc2hotKey"}));
    EXPECT_TRUE(prompts.asked.empty()) << "nothing is reported";
    windows->Form_flash->WMHotKey(F9);
    EXPECT_TRUE(windows->Form_flash->Timer1->isActive());
    // Forgets the start-up calls, so that the comparison below holds just what closing the windows
    // does. The refused hotkey is released as well.
    platform.calls.clear();
    windows.reset();
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"releaseHotkey:abchotKey", "releaseHotkey:abc2hotKey"}));
}

// The board hands every native event to the platform with its kind and acts on what the
// platform calls a press; the event is then consumed, anything else goes on to Qt.
TEST_F(Countdown, NativeEventsReachTheBoardOnlyWhereThePlatformSeesAPress) {
    struct Case {
        const char* kind;
        GlobalKey key;
        bool press;
    };
    const Case cases[] = {{"xcb_generic_event_t", F9, false},
                          {"windows_generic_MSG", F9, false},
                          {FakePlatform::kHotkeyEventType, F9, true},
                          {FakePlatform::kHotkeyEventType, F2, true}};
    // Going through the dispatcher runs the filters installed with Qt, the way a real native event
    // would. A true result means that the event was consumed.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    for (const Case& c : cases) {
        // The filter takes a pointer to a message it may change, so the const case is copied
        // first. The fake platform's message is simply the key.
        GlobalKey key = c.key;
        qintptr result = 0;
        EXPECT_EQ(dispatcher->filterNativeEvent(QByteArray(c.kind), &key, &result), c.press) << c.kind;
    }
    EXPECT_TRUE(board->Timer1->isActive()) << "F9 started the countdown";
    EXPECT_EQ(toolbar->windowTitle(), countdownCaption(60)) << "one F9 came through";
    EXPECT_TRUE(board->isVisible()) << "F2 brought the board up";
}

// Qt builds successive key events at one address; a press the board never saw released (it
// hid on Escape) and the same key again must both count.
TEST_F(Countdown, EveryPressOfABoardKeyActsAsTheWindowSystemDeliversIt) {
    board->ShowBoard();
    deliverKey(board->Image_temp, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(board->isVisible());
    board->WMHotKey(F2);
    ASSERT_TRUE(board->isVisible());
    // No release was sent for the first Escape, and this one goes to the window itself instead of
    // the child, so neither the missing release nor the receiver may matter.
    deliverKey(board, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(board->isVisible()) << "the second Escape was taken for the first one travelling";
    board->WMHotKey(F2);
    ASSERT_TRUE(board->isVisible());

    for (QWidget* focus : {static_cast<QWidget*>(board->Image_temp), static_cast<QWidget*>(board)}) {
        board->model().page().setPixel(5, 5, qRgb(1, 2, 3));
        deliverKey(focus, QEvent::KeyPress, Qt::Key_F3);
        EXPECT_EQ(board->model().page().pixel(5, 5), qRgb(255, 255, 255)) << focus->objectName().toStdString();
    }
    // The loop ended with F3 on the board, so this is the same key on the same widget with no
    // release between. The marker is set again to show a second clearing.
    board->model().page().setPixel(5, 5, qRgb(1, 2, 3));
    deliverKey(board, QEvent::KeyPress, Qt::Key_F3);
    EXPECT_EQ(board->model().page().pixel(5, 5), qRgb(255, 255, 255)) << "F3 twice clears twice";
}
