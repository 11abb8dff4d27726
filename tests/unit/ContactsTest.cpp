/*
 * Drives a real BoardController with made-up finger, palm and stylus contacts and checks the page
 * pixels and the undo steps that result. A test builds contacts with `at`, sends them in frames to
 * board.contacts(), and reads back through `page` and `steps`. Time comes only from the `ms` value
 * passed along with each event, so nothing here waits, and that clock has to keep rising within a
 * test. A frame lists the fingers that rest as well, as Still, next to those that move or lift.
 */
#include <gtest/gtest.h>

#include "board/BoardController.h"
#include "board/Contacts.h"
#include "support/FakePlatform.h"
#include "support/QuietBoardView.h"
#include "support/ScriptedPrompts.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

// The 8 by 8 contact box is far below the palm width of 100 that SetUp sets, so a contact from
// here counts as a finger until a test enlarges `diameters` or sets `palm`.
Contact at(int id, Contact::Phase phase, QPoint pos) {
    Contact c;
    c.id = id;
    c.phase = phase;
    c.pos = pos;
    c.diameters = QSizeF(8, 8);
    return c;
}

struct Fingers : ::testing::Test {
    FakePlatform platform;
    ScriptedPrompts prompts;
    QuietBoardView view;
    BoardController board{QSize(640, 480), platform, prompts};
    ulong ms = 1000;

    // Run by the framework before each test and called again by the tests that loop over cases, so
    // it has to bring a used board back to a white page and the pencil. It fills the page directly
    // and does not touch the undo history; looping tests therefore compare step counts with a
    // count taken beforehand, or undo what is left.
    void SetUp() override {
        ms += 1000;  // well after any palm of the case before
        board.setView(&view);
        board.setPenWidthText(QStringLiteral("4"));
        board.setPenColor(clRed);
        board.selectTool(ToolId::Pencil);
        board.model().page().fill(kWhite);
        board.contacts().setPalmWidth(100);
    }
    // One touch event of the fingers given.
    void frame(std::vector<Contact> points) {
        // Each event comes 10 ms after the one before.
        ms += 10;
        board.contacts().touch(points, ms);
    }
    // Finger `id` along a horizontal line at `y`, from x 20 to 300, alone.
    void stroke(int id, int y) {
        frame({at(id, Contact::Phase::Down, {20, y})});
        for (int x = 60; x <= 300; x += 40) frame({at(id, Contact::Phase::Moved, {x, y})});
        frame({at(id, Contact::Phase::Up, {300, y})});
    }
    QRgb page(int x, int y) { return board.model().page().pixel(x, y); }
    std::size_t steps() const { return board.history().undoDepth(0); }
};

}  // namespace

TEST(PressedWidth, FromThreeTenthsToOneAndAHalfOfTheBoxAtLeastOne) {
    struct Case {
        int box;
        qreal pressure;
        int width;
    };
    // The width is box * (0.3 + 1.2 * pressure): 10 at 0.5 gives 9, and 20 at 0.25 gives 12.
    // Pressure is held to 0 to 1, so -0.5 acts as 0 and 2.0 as 1. A box of 1 at no pressure would
    // come to 0.3 and is raised to 1.
    const Case cases[] = {{10, 0.0, 3}, {10, 1.0, 15}, {10, 0.5, 9},  {4, 0.0, 1},
                          {1, 0.0, 1},  {10, -0.5, 3}, {10, 2.0, 15}, {20, 0.25, 12}};
    for (const Case& c : cases) EXPECT_EQ(pressedWidth(c.box, c.pressure), c.width) << c.box << " " << c.pressure;
}

