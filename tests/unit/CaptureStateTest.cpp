/*
 * Checks the arithmetic of the capture frame (centring, dragging, arrow keys, typed sizes), the
 * zoom and the checks on typed input. A CaptureRectangle holds left, top, right and bottom, with
 * right equal to left plus the width. dragFrame() moves CaptureRect by the pointer's distance from
 * DragPoint and then stores the new pointer position there, so each move is measured from the one
 * before.
 */
#include <gtest/gtest.h>

#include "capture/CaptureState.h"

using namespace kivo;

TEST(CaptureState, TheFrameStartsCentredAndItsRedLinesLieOutside) {
    const CaptureRectangle r = centredCaptureRect({1920, 1080}, 400, 300);
    // Half of 1920 - 400 is 760 and half of 1080 - 300 is 390. The outline lies 2 pixels further
    // out on each side.
    EXPECT_EQ(r, (CaptureRectangle{760, 390, 1160, 690}));
    EXPECT_EQ(frameOutline(r), (CaptureRectangle{758, 388, 1162, 692}));
    // Odd leftovers round toward zero.
    EXPECT_EQ(centredCaptureRect({1365, 767}, 400, 300), (CaptureRectangle{482, 233, 882, 533}));
}

TEST(CaptureState, DraggingKeepsTheFrameOnTheLayer) {
    struct Case {
        CaptureRectangle start;
        QPoint from, to;
        int w, h;
        CaptureRectangle end;
    };
    const QSize layer(1920, 1080);
    // In the second case the pointer's (-50, -20) would take the frame below zero, so it stops at
    // (0, 0). In the third, 1500 + 100 would pass the last position that fits, 1920 - 400 = 1520,
    // and 700 + 100 would pass 1080 - 300 = 780.
    const Case cases[] = {
        {{760, 390, 1160, 690}, {800, 400}, {830, 380}, 400, 300, {790, 370, 1190, 670}},
        {{10, 10, 410, 310}, {100, 100}, {50, 20}, 400, 300, {0, 0, 400, 300}},
        {{1500, 700, 1900, 1000}, {1600, 800}, {1700, 900}, 400, 300, {1520, 780, 1920, 1080}},
        // A frame wider than the layer ends left of it, at layer width - w.
        {{0, 0, 2000, 300}, {100, 100}, {150, 100}, 2000, 300, {-80, 0, 1920, 300}},
        // The size typed in the edits wins over the rectangle's own.
        {{100, 100, 500, 400}, {200, 200}, {201, 200}, 100, 50, {101, 100, 201, 150}},
    };
    for (const Case& c : cases) {
        CaptureState s;
        s.CaptureRect = c.start;
        s.DragPoint = c.from;
        dragFrame(s, c.to, c.w, c.h, layer);
        EXPECT_EQ(s.CaptureRect, c.end) << c.start.left << "," << c.start.top;
        // The drag point follows the pointer even where the frame was held at an edge.
        EXPECT_EQ(s.DragPoint, c.to);
    }
}

TEST(CaptureState, ArrowKeysMoveOnePixelWithoutLimit) {
    CaptureRectangle r{0, 0, 400, 300};
    EXPECT_TRUE(moveFrameByArrow(r, Qt::Key_Left));
    EXPECT_TRUE(moveFrameByArrow(r, Qt::Key_Up));
    // Unlike a drag, the arrows take the frame past the layer's edge.
    EXPECT_EQ(r, (CaptureRectangle{-1, -1, 399, 299}));
    EXPECT_TRUE(moveFrameByArrow(r, Qt::Key_Right));
    EXPECT_TRUE(moveFrameByArrow(r, Qt::Key_Down));
    EXPECT_TRUE(moveFrameByArrow(r, Qt::Key_Down));
    EXPECT_EQ(r, (CaptureRectangle{0, 1, 400, 301}));
    // A false result tells the caller that the key was not an arrow and the frame did not move.
    EXPECT_FALSE(moveFrameByArrow(r, Qt::Key_A));
}

