/*
 * Checks what StartUp does against a fake platform that records its calls and scripted prompts
 * that record what the user is told. StartUp first claims the single instance, then looks for a
 * window of the toolbar's class, and creates its windows after both have passed; a refused start
 * returns null. A key given on the command line goes to the running copy when that has a window,
 * and otherwise takes effect here once events are processed. The exact call order is compared, so
 * adding or moving a platform call in StartUp means updating these lists.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "core/ToolbarGeometry.h"
#include "support/AppFixture.h"
#include "tools/Tools.h"

using namespace kivo;
using namespace kivo::test;

// Here the claim succeeds, but a window of the class is found. That must end the start too, with
// one message and no widgets left behind.
TEST(StartUp, ASecondCopyTellsTheUserAndCreatesNothing) {
    FakePlatform platform;
    platform.windowClasses.insert("TForm_mupa");  // any window of that class, ours or not
    ScriptedPrompts prompts;
    // Counted before and compared after, not with zero, because the one QApplication may already
    // hold top-level widgets from elsewhere.
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    auto windows = StartUp(platform, prompts, QStringLiteral("/x/kivo"));
    EXPECT_EQ(windows, nullptr);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("message"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompts.asked[0].text,
              QStringLiteral("软件已有一个在运行中！显示为屏幕最左侧中间的红线，鼠标移到红线位置就可展开。"));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore);
    // The whole list is compared, so it also proves that nothing was registered or written after
    // the window was found.
    EXPECT_EQ(platform.calls,
              (std::vector<std::string>{"claimSingleInstance", "topLevelWindowOfClassExists:TForm_mupa"}))
        << "no window, no compatibility entry";
}

TEST(StartUp, ACopyStartedAtTheSameMomentAsAnotherFindsItsClaimBeforeAnyWindow) {
    FakePlatform platform;
    platform.claimHeldElsewhere = true;  // the other copy has no window yet
    ScriptedPrompts prompts;
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    auto windows = StartUp(platform, prompts, QStringLiteral("/x/kivo"));
    EXPECT_EQ(windows, nullptr);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompts.asked[0].text, alreadyRunningText());
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore);
    // A claim held elsewhere settles the matter alone: the window lookup, which could find nothing
    // yet, is not reached.
    EXPECT_EQ(platform.calls, (std::vector<std::string>{"claimSingleInstance"}));
}

TEST_F(AppFixture, StartsAsTheStripWithTheToolbarFirstAndTheBoardHidden) {
    // The fixture has already run StartUp by the time the test body begins, so this is the full
    // record of a normal start. The claim and the lookup come before the first setWindowClass;
    // otherwise the program's own toolbar window, which has the class looked for, could be taken
    // for another copy.
    const std::vector<std::string> expected{
        "claimSingleInstance",  // before any window
        "topLevelWindowOfClassExists:TForm_mupa",
        "setWindowClass:TForm_mupa",
        "keepOffTaskbar",
        "writeDpiCompatEntry:/opt/kivo/kivo-whiteboard",
        "setWindowClass:TToolbarStrip",
        "keepOffTaskbar",
        "setWindowClass:TForm_flash",
        "keepOffTaskbar",
        "registerHotkey:abchotKey,F2",
        "registerHotkey:abc2hotKey,F9",
        "keepOffTaskbar",  // the strip shown: asked again at every show
        "keepOffTaskbar",  // and the strip over it, kept above full-screen windows
    };
    EXPECT_EQ(platform.calls, expected);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(toolbar->geometry(), collapsedToolbarRect(screenHeight()));
    EXPECT_FALSE(toolbar->isExpanded());
    EXPECT_FALSE(toolbar->Timer1->isActive());
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("电子白板"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Kivo电子白板"));
    EXPECT_FALSE(board->isVisible());
    // The chosen tool and DrawState are separate: the pencil is chosen from the start while
    // DrawState stays None.
    EXPECT_EQ(toolName(board->state().CurrentTool), QStringLiteral("qianbi"));
    EXPECT_EQ(board->state().DrawState, ToolId::None);
    EXPECT_TRUE(toolbar->button(1)->isChecked());
    EXPECT_EQ(board->Image_temp->cursor().shape(), Qt::BitmapCursor) << "the pencil cursor";
    EXPECT_EQ(board->Image_temp->cursor().hotSpot(), QPoint(0, 0));
    // The size is known although the bitmaps are still null. It is compared with the logical
    // screen size without a factor, which holds at a device pixel ratio of 1.
    EXPECT_EQ(board->model().size(), QGuiApplication::primaryScreen()->geometry().size());
    // Nothing screen-sized until the board first comes up.
    EXPECT_TRUE(board->model().PageBitmap.isNull());
    EXPECT_FALSE(board->controller().canUndo());
    EXPECT_TRUE(board->model().ScreenBitmap.isNull());
    EXPECT_TRUE(board->model().overlayBlank());
    EXPECT_EQ(toolbar->BoardColor, clWhite);
    EXPECT_FALSE(toolbar->CtrlDown);
}

TEST(StartUp, AnUnwritableCompatibilityEntryIsReportedOnceAndStartUpGoesOn) {
    FakePlatform platform;
    platform.dpiEntryWritable = false;
    ScriptedPrompts prompts;
    auto windows = StartUp(platform, prompts, QStringLiteral("/opt/kivo/kivo-whiteboard"));
    // Unlike a refused claim, a failed entry does not stop the start: the error is shown and the
    // windows still come back. The pointer is asserted because it is dereferenced below.
    ASSERT_TRUE(windows);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("error"));
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Kivo电子白板"));
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("Failed to set data for '/opt/kivo/kivo-whiteboard'"));
    EXPECT_EQ(windows->Form_mupa->BoardColor, clWhite);
    EXPECT_FALSE(windows->Form_mupa->CtrlDown);
    EXPECT_TRUE(windows->Form_flash);
}

// --board and --countdown: a running copy is handed the key and the new one ends unheard; a
// first copy comes up and presses it itself once its message loop runs.
TEST(StartUp, AKeyAskedOnTheCommandLineGoesToTheRunningCopyOrIsPressedHere) {
    const struct {
        const char* name;
        GlobalKey key;
        bool copyRuns;       // with its toolbar's window up
        bool claimHeldOnly;  // a copy starting at the same moment, no window yet
    } cases[] = {
        {"board to the running copy", GlobalKey::F2, true, false},
        {"countdown to the running copy", GlobalKey::F9, true, false},
        {"no window yet to take it", GlobalKey::F2, false, true},
        {"board in the first copy", GlobalKey::F2, false, false},
        {"countdown in the first copy", GlobalKey::F9, false, false},
    };
    // Each case gets a fresh platform and prompts, declared before `windows` so that they outlive
    // the windows built on them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        if (c.copyRuns) platform.windowClasses.insert("TForm_mupa");
        platform.claimHeldElsewhere = c.claimHeldOnly;
        ScriptedPrompts prompts;
        auto windows = StartUp(platform, prompts, QStringLiteral("/x/kivo"), c.key);
        if (c.copyRuns) {
            EXPECT_EQ(windows, nullptr);
            EXPECT_TRUE(prompts.asked.empty()) << "the user hears nothing of the second copy";
            // The running copy is told by key, so no message appears, unlike the same start
            // without a key.
            EXPECT_EQ(platform.keysSent, std::vector<GlobalKey>{c.key});
            continue;
        }
        // With the claim held but no window up, nothing can take the key, so the user gets the
        // usual message instead.
        if (c.claimHeldOnly) {
            EXPECT_EQ(windows, nullptr);
            ASSERT_EQ(prompts.asked.size(), 1u);
            EXPECT_EQ(prompts.asked[0].text, alreadyRunningText());
            continue;
        }
        ASSERT_TRUE(windows);
        windows->Form_mupa->show();
        EXPECT_FALSE(windows->Form_flash->isVisible()) << "not before the message loop runs";
        // The key's effect is queued during StartUp, so it shows only after events are processed.
        // Showing the toolbar above must not bring it forward.
        QCoreApplication::processEvents();
        // In the first copy the key acts directly and is not sent through the platform.
        EXPECT_TRUE(platform.keysSent.empty());
        // F2 shows the board without starting its timer, and F9 starts the timer without showing
        // the board; each comparison checks both keys.
        EXPECT_EQ(windows->Form_flash->isVisible(), c.key == GlobalKey::F2);
        EXPECT_EQ(windows->Form_flash->Timer1->isActive(), c.key == GlobalKey::F9);
        windows->Form_flash->hide();
    }
}