// Two fingers down together, each along its own row; `yA` and `yB` choose whether their ink
// shares tiles (64 pixels high).
TEST_F(Fingers, TwoStrokesAtOnceAreTwoStepsUnlessTheirInkSharesATile) {
    struct Case {
        int yA, yB;
        std::size_t steps;
    };
    // Rows 100 and 300 lie in tile rows 1 (64 to 127) and 4 (256 to 319), so the strokes stay
    // apart; 100 and 110 are both in tile row 1 and join. Rows 10 and 70 are closer than a tile is
    // high but on either side of the border at 64, so they still make two steps.
    const Case cases[] = {{100, 300, 2}, {100, 110, 1}, {10, 70, 2}};
    for (const Case& c : cases) {
        SetUp();
        const std::size_t before = steps();
        // Finger 1 lands first and lifts first, which makes finger 2's step the later one when the
        // two stay separate.
        frame({at(1, Contact::Phase::Down, {20, c.yA})});
        frame({at(1, Contact::Phase::Still, {20, c.yA}), at(2, Contact::Phase::Down, {20, c.yB})});
        for (int x = 60; x <= 300; x += 40)
            frame({at(1, Contact::Phase::Moved, {x, c.yA}), at(2, Contact::Phase::Moved, {x, c.yB})});
        frame({at(1, Contact::Phase::Up, {300, c.yA}), at(2, Contact::Phase::Still, {300, c.yB})});
        frame({at(2, Contact::Phase::Up, {300, c.yB})});
        EXPECT_EQ(steps() - before, c.steps) << c.yA << " " << c.yB;
        EXPECT_NE(page(200, c.yA), kWhite);
        EXPECT_NE(page(200, c.yB), kWhite);
        // The first undo takes back the later step: finger 2's, or both when joined.
        board.undo();
        EXPECT_EQ(page(200, c.yB), kWhite) << c.yA << " " << c.yB;
        // With two steps finger 1's ink survives the first undo; with one joined step it goes
        // together with finger 2's.
        EXPECT_EQ(page(200, c.yA) != kWhite, c.steps == 2) << c.yA << " " << c.yB;
        while (board.canUndo()) board.undo();
    }
}

TEST_F(Fingers, AStrokeThatReachesAnotherLaterJoinsItsStepWithTheTilesBothHadBefore) {
    // Finger 2 starts at y 400, in tile row 6, so at first the strokes share nothing. The move to
    // (150, 110) brings it into tile row 1, where finger 1 has drawn along y 100, and that has to
    // join two strokes already under way.
    frame({at(1, Contact::Phase::Down, {20, 100})});
    frame({at(1, Contact::Phase::Moved, {300, 100}), at(2, Contact::Phase::Down, {20, 400})});
    // Finger 2 climbs into finger 1's tiles, then finger 1 lifts before finger 2.
    frame({at(1, Contact::Phase::Still, {300, 100}), at(2, Contact::Phase::Moved, {150, 110})});
    frame({at(1, Contact::Phase::Up, {300, 100}), at(2, Contact::Phase::Moved, {150, 200})});
    EXPECT_EQ(steps(), 0u) << "the joined step lasts until its last stroke lifts";
    frame({at(2, Contact::Phase::Up, {150, 200})});
    EXPECT_EQ(steps(), 1u);
    board.undo();
    // The copy only supplies a picture of the page's size and format, so that the comparison below
    // covers every pixel.
    QImage blank = board.model().page().copy();
    blank.fill(kWhite);
    EXPECT_EQ(board.model().page(), blank) << "finger 1's ink went too, also in tiles finger 2 never reached";
    board.redo();
    EXPECT_NE(page(200, 100), kWhite);
    // This pixel lies on finger 2's way back down from (150, 110) to (150, 200), drawn after the
    // strokes had joined.
    EXPECT_NE(page(150, 150), kWhite);
}

TEST_F(Fingers, AnUndoWhileFingersDrawTakesBackWhatTheyDrewAndTheyGoOnInNewSteps) {
    frame({at(1, Contact::Phase::Down, {20, 100}), at(2, Contact::Phase::Down, {20, 300})});
    frame({at(1, Contact::Phase::Moved, {100, 100}), at(2, Contact::Phase::Moved, {100, 300})});
    // One undo for each of the two strokes under way; both fingers are still down.
    board.undo();
    board.undo();
    EXPECT_EQ(page(60, 100), kWhite);
    EXPECT_EQ(page(60, 300), kWhite);
    frame({at(1, Contact::Phase::Moved, {200, 100}), at(2, Contact::Phase::Moved, {200, 300})});
    frame({at(1, Contact::Phase::Up, {200, 100}), at(2, Contact::Phase::Up, {200, 300})});
    // x 60 belongs to the stretch from 20 to 100 that the undo removed, x 150 to the one from 100
    // to 200 drawn afterwards. The new stroke has to start at 100, or the removed ink would come
    // back.
    EXPECT_EQ(page(60, 100), kWhite) << "the finger went on from where it was, not from before the undo";
    EXPECT_NE(page(150, 100), kWhite);
    // Only the strokes after the undo count; the two taken back are no longer in the depth.
    EXPECT_EQ(steps(), 2u);
}

