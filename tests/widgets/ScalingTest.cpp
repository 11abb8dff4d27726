// The board and the capture window map Qt's logical positions to the screen's device pixels.
// Run at the desktop's scale (QT_SCALE_FACTOR=2 in the suite) and at 1, where both are the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>

#include "app/Cursors.h"
#include "app/DevicePixels.h"
#include "support/CaptureFixture.h"
#include "toolbar/ToolbarButtons.h"

using namespace kivo;
using namespace kivo::test;

namespace {

// Alpha is 0xFF in both constants because QImage::pixel() returns the whole ARGB value, so red
// written as 0x00FF0000 would never compare equal.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// `held` is the button state after the event, as Qt reports it: left on a press or a dragging
// move, none on a release. A move names no button of its own, since none changed. sendEvent()
// returns after the handlers have run, so callers can check the result on the next line.
void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A press, moves and a release at logical positions, as Qt hands them on.
void drag(QWidget* target, QPointF from, std::initializer_list<QPointF> through) {
    send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QPointF last = from;
    // `last = p` inside the call keeps the point just sent, so the release below happens where the
    // pointer stopped. With no moves it stays at `from`.
    for (QPointF p : through) send(target, QEvent::MouseMove, last = p, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, last, Qt::NoButton);
}

// Red pixels in one column of `image`, between rows `top` and `bottom`.
int redInColumn(const QImage& image, int x, int top, int bottom) {
    int n = 0;
    // Each comparison adds 0 or 1, and both end rows count. Nothing clips the range, so callers
    // must pass rows and a column inside the image.
    for (int y = top; y <= bottom; ++y) n += image.pixel(x, y) == kRed;
    return n;
}

// Tests on this fixture send input at logical positions and read pixels at device(position), so
// the same expectations hold at either ratio.
class Scaling : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        // The board must be shown before a test looks at the page or the snapshot: those bitmaps
        // are null until it first comes up. The base SetUp has to run before this, as `board` is
        // used from here on.
        board->ShowBoard();
        ratio = board->devicePixelRatioF();
        logical = QGuiApplication::primaryScreen()->geometry().size();
    }
    // At a ratio of 2, device(50) is 100; at 1 it stays 50. Lengths convert the same way as
    // positions.
    int device(int logicalValue) const { return qRound(logicalValue * ratio); }

    qreal ratio = 1;
    QSize logical;
};

TEST_F(Scaling, TheBoardAndItsPageHaveTheScreensDevicePixels) {
    std::cout << "device pixel ratio " << ratio << "\n";
    // An unset variable reads as 0 and so falls to the expected ratio of 1. The literal 2.0 ties
    // the test to the suite's scale: a factor of 3 would fail here.
    EXPECT_EQ(ratio, qEnvironmentVariableIntValue("QT_SCALE_FACTOR") > 1 ? 2.0 : 1.0) << "the suite's scale";
    const QSize screen = logical * ratio;
    EXPECT_EQ(board->model().size(), screen);
    EXPECT_EQ(board->model().page().size(), screen);
    EXPECT_EQ(board->model().ScreenBitmap.size(), screen) << "the snapshot";
    EXPECT_EQ(board->geometry(), QRect(QPoint(0, 0), logical)) << "the window itself is laid out logically";
    EXPECT_EQ(board->Image_temp->geometry(), QRect(QPoint(0, 0), logical));
}