TEST(CaptureState, ZoomIsStoredAsAFloatAndShownTruncated) {
    const auto fit = fitZoom(400, 300, 200, 100);
    ASSERT_TRUE(fit);
    EXPECT_EQ(*fit, 3.02f);
    // The float nearest to 3.02 lies slightly below it, so a hundred times its value truncates to
    // 301.
    EXPECT_EQ(zoomLabel(*fit), QStringLiteral("301%"));
    EXPECT_EQ(fitZoom(100, 100, 200, 100), 1.0f);
    EXPECT_EQ(zoomLabel(1.0f), QStringLiteral("100%"));
    EXPECT_FALSE(fitZoom(400, 300, 0, 0)) << "a picture without size gives no zoom";

    EXPECT_EQ(zoomLabel(zoomIn(1.0f)), QStringLiteral("100%"));  // just under 1.01
    // 0.01 is the floor: a further step down leaves it unchanged.
    EXPECT_EQ(zoomOut(0.01f), 0.01f);
    // Stepping down from 1.0 ends just above zero, shown as 0%, then stays at 0.01.
    float s = 1.0f;
    for (int i = 0; i < 100; ++i) s = zoomOut(s);
    EXPECT_GT(s, 0.0f);
    EXPECT_EQ(zoomLabel(s), QStringLiteral("0%"));
}

TEST(CaptureState, IconSidesAreEqualAsTypedAndAtMost128) {
    // The typed texts count as well as the numbers: 64 and 064 are equal as values but differ as
    // text.
    EXPECT_TRUE(iconSizeQuestionable(QStringLiteral("64"), QStringLiteral("064"), 64, 64));
    EXPECT_FALSE(iconSizeQuestionable(QStringLiteral("64"), QStringLiteral("64"), 64, 64));
    EXPECT_FALSE(iconSizeQuestionable(QStringLiteral("128"), QStringLiteral("128"), 128, 128));
    EXPECT_TRUE(iconSizeQuestionable(QStringLiteral("129"), QStringLiteral("129"), 129, 129));
}

TEST(CaptureState, NumberBoxesTakeDigitsBackspaceAndEnter) {
    for (QChar c : QStringLiteral("0123456789\b\r")) EXPECT_TRUE(numberBoxAccepts(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("-= a.\t")) EXPECT_FALSE(numberBoxAccepts(c)) << int(c.unicode());
}

TEST(CaptureState, OnlyAFrameWithBothSidesFromOneTo8192MakesAPicture) {
    struct Case {
        int w, h;
        CaptureSizeProblem problem;
    };
    const Case cases[] = {
        {400, 300, CaptureSizeProblem::None},
        {8192, 8192, CaptureSizeProblem::None},
        {1, 1, CaptureSizeProblem::None},
        {0, 300, CaptureSizeProblem::Empty},
        {400, 0, CaptureSizeProblem::Empty},
        {8193, 1, CaptureSizeProblem::TooLarge},
        {1, 8193, CaptureSizeProblem::TooLarge},
        {99999999, 300, CaptureSizeProblem::TooLarge},
        {2147483647, 2147483647, CaptureSizeProblem::TooLarge},
    };
    for (const Case& c : cases) {
        // Only left and top matter here, since resizeFrame() derives the other two sides. A width
        // of 0 makes right equal to left, which is reported as Empty.
        CaptureRectangle r{760, 390, 0, 0};
        resizeFrame(r, c.w, c.h);
        EXPECT_EQ(captureSizeProblem(r), c.problem) << c.w << "x" << c.h;
    }
}

TEST(CaptureState, AHugeTypedSizeStopsTheFrameAtTheCoordinateLimit) {
    constexpr int L = kFrameCoordinateLimit;
    CaptureRectangle r{760, 390, 1160, 690};
    resizeFrame(r, 2147483647, 300);
    // The left side stays and the right side stops at L, so the frame is narrower than the size
    // typed.
    EXPECT_EQ(r, (CaptureRectangle{760, 390, L, 690}));
    // The outline and the arrows stay in range (an overflow here stops the sanitizer build).
    EXPECT_EQ(frameOutline(r).right, L + 2);
    moveFrameByArrow(r, Qt::Key_Right);
    EXPECT_EQ(r.right, L);
    // Dragged, it ends at layer width - w, as any frame wider than the layer.
    CaptureState s;
    s.CaptureRect = r;
    s.DragPoint = {800, 400};
    dragFrame(s, {810, 400}, 2147483647, 300, {1920, 1080});
    // The frame is taken as L wide, not as the typed width, and its right side meets the layer's
    // edge at 1920.
    EXPECT_EQ(s.CaptureRect, (CaptureRectangle{1920 - L, 390, 1920, 690}));
    const CaptureRectangle o = frameOutline(s.CaptureRect);
    // The subtraction is done in long long so that the check cannot itself overflow an int.
    EXPECT_LE(static_cast<long long>(o.right) - o.left, 2147483647LL) << "the painted outline's width is an int";
    for (int key : {Qt::Key_Left, Qt::Key_Up}) moveFrameByArrow(s.CaptureRect, key);
    // Left moves this side by one and Up does not touch it, so exactly one pixel is expected.
    EXPECT_EQ(s.CaptureRect.left, 1920 - L - 1);
}
