#include <gtest/gtest.h>

#include <QPainter>
#include <vector>

#include "board/BoardModel.h"
#include "platform/fake/FakePlatform.h"

using namespace kivo;

namespace {
QRgb composedAt(const BoardModel& m, QPoint p) {
    QImage out(1, 1, QImage::Format_RGB32);
    composeLayers(m.layers(), QRect(p, QSize(1, 1)), out);
    return out.pixel(0, 0);
}
}  // namespace

TEST(Grid, DottedLinesEveryFiftyPixelsAnchoredAtTheBottomLeft) {
    struct Case {
        bool blackBoard;
        QRgb ink;
    };
    for (const Case c : {Case{false, qRgb(0, 0, 0)}, Case{true, qRgb(0, 128, 0)}}) {
        QImage layer = blankBitmap({120, 130});
        layer.setPixel(7, 7, qRgb(1, 1, 1));  // drawing clears what was there
        drawGridInto(layer, c.blackBoard);
        std::vector<int> columns, rows;
        for (int x = 0; x < layer.width(); ++x)
            if (layer.pixel(x, 0) != qRgb(255, 255, 255)) columns.push_back(x);
        for (int y = 0; y < layer.height(); ++y)
            if (layer.pixel(2, y) != qRgb(255, 255, 255)) rows.push_back(y);
        EXPECT_EQ(columns, (std::vector<int>{0, 50, 100}));
        EXPECT_EQ(rows, (std::vector<int>{30, 80}));  // 130 - 50, 130 - 100 (130 itself lies below)
        EXPECT_EQ(layer.pixel(50, 0), c.ink);
        EXPECT_EQ(layer.pixel(50, 1), qRgb(255, 255, 255)) << "a dotted pen leaves gaps";
        EXPECT_EQ(layer.pixel(0, 80), c.ink);
        EXPECT_EQ(layer.pixel(7, 7), qRgb(255, 255, 255));
    }
}

TEST(BoardModel, BoardColourDecidesTheGridColour) {
    BoardModel m({100, 100});
    m.setColor(clBlack);
    m.DrawGrid();
    EXPECT_EQ(m.grid().pixel(0, 0), qRgb(0, 128, 0));
    m.setColor(clBtnFace);
    m.DrawGrid();
    EXPECT_EQ(m.grid().pixel(0, 0), qRgb(0, 0, 0));
    // Shown, the lines cover the board and the gaps between dots let it through.
    EXPECT_EQ(composedAt(m, {2, 50}), toRgb(clBtnFace));
    m.setGridVisible(true);
    EXPECT_EQ(composedAt(m, {2, 50}), qRgb(0, 0, 0));
    EXPECT_EQ(composedAt(m, {50, 98}), qRgb(0, 0, 0));
    EXPECT_EQ(composedAt(m, {50, 1}), toRgb(clBtnFace));
    EXPECT_EQ(composedAt(m, {25, 25}), toRgb(clBtnFace));
}

TEST(BoardModel, ClearedPageShowsNothingUntilTheNextPublication) {
    BoardModel m({40, 30});
    const QImage bg = [] {
        QImage i(40, 30, QImage::Format_RGB32);
        i.fill(qRgb(9, 9, 9));
        return i;
    }();
    m.setBackground(bg);
    m.PageBitmap.setPixel(5, 5, qRgb(255, 0, 0));
    m.publish(QRect(5, 5, 1, 1));
    EXPECT_EQ(composedAt(m, {5, 5}), qRgb(255, 0, 0));

    m.UndoBitmap = m.PageBitmap.copy();
    m.ClearPage();
    EXPECT_FALSE(m.pageShown());
    EXPECT_EQ(composedAt(m, {5, 5}), qRgb(9, 9, 9));
    EXPECT_EQ(m.PageBitmap.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(m.UndoBitmap.pixel(5, 5), qRgb(255, 0, 0)) << "clearing keeps the undo copy";

    m.PageBitmap.setPixel(6, 6, qRgb(0, 0, 255));
    m.publish(QRect(6, 6, 1, 1));
    EXPECT_TRUE(m.pageShown());
    EXPECT_EQ(composedAt(m, {6, 6}), qRgb(0, 0, 255));
}

TEST(BoardModel, PublicationReportsOnlyTheChangedAreaAndSharesThePage) {
    BoardModel m({400, 300});
    m.publish(QRect(0, 0, 1, 1));  // the first publication shows the whole page
    std::vector<QRect> reported;
    m.changed = [&](const QRect& r) { reported.push_back(r); };
    const uchar* before = m.PageBitmap.constBits();
    QPainter p(&m.PageBitmap);
    p.fillRect(QRect(10, 20, 8, 8), Qt::red);
    p.end();
    m.publish(QRect(10, 20, 8, 8));
    EXPECT_EQ(m.PageBitmap.constBits(), before) << "drawing and publishing must not copy the page";
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], QRect(10, 20, 8, 8));
    m.publish(QRect(390, 290, 50, 50));
    EXPECT_EQ(reported.back(), QRect(390, 290, 10, 10)) << "clipped to the board";
}

TEST(BoardModel, OverlayClearingWipesWhatWasDrawnAndReportsIt) {
    BoardModel m({50, 50});
    std::vector<QRect> reported;
    m.changed = [&](const QRect& r) { reported.push_back(r); };
    m.overlay().setPixel(3, 4, qRgb(255, 0, 0));
    m.overlayChanged(QRect(3, 4, 1, 1));
    EXPECT_EQ(composedAt(m, {3, 4}), qRgb(255, 0, 0));
    m.clearOverlay();
    EXPECT_EQ(m.overlay().pixel(3, 4), qRgb(255, 255, 255));
    EXPECT_EQ(reported.back(), QRect(3, 4, 1, 1));
    EXPECT_EQ(composedAt(m, {3, 4}), toRgb(clBtnFace));
}

TEST(DesktopGrab, CopiesOneToOneOrScalesToTheProgramsResolution) {
    FakePlatform fake;
    fake.desktop = {4, 2};
    fake.desktopPixels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                          0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008};
    const QImage same = grabDesktop(fake, {4, 2});
    ASSERT_EQ(same.size(), QSize(4, 2));
    EXPECT_EQ(same.pixel(3, 1), 0xFF000008u);

    fake.desktop = {200, 100};
    fake.desktopPixels.clear();
    fake.desktopFill = qRgb(0, 200, 0);
    const QImage scaled = grabDesktop(fake, {100, 50});
    ASSERT_EQ(scaled.size(), QSize(100, 50));
    EXPECT_EQ(scaled.pixel(50, 25), qRgb(0, 200, 0));

    fake.desktopReadable = false;
    EXPECT_TRUE(grabDesktop(fake, {100, 50}).isNull());
}