TEST_F(Fingers, OnAToolOfOneGestureOnlyTheFirstFingerDraws) {
    board.selectTool(ToolId::Line);
    frame({at(1, Contact::Phase::Down, {20, 100})});
    // Finger 2 lands while finger 1's line is under way and is ignored until it lifts, even though
    // it moves like a drawing finger.
    frame({at(1, Contact::Phase::Moved, {200, 100}), at(2, Contact::Phase::Down, {20, 300})});
    frame({at(1, Contact::Phase::Moved, {300, 100}), at(2, Contact::Phase::Moved, {300, 300})});
    frame({at(1, Contact::Phase::Up, {300, 100}), at(2, Contact::Phase::Up, {300, 300})});
    EXPECT_NE(page(100, 100), kWhite);
    EXPECT_EQ(page(100, 300), kWhite);
    EXPECT_EQ(steps(), 1u);
    // Finger 2 lifted with finger 1: the next finger alone is first again.
    frame({at(3, Contact::Phase::Down, {20, 400})});
    frame({at(3, Contact::Phase::Moved, {200, 400})});
    frame({at(3, Contact::Phase::Moved, {300, 400})});
    frame({at(3, Contact::Phase::Up, {300, 400})});
    EXPECT_NE(page(100, 400), kWhite);
}

TEST_F(Fingers, APalmEitherWideOrCalledSoByTheDeviceErasesUntilTheHandLiftsAsOneStep) {
    struct Case {
        QSizeF diameters;
        bool flagged;
        bool erases;
    };
    // The longer side of the contact decides, and reaching the set width of 100 is enough: 120 by
    // 60 and 60 by 100 are palms, 60 by 60 is not. The device's flag counts even when it reports
    // no size at all.
    const Case cases[] = {
        {{120, 60}, false, true}, {{60, 100}, false, true}, {{}, true, true}, {{60, 60}, false, false}};
    for (const Case& c : cases) {
        // SetUp whitens the page but leaves the steps of the case before, so those are undone
        // before the two rows are drawn anew.
        SetUp();
        while (board.canUndo()) board.undo();
        stroke(1, 100);
        stroke(1, 300);
        ms += 1000;
        const std::size_t before = steps();
        Contact palm = at(5, Contact::Phase::Down, {40, 100});
        palm.diameters = c.diameters;
        palm.palm = c.flagged;
        frame({palm});
        palm.phase = Contact::Phase::Moved;
        for (int x = 40; x <= 320; x += 8) {
            palm.pos = {x, 100};
            frame({palm});
        }
        // A finger of the same hand on the other row erases too, while the palm is down.
        frame({palm, at(6, Contact::Phase::Down, {100, 300})});
        frame({palm, at(6, Contact::Phase::Moved, {110, 300})});
        palm.phase = Contact::Phase::Up;
        frame({palm, at(6, Contact::Phase::Up, {110, 300})});
        EXPECT_EQ(page(200, 100) == kWhite, c.erases) << c.diameters.width();
        EXPECT_EQ(page(105, 300) == kWhite, c.erases) << c.diameters.width();
        // In the last case the contacts are plain fingers that draw, so the single erasing step is
        // checked only for palms.
        if (!c.erases) continue;
        EXPECT_EQ(steps() - before, 1u);
        // One undo has to bring back both rows, the palm's and that of the finger beside it.
        board.undo();
        EXPECT_NE(page(200, 100), kWhite);
        EXPECT_NE(page(105, 300), kWhite);
    }
}