TEST_F(Scaling, AStrokeAtALogicalPointLandsOnItsDevicePixelsAtItsWidth) {
    // The pencil, 4 pixels wide, in red.
    drag(board->Image_temp, {50, 50}, {{100, 50}, {150, 50}});
    const QImage& page = board->model().page();
    EXPECT_EQ(page.pixel(device(100), device(50)), kRed);
    // The 21 rows around the stroke's centre are counted. The width is not multiplied by the
    // ratio: at 2 the centre is row 100 and rows 90 to 110 still hold just 4 red pixels.
    EXPECT_EQ(redInColumn(page, device(100), device(50) - 10, device(50) + 10), 4) << "4 device pixels wide";
    EXPECT_EQ(page.pixel(device(100), device(50) + 6), kWhite);
    EXPECT_EQ(page.pixel(device(200), device(50)), kWhite) << "the stroke ends at the last point";
    // A fractional position (Qt's, from a device pixel at a ratio of 2) names that device pixel.
    drag(board->Image_temp, {50, 300.5}, {{150, 300.5}});
    // At a ratio of 2, 300.5 becomes row 601, which a position cut to whole logical pixels could
    // not name. At 1 qRound() gives 301.
    EXPECT_EQ(page.pixel(device(100), qRound(300.5 * ratio)), kRed);
}

TEST_F(Scaling, TheCanvasShowsTheLayersOnePixelToOne) {
    drag(board->Image_temp, {50, 50}, {{100, 50}, {150, 50}});
    const QImage shown = board->Image_temp->grab().toImage();
    // A grabbed pixmap counts its size in device pixels. The sizes have to agree before the rows
    // are compared, because both images are read at the same coordinates.
    ASSERT_EQ(shown.size(), board->model().size());
    const QImage& page = board->model().page();
    for (int y = device(50) - 8; y <= device(50) + 8; ++y)
        ASSERT_EQ(shown.pixel(device(100), y) == kRed, page.pixel(device(100), y) == kRed) << "row " << y;
    // The loop above would also pass if neither image had any red, so the stroke's 4 pixels are
    // counted in the grabbed picture too.
    EXPECT_EQ(redInColumn(shown, device(100), device(50) - 10, device(50) + 10), 4);
}

