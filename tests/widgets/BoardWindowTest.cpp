#include <gtest/gtest.h>

#include <QClipboard>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <functional>

#include "capture/ImageSaving.h"
#include "capturewindow/TCatchScreenShowForm.h"
#include "support/CaptureFixture.h"

using namespace kivo;
using namespace kivo::test;

using BoardWindow = AppFixture;

TEST_F(BoardWindow, StartsHiddenWithItsChildrenInPlace) {
    EXPECT_FALSE(board->isVisible());
    EXPECT_EQ(board->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(board->windowTitle(), QStringLiteral("黑板"));
    EXPECT_TRUE(board->Shape2->isHidden());
    EXPECT_EQ(board->Shape2->geometry(), QRect(520, 312, 65, 65));
    EXPECT_TRUE(board->Edit1->isHidden());
    const QRect box = board->Edit1->geometry();
    EXPECT_EQ(box.topLeft(), QPoint(240, 152));
    EXPECT_EQ(box.width(), 233);
    EXPECT_EQ(box.height(), 21) << "its font's 19-pixel character height and a pixel around";
    EXPECT_TRUE(board->Edit1->font().bold());
    // At 96 dpi, 14 points are 14 * 96 / 72 = 18.67 pixels, rounded to 19. pixelSize() gives -1
    // for a font set in points, so this also proves the size was set in pixels.
    EXPECT_EQ(board->Edit1->font().pixelSize(), 19) << "14 points on the page, whatever the desktop's scaling";
    EXPECT_EQ(board->Edit1->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(board->ProgressBar1->isHidden());
    EXPECT_EQ(board->ProgressBar1->geometry(), QRect(240, 224, 150, 17));
    EXPECT_FALSE(board->Timer1->isActive());
    EXPECT_EQ(board->Timer1->interval(), 1000);
    EXPECT_EQ(board->model().color(), clBtnFace);
    EXPECT_FALSE(board->model().gridVisible());
}

TEST_F(BoardWindow, ShowsTheFrozenDesktopUnderTheInk) {
    platform.desktopFill = qRgb(0, 0, 200);
    EXPECT_TRUE(board->ShowBoard());
    EXPECT_TRUE(board->isVisible());
    QPainter p(&board->model().page());
    p.fillRect(QRect(10, 10, 5, 5), Qt::red);
    // The painter lives to the end of the test, so it is ended by hand; otherwise it would still
    // be active on the page while the board is grabbed.
    p.end();
    board->model().publish(QRect(10, 10, 5, 5));
    const QImage shown = board->Image_temp->grab().toImage();
    EXPECT_EQ(shown.pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(40, 40), qRgb(0, 0, 200));

    // Each bringing-up takes a fresh snapshot.
    platform.desktopFill = qRgb(0, 200, 0);
    // The board must be down before ShowBoard for a new grab to happen; the count of 2 below is
    // one grab for each of the two showings.
    board->controller().leaveBoard();
    board->ShowBoard();
    EXPECT_EQ(platform.count("grabDesktop"), 2);
    EXPECT_EQ(board->Image_temp->grab().toImage().pixel(40, 40), qRgb(0, 200, 0));
    EXPECT_EQ(board->Image_temp->grab().toImage().pixel(12, 12), qRgb(255, 0, 0)) << "the ink stays";

    // Up already, the board is the screen: its own picture, whatever lies over it now.
    platform.desktopFill = qRgb(200, 200, 0);
    board->controller().takeScreenSnapshot();
    EXPECT_EQ(platform.count("grabDesktop"), 2);
    // The ink is now part of the snapshot itself, and the background is still the green of the
    // second grab, not the new yellow desktop.
    EXPECT_EQ(board->model().snapshot().pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(board->model().snapshot().pixel(40, 40), qRgb(0, 200, 0));
}

// A desktop that lets no program read it (a Wayland desktop without a way in): the board is a
// white page, never a black one, and the user hears why once.
TEST_F(BoardWindow, AnUnreadableDesktopGivesAWhitePageAndIsToldOnce) {
    platform.desktopReadable = false;
    prompts.asked.clear();
    for (int i = 0; i < 2; ++i) {
        board->TakeScreenSnapshot();
        ASSERT_EQ(board->model().ScreenBitmap.size(), board->model().size());
        EXPECT_EQ(board->model().snapshot().pixel(5, 5), qRgb(255, 255, 255));
    }
    // Two failed snapshots, one prompt: the second round must still give the white page, but
    // silently.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, desktopUnreadableText());

    platform.desktopReadable = true;
    platform.desktopFill = qRgb(0, 200, 0);
    board->TakeScreenSnapshot();
    EXPECT_EQ(board->model().snapshot().pixel(5, 5), qRgb(0, 200, 0));
    EXPECT_EQ(prompts.asked.size(), 1u);
}

TEST_F(BoardWindow, ClearPageEmptiesThePageAndTheOverlay) {
    auto& m = board->model();
    // Page and overlay each get a non-white pixel at a place of their own, so the white read back
    // afterwards can only come from ClearPage.
    m.page().setPixel(3, 3, qRgb(1, 2, 3));
    m.publish(QRect(3, 3, 1, 1));
    m.paintOverlay(QRect(7, 7, 1, 1),
                   [](QPainter& p) { p.fillRect(QRect(7, 7, 1, 1), QColor::fromRgb(qRgb(0, 0, 0))); });
    board->ClearPage();
    EXPECT_FALSE(m.pageShown());
    EXPECT_EQ(m.page().pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(m.overlayPixel(7, 7), qRgb(255, 255, 255));
}

namespace {

// A pixel as stored, alpha byte included: QImage::pixel() sets it for Format_RGB32.
QRgb stored(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

// Qt tells apart the button that caused an event, none for a move, and the buttons held after it,
// so a release passes NoButton as held. sendEvent delivers at once, and the result can be read as
// soon as this returns.
void mouseAt(QWidget* target, QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), target->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

}  // namespace

using SnapshotReaders = CaptureFixture;

TEST_F(SnapshotReaders, EverySnapshotReaderSeesOpaquePixelsThoughTheGrabLeftTheAlphaByteZero) {
    toolbar->Screenshots =
        ScreenshotNamer(dir.filePath(QStringLiteral("kivo-whiteboard")), &QDateTime::currentDateTime, dir.path());
    platform.lendsPixels = true;
    platform.desktopFill = 0x00336699u;  // as a server may leave shared memory
    constexpr QRgb kShown = 0xFF336699u;
    QWidget* canvas = board->Image_temp;
    // Drags out an area of about 100 by 70 pixels, from (50, 60) to (150, 130), so that (10, 10)
    // of the copied image lies well inside it.
    const auto areaScreenshot = [&] {
        toolbar->button(20)->click();
        mouseAt(canvas, QEvent::MouseButtonPress, {50, 60}, Qt::LeftButton);
        mouseAt(canvas, QEvent::MouseMove, {100, 100}, Qt::LeftButton);
        mouseAt(canvas, QEvent::MouseButtonRelease, {150, 130}, Qt::NoButton);
        return stored(QGuiApplication::clipboard()->image(), 10, 10);
    };
    struct Reader {
        const char* name;
        std::function<QRgb()> read;
    };
    const Reader readers[] = {
        {"the board's layers", [&] { return stored(canvas->grab().toImage(), 40, 40); }},
        {"the magnifier, before any press",
         [&] {
             toolbar->button(18)->click();
             mouseAt(canvas, QEvent::MouseMove, {200, 150}, Qt::NoButton);
             return board->model().overlayPixel(250, 200);
         }},
        {"the area screenshot", areaScreenshot},
        {"the area screenshot over the desktop as background",
         [&] {
             toolbar->button(16)->click();  // the board colour
             toolbar->button(16)->click();  // the desktop again
             return areaScreenshot();
         }},
        {"the full-screen screenshot",
         [&] {
             toolbar->button(19)->click();
             return stored(QGuiApplication::clipboard()->image(), 40, 40);
         }},
        {"the capture window",
         [&] {
             QRgb seen = 0;
             // The click on button 23 returns only when the modal window closes, so the reading is
             // queued first and runs in the window's own event loop. Without a window, seen stays
             // 0 and the comparison fails.
             QTimer::singleShot(0, [&] {
                 TCatchScreenShowForm* form = CatchScreenShowForm;
                 if (!form) return;
                 QTest::mouseDClick(form->Label2, Qt::LeftButton);  // the snapshot as the picture
                 seen = stored(form->pictureLayer(), 300, 300);
                 form->Button2->click();
             });
             toolbar->button(23)->click();
             return seen;
         }},
    };
    for (const Reader& r : readers) {
        // Hiding and showing forces a new grab, so a reader that changed the snapshot cannot help
        // the one after it.
        board->controller().hideBoard();
        board->ShowBoard();
        // Checks that the alpha byte is still zero here; if it were already set, the readers would
        // pass without proving anything.
        ASSERT_EQ(stored(board->model().ScreenBitmap, 40, 40), 0x00336699u) << "no pass before the board shows";
        // An image left by an earlier reader must not be taken for this one's.
        QGuiApplication::clipboard()->clear();
        EXPECT_EQ(r.read(), kShown) << r.name;
        prompts.asked.clear();
    }
}

TEST_F(BoardWindow, TheProgramThatHadTheKeyboardGetsItBackWhicheverWayTheBoardIsLeft) {
    constexpr WindowId kSlides = 0x5000001;
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const std::vector<Case> cases = {
        {"Esc", [&] { QTest::keyClick(board->windowHandle(), Qt::Key_Escape); }},
        {"返回系统", [&] { toolbar->button(17)->click(); }},
        {"a right click", [&] { QTest::mouseClick(board->windowHandle(), Qt::RightButton, {}, QPoint(300, 300)); }},
        {"全屏截图", [&] { toolbar->button(19)->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each round and before ShowBoard, because the window in front at that moment
        // is the one to get the keyboard back. The assertion after it makes sure the board really
        // took the keyboard in between.
        platform.foreground = kSlides;
        ASSERT_TRUE(board->ShowBoard());
        ASSERT_EQ(platform.foreground, board->winId());
        c.leave();
        EXPECT_FALSE(board->isVisible());
        EXPECT_EQ(platform.foreground, kSlides);
    }
    // The toolbar had the keyboard before the board came up: nobody else is handed it.
    platform.foreground = toolbar->winId();
    board->ShowBoard();
    // Cleared after the showing, so that only requests made while leaving are counted.
    platform.foregroundAsked.clear();
    toolbar->button(17)->click();
    EXPECT_EQ(std::count(platform.foregroundAsked.begin(), platform.foregroundAsked.end(), toolbar->winId()), 0);
}