TEST_F(Fingers, AfterAPalmLiftsTouchIsIgnoredForAGuardTimeByTheEventsClock) {
    struct Case {
        ulong after;
        bool draws;
    };
    // The guard ends exactly at kPalmGuardMs: one millisecond earlier the finger is still ignored.
    // The rows for 60 and 400 also keep the constant above 60 and at most 400.
    const Case cases[] = {{0, false}, {60, false}, {kPalmGuardMs - 1, false}, {kPalmGuardMs, true}, {400, true}};
    for (const Case& c : cases) {
        SetUp();
        Contact palm = at(5, Contact::Phase::Down, {40, 400});
        palm.diameters = QSizeF(150, 150);
        frame({palm});
        palm.phase = Contact::Phase::Up;
        frame({palm});
        const ulong lifted = ms;
        // Sent past `frame`, which would add its own 10 ms and blur the exact time after the lift.
        board.contacts().touch({at(1, Contact::Phase::Down, {20, 100})}, lifted + c.after);
        // Moves later than the guard do not wake a finger that landed within it.
        board.contacts().touch({at(1, Contact::Phase::Moved, {300, 100})}, lifted + c.after + 500);
        board.contacts().touch({at(1, Contact::Phase::Up, {300, 100})}, lifted + c.after + 510);
        // Brings the fixture's clock up to the last event sent, so the next case does not go back
        // in time.
        ms = lifted + c.after + 510;
        EXPECT_EQ(page(150, 100) != kWhite, c.draws) << c.after;
    }
}

TEST_F(Fingers, TheStylusIsNeitherAPalmNorGuardedAgainst) {
    Contact palm = at(5, Contact::Phase::Down, {40, 400});
    palm.diameters = QSizeF(150, 150);
    // The palm stays down from here until its Up below, so the first pen stroke is drawn during
    // the erasing gesture.
    frame({palm});
    Contact pen = at(0, Contact::Phase::Down, {20, 100});
    board.contacts().stylus(pen, ms);
    pen.phase = Contact::Phase::Moved;
    pen.pos = {300, 100};
    board.contacts().stylus(pen, ms + 5);
    pen.phase = Contact::Phase::Up;
    board.contacts().stylus(pen, ms + 6);
    EXPECT_NE(page(150, 100), kWhite) << "the pen draws while the hand rests";
    palm.phase = Contact::Phase::Up;
    frame({palm});
    pen.phase = Contact::Phase::Down;
    pen.pos = {20, 200};
    // One millisecond after the palm's lift, when a finger would still be ignored.
    board.contacts().stylus(pen, ms + 1);
    pen.phase = Contact::Phase::Moved;
    pen.pos = {300, 200};
    board.contacts().stylus(pen, ms + 2);
    pen.phase = Contact::Phase::Up;
    board.contacts().stylus(pen, ms + 3);
    EXPECT_NE(page(150, 200), kWhite) << "and right after the hand lifts";
}

TEST_F(Fingers, LaserInkStaysWhileAnyFingerIsDownAndGoesAfterTheLast) {
    board.selectTool(ToolId::Laser);
    frame({at(1, Contact::Phase::Down, {20, 100}), at(2, Contact::Phase::Down, {20, 300})});
    frame({at(1, Contact::Phase::Moved, {200, 100}), at(2, Contact::Phase::Moved, {200, 300})});
    frame({at(1, Contact::Phase::Up, {200, 100}), at(2, Contact::Phase::Still, {200, 300})});
    ASSERT_TRUE(board.idleTimer()->isActive()) << "finger 1's lift starts the delay";
    // The timeout is called by hand instead of waiting for the timer. With finger 2 down it must
    // keep the ink of both; the same call after the last lift clears the overlay.
    board.idleTimerTimeout();
    EXPECT_FALSE(board.model().overlayBlank()) << "finger 2 is still down";
    frame({at(2, Contact::Phase::Up, {200, 300})});
    board.idleTimerTimeout();
    EXPECT_TRUE(board.model().overlayBlank());
    // Laser ink goes to the overlay and leaves nothing to undo.
    EXPECT_EQ(steps(), 0u);
}