TEST_F(Scaling, TheBoxEraserOutlinesAndWipesItsDevicePixels) {
    // The line runs at y = 150 from x = 50 to 300, so it crosses the box drawn next (x 100 to 200,
    // y 100 to 180) and sticks out on both sides.
    drag(board->Image_temp, {50, 150}, {{100, 150}, {300, 150}});  // ink to wipe
    toolbar->button(15)->click();
    send(board->Image_temp, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    send(board->Image_temp, QEvent::MouseMove, {200, 180}, Qt::LeftButton);
    EXPECT_EQ(board->Shape2->geometry(), QRect(100, 100, 100, 80));
    // The outline is grabbed between the move and the release, while the box is still being
    // dragged; the release further down is what wipes.
    const QImage outline = board->Shape2->grab().toImage();
    ASSERT_EQ(outline.size(), QSize(device(100), device(80)));
    // The line is 2 device pixels thick at a ratio of 1 and 4 at 2. At 2 the checks therefore read
    // columns 0 and 3 as black and column 4 as something else, halfway down the left side.
    const int line = device(2);
    EXPECT_EQ(outline.pixel(0, device(40)), qRgb(0, 0, 0)) << "the outline on the box's first device pixel";
    EXPECT_EQ(outline.pixel(line - 1, device(40)), qRgb(0, 0, 0));
    EXPECT_NE(outline.pixel(line, device(40)), qRgb(0, 0, 0)) << "as thick as two pixels scaled";
    send(board->Image_temp, QEvent::MouseButtonRelease, {200, 180}, Qt::NoButton);
    const QImage& page = board->model().page();
    EXPECT_EQ(page.pixel(device(150), device(150)), kWhite) << "wiped inside";
    // At a ratio of 2 this is column 198 beside a box starting at 200, and the check after it
    // reads column 401 beside one ending at 400, so a wipe spilling over by a few pixels would
    // show.
    EXPECT_EQ(page.pixel(device(100) - 2, device(150)), kRed) << "kept left of the box";
    EXPECT_EQ(page.pixel(device(200) + 1, device(150)), kRed) << "kept right of the box";
}

TEST_F(Scaling, TheTextBoxGivesThePageWhatItShows) {
    toolbar->button(8)->click();
    send(board->Image_temp, QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton);
    send(board->Image_temp, QEvent::MouseButtonRelease, {300, 200}, Qt::NoButton);
    ASSERT_FALSE(board->Edit1->isHidden());
    EXPECT_EQ(board->Edit1->pos(), QPoint(300, 200)) << "laid out logically";
    board->Edit1->setText(QStringLiteral("Kivo"));
    // The view hands the controller the box already in device pixels, although the widget itself
    // is placed logically. At a ratio of 2, (300, 200) becomes (600, 400) and the 19 pixel font
    // becomes 38.
    const BoardView::TextBox box = board->controller().view()->textBox();
    EXPECT_EQ(box.topLeft, QPoint(device(300), device(200)));
    EXPECT_EQ(box.font.pixelSize(), device(19)) << "the letters' size on the screen";
    // The next press commits the text into the page: its ink lies within the box as shown.
    send(board->Image_temp, QEvent::MouseButtonPress, {800, 500}, Qt::LeftButton);
    send(board->Image_temp, QEvent::MouseButtonRelease, {800, 500}, Qt::NoButton);
    const QImage& page = board->model().page();
    const QRect shown(QPoint(device(300), device(200)), board->Edit1->size() * ratio);
    // `top` starts below every row, so a page without ink fails the check on the capitals instead
    // of passing it by accident.
    int inked = 0, outside = 0, top = page.height();
    // The scan goes 10 logical pixels past the box above, below and to the left, so that ink drawn
    // outside it is met and counted.
    for (int y = shown.top() - device(10); y < shown.bottom() + device(10); ++y)
        for (int x = shown.left() - device(10); x < shown.left() + device(120); ++x)
            if (page.pixel(x, y) != kWhite) {
                ++inked;
                outside += !shown.contains(x, y);
                top = std::min(top, y);
            }
    // Ink covers an area, so the threshold grows with the square of the ratio: 40 pixels at 1, and
    // 80 * 2 = 160 at 2.
    EXPECT_GT(inked, device(40) * device(1));
    EXPECT_EQ(outside, 0);
    EXPECT_LT(top, shown.top() + device(8)) << "capitals reach near the box's top";
}

TEST_F(Scaling, TheCapturePictureIsInDevicePixelsAndTheFrameMovesByThem) {
    auto form = makeForm();
    form->show();
    const QSize screen = logical * ratio;
    EXPECT_EQ(form->pictureLayer().size(), screen);
    // This is a copy taken before the drag, so `r.left` still holds the old place when the moved
    // frame is compared with it.
    const CaptureRectangle r = captureState().CaptureRect;
    EXPECT_EQ(r.width(), 400) << "the typed size is in picture pixels";
    EXPECT_EQ(r.left, (screen.width() - 400) / 2);
    // A drag of 10 logical pixels moves the frame by as many device pixels.
    const QPointF inside(QPointF(r.left + 20, r.top + 20) / ratio);
    drag(form->Image1, inside, {inside + QPointF(10, 0)});
    EXPECT_EQ(captureState().CaptureRect.left, r.left + device(10));
    // The panel is laid out logically: twice the device pixels at 2x.
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 2, 897, 34));
}

TEST_F(Scaling, AnOpenedPictureAndItsSwappedBackdropLieBelowThePanel) {
    auto form = makeForm();
    form->show();
    QImage photo(100, 60, QImage::Format_RGB32);
    photo.fill(qRgb(0, 255, 0));
    // One blue pixel in the corner of a green picture marks exactly where the picture's origin
    // lands on the layer.
    photo.setPixel(0, 0, qRgb(0, 0, 255));
    prompts.fileAnswer = save(QStringLiteral("photo.png"), photo);
    form->Button3->click();
    // The panel's last device row, and the picture's first: below it at every scale.
    const int panelBottom = device(form->Panel1->geometry().bottom() + 1);
    const QImage& layer = form->pictureLayer();
    const QPoint at(device(50), device(50));
    ASSERT_GT(at.y(), panelBottom);
    EXPECT_EQ(layer.pixel(at), qRgb(0, 0, 255)) << "the picture's first pixel";
    EXPECT_NE(layer.pixel(at - QPoint(1, 1)), qRgb(0, 0, 255));
    EXPECT_EQ(layer.pixel(at + QPoint(10, 10)), qRgb(0, 255, 0));
    // The backdrop swap reads the picture there and puts the result on the same row.
    form->Edit_rs->setText(QStringLiteral("10"));
    captureState().ReplaceColor = clRed;
    form->RenderSource();
    // The result is looked for near the layer's middle column and not at the opened picture's
    // column, but on the same row, 10 below the picture's top.
    EXPECT_EQ(layer.pixel(layer.width() / 2 + 10, at.y() + 10), qRgb(255, 0, 0));
}

