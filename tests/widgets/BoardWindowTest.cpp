#include <gtest/gtest.h>

#include <QPainter>

#include "support/AppFixture.h"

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
    EXPECT_EQ(box.height(), QFontMetrics(board->Edit1->font()).height() + 2) << "its font's line and a pixel around";
    EXPECT_TRUE(board->Edit1->font().bold());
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
    p.end();
    board->model().publish(QRect(10, 10, 5, 5));
    const QImage shown = board->Image_temp->grab().toImage();
    EXPECT_EQ(shown.pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(40, 40), qRgb(0, 0, 200));

    // Each bringing-up takes a fresh snapshot.
    platform.desktopFill = qRgb(0, 200, 0);
    board->ShowBoard();
    EXPECT_EQ(platform.count("grabDesktop"), 2);
    EXPECT_EQ(board->Image_temp->grab().toImage().pixel(40, 40), qRgb(0, 200, 0));
}

TEST_F(BoardWindow, AnUnreadableDesktopStillGivesAScreenSizedSnapshot) {
    platform.desktopReadable = false;
    board->TakeScreenSnapshot();
    EXPECT_EQ(board->model().ScreenBitmap.size(), board->model().size());
}

TEST_F(BoardWindow, ClearPageEmptiesThePageAndTheOverlay) {
    auto& m = board->model();
    m.page().setPixel(3, 3, qRgb(1, 2, 3));
    m.publish(QRect(3, 3, 1, 1));
    m.paintOverlay(QRect(7, 7, 1, 1),
                   [](QPainter& p) { p.fillRect(QRect(7, 7, 1, 1), QColor::fromRgb(qRgb(0, 0, 0))); });
    board->ClearPage();
    EXPECT_FALSE(m.pageShown());
    EXPECT_EQ(m.page().pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(m.overlayPixel(7, 7), qRgb(255, 255, 255));
}
