/*
 * Checks the board as a stack of layers by composing small areas of it and comparing pixels. Most
 * board cases draw into page() or through paintOverlay(), announce the page's change with
 * publish(), and then read the result through composeLayers() or from the rectangles given to the
 * changed callback. Several compare constBits() addresses as well, because sharing, copying and
 * changing pixels in place look the same from their colours. The DesktopGrab cases feed
 * grabDesktop() from a FakePlatform whose desktop size, pixels and lending they set, and some
 * count the pixels still lent out.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <vector>

#include "board/BoardModel.h"
#include "support/FakePlatform.h"

using namespace kivo;

namespace {

// Composes a one-pixel area at p, so a test sees what the layers give together and not what a
// single layer stores. The area's top-left corner lands at (0, 0) of the output, which is why that
// pixel is returned.
QRgb composedAt(const BoardModel& m, QPoint p) {
    QImage out(1, 1, QImage::Format_RGB32);
    composeLayers(m.layers(), QRect(p, QSize(1, 1)), out);
    return out.pixel(0, 0);
}

// The grid as a bitmap drawn with a dotted pen, the way it was painted before it was painted
// from its lines: the reference its composition must match pixel for pixel.
QImage gridBitmap(QSize size, QRgb ink) {
    QImage layer = blankBitmap(size);
    // Columns count from the left edge, with ink on even y.
    for (int x = 0; x < size.width(); x += 50)
        for (int y = 0; y < size.height(); y += 2) layer.setPixel(x, y, ink);
    // Rows count from the bottom, the first at height - 50: a height of 130 gives rows 80 and 30.
    // Their dots lie on even x, whatever the row's own y.
    for (int y = size.height() - 50; y >= 0; y -= 50)
        for (int x = 0; x < size.width(); x += 2) layer.setPixel(x, y, ink);
    return layer;
}

}  // namespace

TEST(Grid, DottedLinesEveryFiftyPixelsAnchoredAtTheBottomLeft) {
    struct Case {
        TColor board;
        QRgb ink;
    };
    for (const Case c : {Case{clBtnFace, qRgb(0, 0, 0)}, Case{clBlack, qRgb(0, 128, 0)}}) {
        // Neither side is a multiple of 50, so lines counted from the top or the right would land
        // elsewhere: from the top, the rows would be 0, 50 and 100 instead of 30 and 80.
        BoardModel m({120, 130});
        m.setColor(c.board);
        m.DrawGrid();
        m.setGridVisible(true);
        const QRgb plain = toRgb(c.board);
        std::vector<int> columns, rows;
        // Row 0 is even, so it meets a dot of each vertical line, and no horizontal line runs
        // through it at this height.
        for (int x = 0; x < 120; ++x)
            if (composedAt(m, {x, 0}) != plain) columns.push_back(x);
        // Column 2 is even for the same reason, and it keeps clear of the vertical lines at 0, 50
        // and 100.
        for (int y = 0; y < 130; ++y)
            if (composedAt(m, {2, y}) != plain) rows.push_back(y);
        EXPECT_EQ(columns, (std::vector<int>{0, 50, 100}));
        EXPECT_EQ(rows, (std::vector<int>{30, 80}));  // 130 - 50, 130 - 100 (130 itself lies below)
        EXPECT_EQ(composedAt(m, {50, 0}), c.ink);
        EXPECT_EQ(composedAt(m, {50, 1}), plain) << "a dotted pen leaves gaps";
        EXPECT_EQ(composedAt(m, {0, 80}), c.ink);
        EXPECT_EQ(composedAt(m, {7, 7}), plain);
    }
}

TEST(Grid, PaintedFromItsLinesShowsTheSamePixelsAsTheBitmap) {
    // Odd sizes and odd area corners, so every parity of the dots is met.
    for (const QSize size : {QSize(120, 130), QSize(237, 101), QSize(1920, 1080)}) {
        BoardModel m(size);
        QImage desktop(size, QImage::Format_RGB32);
        desktop.fill(qRgb(30, 60, 90));
        m.setBackground(desktop);
        m.DrawGrid();
        m.setGridVisible(true);
        // The reference stack holds pointers to the desktop and the bitmap, so both must stay
        // alive until the last composition below.
        LayerStack reference;
        reference.background = &desktop;
        // Black is the ink that goes with the board colour a new model starts with.
        const QImage bitmap = gridBitmap(size, qRgb(0, 0, 0));
        reference.layers[0] = {&bitmap, {bitmap.rect()}};
        // Besides the whole board there are an inner part with odd corners, a thin strip and the
        // last pixel alone. On the 120 x 130 board the strip spans x 49 to 101 and y 29 to 31, so
        // it starts one pixel before column 50 and row 30 and ends one pixel after column 100 and
        // row 30.
        for (const QRect area : {QRect(QPoint(0, 0), size), QRect(1, 3, size.width() - 2, size.height() - 7),
                                 QRect(49, 29, 53, 3), QRect(size.width() - 1, size.height() - 1, 1, 1)}) {
            QImage fromLines(area.size(), QImage::Format_RGB32), fromBitmap(area.size(), QImage::Format_RGB32);
            composeLayers(m.layers(), area, fromLines);
            composeLayers(reference, area, fromBitmap);
            EXPECT_EQ(fromLines, fromBitmap)
                << size.width() << "x" << size.height() << " area at " << area.x() << "," << area.y();
        }
    }
}

TEST(BoardModel, BoardColourDecidesTheGridColour) {
    BoardModel m({100, 100});
    m.setColor(clBlack);
    // The ink is read after DrawGrid() has run for the new colour, so each colour change here is
    // followed by that call.
    m.DrawGrid();
    EXPECT_EQ(m.gridInk(), qRgb(0, 128, 0));
    m.setColor(clBtnFace);
    m.DrawGrid();
    EXPECT_EQ(m.gridInk(), qRgb(0, 0, 0));
    // Shown, the lines cover the board and the gaps between dots let it through.
    EXPECT_EQ(composedAt(m, {2, 50}), toRgb(clBtnFace));
    m.setGridVisible(true);
    // At height 100 the rows lie at 50 and 0. So (2, 50) is a row dot and (50, 98) a column dot,
    // while (50, 1) falls in a gap and (25, 25) lies off the lines.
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
    m.page().setPixel(5, 5, qRgb(255, 0, 0));
    m.publish(QRect(5, 5, 1, 1));
    EXPECT_EQ(composedAt(m, {5, 5}), qRgb(255, 0, 0));

    // QImage::copy() makes separate pixels, so the clear cannot reach them by sharing.
    const QImage copy = m.page().copy();
    m.ClearPage();
    EXPECT_FALSE(m.pageShown());
    // The cleared page is white when read directly, yet the board shows the background there.
    EXPECT_EQ(composedAt(m, {5, 5}), qRgb(9, 9, 9));
    EXPECT_EQ(m.page().pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(copy.pixel(5, 5), qRgb(255, 0, 0)) << "clearing keeps a copy of the page";

    m.page().setPixel(6, 6, qRgb(0, 0, 255));
    m.publish(QRect(6, 6, 1, 1));
    EXPECT_TRUE(m.pageShown());
    EXPECT_EQ(composedAt(m, {6, 6}), qRgb(0, 0, 255));
}

TEST(BoardModel, FirstInkAfterAClearRepaintsOnlyItsRectangle) {
    BoardModel m({400, 300});
    QImage desktop(400, 300, QImage::Format_RGB32);
    desktop.fill(qRgb(9, 9, 9));
    m.setBackground(desktop);
    // The temporary painter ends with this statement, so nothing is painting on the page any more
    // when it is published.
    QPainter(&m.page()).fillRect(QRect(10, 10, 20, 20), Qt::red);
    m.publish(QRect(10, 10, 20, 20));
    QImage shared = m.page();  // as a stored page may share it
    std::vector<QRect> reported;
    // Connected after the first publication, so the list holds just what the clear reports.
    m.changed = [&](const QRect& r) { reported.push_back(r); };

    m.ClearPage();
    EXPECT_EQ(reported, (std::vector<QRect>{QRect(10, 10, 20, 20)})) << "only where the page showed ink";
    EXPECT_EQ(shared.pixel(15, 15), qRgb(255, 0, 0)) << "the shared copy keeps the old page";

    reported.clear();
    QPainter(&m.page()).fillRect(QRect(200, 100, 4, 4), Qt::blue);
    m.publish(QRect(200, 100, 4, 4));
    EXPECT_EQ(reported, (std::vector<QRect>{QRect(200, 100, 4, 4)}));
    EXPECT_EQ(composedAt(m, {201, 101}), qRgb(0, 0, 255));
    EXPECT_EQ(composedAt(m, {15, 15}), qRgb(9, 9, 9)) << "the cleared ink is gone";
    EXPECT_EQ(composedAt(m, {399, 299}), qRgb(9, 9, 9));

    // Cleared again with nobody sharing the page: whitened where it was, in place.
    const uchar* pixels = m.page().constBits();
    // Lets go of the picture kept from before the first clear, so the test holds no page pixels
    // besides the model's.
    shared = QImage();
    m.ClearPage();
    EXPECT_EQ(m.page().constBits(), pixels);
    EXPECT_EQ(m.page().pixel(201, 101), qRgb(255, 255, 255));
}

TEST(BoardModel, OverlayKeepsPixelsOnlyAroundWhatItShows) {
    BoardModel m({2000, 1000});
    // The rectangle tells the overlay which area the callback will touch. The painter works in
    // board coordinates, wherever the kept pixels begin.
    const auto fill = [&](const QRect& r, Qt::GlobalColor c) {
        m.paintOverlay(r, [&](QPainter& p) { p.fillRect(r, c); });
    };
    fill(QRect(1900, 900, 10, 10), Qt::red);
    EXPECT_EQ(composedAt(m, {1905, 905}), qRgb(255, 0, 0));
    // An overlay of the full 2000 x 1000 board would take 8,000,000 bytes at 4 bytes a pixel. The
    // limit here is 40,000 bytes, enough for 100 x 100 pixels around a mark of 10 x 10.
    EXPECT_LT(m.overlayCovering(QRect()).sizeInBytes(), 4 * 100 * 100);
    m.clearOverlay();
    fill(QRect(5, 5, 4, 4), Qt::blue);
    EXPECT_EQ(composedAt(m, {6, 6}), qRgb(0, 0, 255));
    EXPECT_EQ(composedAt(m, {1905, 905}), toRgb(clBtnFace)) << "the cleared preview is gone";
    // Marks add up: the kept area grows to hold both.
    fill(QRect(1990, 990, 5, 5), Qt::green);
    EXPECT_EQ(composedAt(m, {6, 6}), qRgb(0, 0, 255));
    EXPECT_EQ(composedAt(m, {1992, 992}), qRgb(0, 255, 0));
    // No mark touched this point, and an overlay pixel without a mark reads as white.
    EXPECT_EQ(m.overlayPixel(1000, 500), qRgb(255, 255, 255));
    EXPECT_FALSE(m.overlayBlank());
    m.clearOverlay();
    EXPECT_TRUE(m.overlayBlank());
}

TEST(BoardModel, PublicationReportsOnlyTheChangedAreaAndSharesThePage) {
    BoardModel m({400, 300});
    m.publish(QRect(0, 0, 1, 1));  // the first publication shows the whole page
    std::vector<QRect> reported;
    m.changed = [&](const QRect& r) { reported.push_back(r); };
    const uchar* before = m.page().constBits();
    QPainter p(&m.page());
    p.fillRect(QRect(10, 20, 8, 8), Qt::red);
    // The painter must finish before the area is published and the page's address is compared.
    p.end();
    m.publish(QRect(10, 20, 8, 8));
    EXPECT_EQ(m.page().constBits(), before) << "drawing and publishing must not copy the page";
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], QRect(10, 20, 8, 8));
    // Starting at (390, 290), 50 x 50 would reach (440, 340). The 400 x 300 board leaves 10
    // columns and 10 rows of it.
    m.publish(QRect(390, 290, 50, 50));
    EXPECT_EQ(reported.back(), QRect(390, 290, 10, 10)) << "clipped to the board";
}

TEST(BoardModel, OverlayClearingWipesWhatWasDrawnAndReportsIt) {
    BoardModel m({50, 50});
    std::vector<QRect> reported;
    m.changed = [&](const QRect& r) { reported.push_back(r); };
    m.paintOverlay(QRect(3, 4, 1, 1),
                   [](QPainter& p) { p.fillRect(QRect(3, 4, 1, 1), QColor::fromRgb(qRgb(255, 0, 0))); });
    EXPECT_EQ(composedAt(m, {3, 4}), qRgb(255, 0, 0));
    m.clearOverlay();
    EXPECT_EQ(m.overlayPixel(3, 4), qRgb(255, 255, 255));
    // Only the last entry is looked at, since painting the mark may have reported its area too.
    EXPECT_EQ(reported.back(), QRect(3, 4, 1, 1));
    EXPECT_EQ(composedAt(m, {3, 4}), toRgb(clBtnFace));
}

TEST(DesktopGrab, CopiesOneToOneOrScalesToTheProgramsResolution) {
    FakePlatform fake;
    fake.desktop = {4, 2};
    // The values run row by row, so the eighth is the pixel at (3, 1).
    fake.desktopPixels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                          0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008};
    const QImage same = grabDesktop(fake, {4, 2});
    ASSERT_EQ(same.size(), QSize(4, 2));
    EXPECT_EQ(same.pixel(3, 1), 0xFF000008u);

    fake.desktop = {200, 100};
    // Without a pixel list the fake desktop is filled with one colour. Scaling leaves a uniform
    // colour as it is, so the middle pixel can be compared exactly.
    fake.desktopPixels.clear();
    fake.desktopFill = qRgb(0, 200, 0);
    const QImage scaled = grabDesktop(fake, {100, 50});
    ASSERT_EQ(scaled.size(), QSize(100, 50));
    EXPECT_EQ(scaled.pixel(50, 25), qRgb(0, 200, 0));

    fake.desktopReadable = false;
    // A desktop that cannot be read gives a null image, which callers must check for.
    EXPECT_TRUE(grabDesktop(fake, {100, 50}).isNull());
}

TEST(DesktopGrab, ABoardOnOneMonitorSnapsThatMonitorsAreaAlone) {
    FakePlatform fake;
    fake.desktop = {4, 2};  // two monitors of 2 x 2 side by side
    fake.desktopPixels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                          0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008};
    // The board starts at 1 x 1, so the size checked below can only come from the screen area.
    BoardModel m({1, 1});
    m.setScreenArea(QRect(2, 0, 2, 2));
    EXPECT_EQ(m.size(), QSize(2, 2));
    m.takeSnapshot(fake);
    EXPECT_EQ(fake.calls.back(), "grabDesktop:2,0,2,2");
    ASSERT_EQ(m.snapshot().size(), QSize(2, 2));
    // The second monitor begins at column 2, so its first row holds the values 3 and 4 and its
    // second row 7 and 8.
    EXPECT_EQ(m.snapshot().pixel(0, 0), 0xFF000003u);
    EXPECT_EQ(m.snapshot().pixel(1, 1), 0xFF000008u);

    // A monitor no longer on the desktop cannot be read: a white page of the board's size.
    m.setScreenArea(QRect(4, 0, 2, 2));
    // The false result reports the failed read, yet the snapshot is still replaced by a page that
    // can be used.
    EXPECT_FALSE(m.takeSnapshot(fake));
    EXPECT_EQ(m.snapshot().size(), QSize(2, 2));
    EXPECT_EQ(m.snapshot().pixel(0, 0), qRgb(255, 255, 255));
}

TEST(DesktopGrab, LandsInLentPixelsAndGivesThemBackWithTheLastCopy) {
    FakePlatform fake;
    fake.desktop = {4, 2};
    fake.lendsPixels = true;
    fake.desktopFill = qRgb(0, 0, 200);
    {
        QImage shot = grabDesktop(fake, {4, 2});
        ASSERT_EQ(fake.pixelsLentOut, 1);
        const uchar* lent = shot.constBits();
        EXPECT_EQ(shot.pixel(3, 1), qRgb(0, 0, 200));

        // Nobody else shows it: the next snapshot lands in the same pixels.
        fake.desktopFill = qRgb(0, 200, 0);
        // Moving shot in leaves no second reference to its pixels. That is what allows them to be
        // overwritten, and why the count of lent pixels stays at 1.
        shot = grabDesktop(fake, {4, 2}, std::move(shot));
        EXPECT_EQ(shot.constBits(), lent);
        EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 200, 0));
        EXPECT_EQ(fake.pixelsLentOut, 1);

        // Shown elsewhere (the background, the clipboard): a new snapshot leaves it alone.
        const QImage shown = shot;
        fake.desktopFill = qRgb(200, 0, 0);
        const QImage next = grabDesktop(fake, {4, 2}, std::move(shot));
        EXPECT_NE(next.constBits(), lent);
        EXPECT_EQ(next.pixel(0, 0), qRgb(200, 0, 0));
        EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 200, 0));
        EXPECT_EQ(fake.pixelsLentOut, 2);
    }
    EXPECT_EQ(fake.pixelsLentOut, 0) << "lent pixels go back with the last copy of their picture";

    // A picture may outlive the platform that lent its pixels (the clipboard keeps one).
    auto gone = std::make_unique<FakePlatform>();
    gone->desktop = {4, 2};
    gone->lendsPixels = true;
    QImage kept = grabDesktop(*gone, {4, 2});
    gone.reset();
    EXPECT_EQ(kept.pixel(1, 1), 0xFF336699u);
    // Dropping the last copy gives the pixels back after the platform is destroyed, so that step
    // must not depend on the platform object.
    kept = QImage();
}

// A pixel as stored, alpha byte included: QImage::pixel() sets it for Format_RGB32.
QRgb stored(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

TEST(DesktopGrab, ASnapshotIsOpaqueUnlessTakenAsGrabbedAtItsOwnSize) {
    FakePlatform fake;
    fake.desktop = {4, 2};
    fake.lendsPixels = true;
    fake.desktopFill = 0x00336699u;  // as a server may leave shared memory
    struct Case {
        QSize size;
        SnapshotAlpha alpha;
        QRgb stored;
    };
    // The grabbed value 0x00336699 gets an alpha byte of FF when Opaque is asked for and stays as
    // it is for AsGrabbed at the desktop's own 4 x 2. At 8 x 4 it is opaque even for AsGrabbed,
    // because the picture is a scaled one.
    for (const Case c :
         {Case{{4, 2}, SnapshotAlpha::Opaque, 0xFF336699u}, Case{{4, 2}, SnapshotAlpha::AsGrabbed, 0x00336699u},
          Case{{8, 4}, SnapshotAlpha::AsGrabbed, 0xFF336699u}}) {
        const QImage shot = grabDesktop(fake, c.size, {}, c.alpha);
        ASSERT_EQ(shot.size(), c.size);
        EXPECT_EQ(stored(shot, 1, 1), c.stored) << c.size.width() << " " << int(c.alpha);
    }
}

TEST(BoardModel, ASnapshotTakenAsGrabbedIsOpaqueToEveryReaderAndEveryCopy) {
    FakePlatform fake;
    fake.desktop = {6, 4};
    fake.lendsPixels = true;
    fake.desktopFill = 0x00336699u;
    BoardModel m({6, 4});
    m.takeSnapshot(fake, SnapshotAlpha::AsGrabbed);
    m.setBackground(m.ScreenBitmap);
    // The field is read directly because background() and snapshot() hand out opaque pixels, which
    // would hide the alpha byte that was left alone.
    EXPECT_EQ(stored(m.ScreenBitmap, 2, 2), 0x00336699u) << "no pass over the snapshot before the board shows";
    QImage out(2, 1, QImage::Format_RGB32);
    composeLayers(m.layers(), QRect(2, 2, 2, 1), out);
    EXPECT_EQ(stored(out, 1, 0), 0xFF336699u) << "the layers make it opaque as they compose";

    // Shares the pixels before a reader first asks for them opaque.
    const QImage heldElsewhere = m.ScreenBitmap;  // the clipboard, say
    EXPECT_EQ(stored(m.background(), 2, 2), 0xFF336699u);
    EXPECT_EQ(m.background().constBits(), m.ScreenBitmap.constBits()) << "set in place, not copied";
    EXPECT_EQ(stored(m.snapshot(), 5, 3), 0xFF336699u);
    // The alpha bytes were set in the shared pixels, so this older copy became opaque without
    // being asked for anything.
    EXPECT_EQ(stored(heldElsewhere, 0, 0), 0xFF336699u);

    // The background keeps an older snapshot while a reader takes an opaque one.
    fake.desktopFill = 0x00102030u;
    m.takeSnapshot(fake, SnapshotAlpha::AsGrabbed);
    m.setBackground(m.ScreenBitmap);
    // Without an alpha argument the snapshot is opaque at once and replaces ScreenBitmap. The
    // background still holds the picture taken as grabbed, so reading it must make that one opaque
    // on its own.
    m.takeSnapshot(fake);
    EXPECT_EQ(stored(m.ScreenBitmap, 0, 0), 0xFF102030u) << "an opaque snapshot from the start";
    EXPECT_EQ(stored(m.background(), 0, 0), 0xFF102030u);
}

TEST(BoardModel, AResizedScreenKeepsAllThePagesInkWhereItWas) {
    BoardModel m({100, 80});
    QPainter(&m.page()).fillRect(QRect(10, 10, 5, 5), Qt::red);
    QPainter(&m.page()).fillRect(QRect(90, 70, 5, 5), Qt::blue);
    m.publish(QRect(0, 0, 100, 80));
    // A separate copy, taken before the green ink is drawn; the last part of the case relies on
    // that ink being absent from it.
    const QImage beforeShrink = m.page().copy();

    m.resize({60, 50});  // smaller: the board shows the page's top-left part
    EXPECT_EQ(m.page().size(), QSize(100, 80)) << "nothing is cropped";
    EXPECT_EQ(m.page().pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(composedAt(m, {12, 12}), qRgb(255, 0, 0));
    // Drawing changes only what the board shows.
    QPainter p(&m.page());
    // The limit belongs to this painter, so it has to be set before the drawing. The rectangle
    // reaches (99, 79), but on the 60 x 50 board only x 50 to 59 and y 40 to 49 turn green.
    m.limitToBoard(p);
    p.fillRect(QRect(50, 40, 50, 40), Qt::green);
    p.end();
    m.publish(QRect(50, 40, 50, 40));
    EXPECT_EQ(composedAt(m, {59, 49}), qRgb(0, 255, 0));
    // Inside the rectangle drawn but right of the board, so the limit kept it white.
    EXPECT_EQ(m.page().pixel(70, 45), qRgb(255, 255, 255));
    EXPECT_EQ(m.page().pixel(92, 72), qRgb(0, 0, 255)) << "beyond the board the page stays as it was";

    m.resize({200, 100});  // larger: padded white, so the new part shows what lies below
    EXPECT_EQ(m.page().size(), QSize(200, 100));
    EXPECT_EQ(m.page().pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(m.page().pixel(150, 90), qRgb(255, 255, 255));
    // Blue ink at (92, 72) lay outside the 60 x 50 board and was kept in the page all along.
    EXPECT_EQ(composedAt(m, {92, 72}), qRgb(0, 0, 255)) << "the ink beyond the smaller screen is back";
    EXPECT_EQ(composedAt(m, {55, 45}), qRgb(0, 255, 0));
    EXPECT_EQ(composedAt(m, {150, 90}), toRgb(clBtnFace));

    m.setPage(beforeShrink);  // the copy from before the shrink, padded to the board
    EXPECT_EQ(m.page().size(), QSize(200, 100));
    // The green drawn after the copy was taken is gone, while the blue square comes back with the
    // copy.
    EXPECT_EQ(composedAt(m, {55, 45}), toRgb(clBtnFace));
    EXPECT_EQ(composedAt(m, {92, 72}), qRgb(0, 0, 255));
    EXPECT_EQ(composedAt(m, {150, 90}), toRgb(clBtnFace));
}

TEST(BoardModel, APageLargerThanTheBoardShowsItsTopLeftAndUndoRestoresAllOfIt) {
    BoardModel m({40, 30});
    QImage big = blankBitmap({100, 60});
    big.setPixel(5, 5, qRgb(255, 0, 0));
    big.setPixel(70, 50, qRgb(0, 0, 255));
    std::vector<QRect> reported;
    m.changed = [&](const QRect& r) { reported.push_back(r); };
    m.setPage(big);
    EXPECT_EQ(m.PageBitmap.size(), QSize(100, 60));
    EXPECT_EQ(m.PageBitmap.constBits(), big.constBits()) << "shown as it is, without a copy";
    EXPECT_EQ(reported, (std::vector<QRect>{QRect(0, 0, 40, 30)})) << "only the board repaints";
    EXPECT_EQ(composedAt(m, {5, 5}), qRgb(255, 0, 0));

    // Shares the page's pixels, so the clear has to start a new page and leave these alone. The
    // new one takes the board's size, 40 x 30, while the kept one remains 100 x 60.
    const QImage before = m.page();  // kept, then the page cleared
    m.ClearPage();
    EXPECT_EQ(m.page().size(), QSize(40, 30)) << "a cleared page is a new one, of the board's size";
    m.setPage(before);
    EXPECT_EQ(m.PageBitmap.size(), QSize(100, 60));
    EXPECT_EQ(m.PageBitmap.pixel(70, 50), qRgb(0, 0, 255));
    EXPECT_EQ(composedAt(m, {5, 5}), qRgb(255, 0, 0));

    // A smaller page is padded to the board: drawing needs all of it.
    m.setPage(blankBitmap({20, 10}));
    EXPECT_EQ(m.PageBitmap.size(), QSize(40, 30));
    // Each side keeps the larger of page and board: the width stays 40 although the board shrinks
    // to 30, and the height grows from 30 to 40.
    m.resize({30, 40});
    EXPECT_EQ(m.PageBitmap.size(), QSize(40, 40));
}