TEST_F(Scaling, TheToolbarStaysWhileThePointerIsOverItInDevicePixels) {
    // The platform reports the pointer in device pixels; the toolbar is laid out logically.
    toolbar->SetToolbarExpanded(true);
    const QRect bar = toolbar->frameGeometry();
    const QPoint over(bar.right() - 2, bar.bottom() - 2);  // logical
    // If this device position were compared with the logical rectangle directly, then at a ratio
    // of 2 the column would be about twice too far right and the toolbar would fold here.
    platform.cursor = {device(over.x()), device(over.y())};
    toolbar->Timer1Timer();
    EXPECT_TRUE(toolbar->isExpanded()) << "over the toolbar's last pixels";
    // right() is the last column inside, so 2 more is clearly outside. The tick is called
    // directly, so the test never waits for the timer.
    platform.cursor = {device(bar.right() + 2), device(over.y())};
    toolbar->Timer1Timer();
    EXPECT_FALSE(toolbar->isExpanded()) << "just right of it";
}

TEST_F(Scaling, ThePencilCursorIsDrawnAtTheScreensPixels) {
    installPencilCursor();
    const QPixmap picture = cursorFor(crPencil).pixmap();
    // The pixmap holds 64 by 64 pixels at a ratio of 2. The device pixel ratio it carries makes Qt
    // draw it 32 logical pixels wide, sharp and not enlarged.
    EXPECT_EQ(picture.size(), QSize(device(32), device(32)));
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_EQ(cursorFor(crPencil).hotSpot(), QPoint(0, 0)) << "the tip";
}

TEST(DevicePixels, LogicalAndDeviceRectanglesCoverEachOther) {
    struct Case {
        QRect device;
        qreal ratio;
        QRect logical;
    };
    // Edges round outwards. Device columns 11 to 14 at a ratio of 2 run from 5.5 to 7.5, so
    // logical 5 to 8 covers them: x 5, width 3. At 1.5, columns 3 to 5 run from 2 to 4 and fit
    // exactly.
    for (const Case& c : {Case{{10, 10, 5, 5}, 1, {10, 10, 5, 5}}, Case{{10, 10, 5, 5}, 2, {5, 5, 3, 3}},
                          Case{{11, 11, 4, 4}, 2, {5, 5, 3, 3}}, Case{{3, 0, 3, 3}, 1.5, {2, 0, 2, 2}}}) {
        EXPECT_EQ(coveringLogical(c.device, c.ratio), c.logical) << c.device.x() << " at " << c.ratio;
        // Going back to device pixels may give a larger rectangle but never a smaller one, so a
        // repaint of the logical area would miss no changed pixel.
        EXPECT_TRUE(toDevice(coveringLogical(c.device, c.ratio), c.ratio).contains(c.device));
    }
    EXPECT_EQ(toDevice(QRect(5, 5, 3, 3), 2), QRect(10, 10, 6, 6));
    EXPECT_EQ(toDevice(QPointF(100.5, 0.5), 2), QPoint(201, 1));
    EXPECT_EQ(toDevice(QPointF(10 / 1.5, 0), 1.5), QPoint(10, 0)) << "Qt's division undone";
    // A point rounds down to the logical pixel that contains it: 201 / 2 = 100.5 gives 100, and 3
    // / 2 = 1.5 gives 1.
    EXPECT_EQ(toLogical(QPoint(201, 3), 2), QPoint(100, 1));
}

}  // namespace
