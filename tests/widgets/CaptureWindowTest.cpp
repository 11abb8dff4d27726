/*
 * Tests the area capture window and the toolbar's full-screen shot, from opening and drawing to
 * the clipboard and the saved file. Most tests build the window with makeForm and click its
 * controls, while the modal run is tested by queuing a check with whileOpen before the opening
 * click. Dialogs are answered from prompts.fileAnswer, and messages are collected in
 * prompts.asked. The frame, zoom and source live in captureState(), which outlives a single
 * window, so tests both read it and write it directly. A fixed clock makes the names of saved
 * files predictable.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "capturewindow/TCatchScreenShowForm.h"
#include "support/CaptureFixture.h"
#include "support/Keys.h"

using namespace kivo;
using namespace kivo::test;

namespace {

// Saved files are named by month, day, hour, minute and second, so this moment gives 0614093005;
// the year does not show in the name.
const QDateTime kWhen(QDate(2026, 6, 14), QTime(9, 30, 5));

class CaptureWindow : public CaptureFixture {
protected:
    // The base set-up runs first, and the namer put in here then replaces whatever
    // toolbar->Screenshots held.
    void SetUp() override {
        CaptureFixture::SetUp();
        useProgramFolder(dir.filePath(QStringLiteral("kivo-whiteboard")));
    }

    // Takes the path of the executable, which need not exist; pictures go into the folder that
    // holds it. The last argument is the folder used instead when that one cannot be written.
    void useProgramFolder(const QString& executable) {
        toolbar->Screenshots = ScreenshotNamer(
            executable, [] { return kWhen; }, dir.filePath(QStringLiteral("Pictures")));
    }

    // A picture file of one colour.
    QString pictureFile(const QString& name, QSize size, QColor colour) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = dir.filePath(name);
        // save() picks the format from the suffix in the name. A failure is recorded, but the path
        // is returned all the same.
        EXPECT_TRUE(img.save(path));
        return path;
    }
};

// Runs `check` on the window once its modal run has started, then closes it with "关闭".
template <typename Check>
void whileOpen(Check check) {
    // The timer fires only once an event loop runs, which is the one the modal window starts, so
    // this must be called before the click that opens it. The check is copied into the timer, but
    // what it captures by reference must live until that click returns.
    QTimer::singleShot(0, [check] {
        TCatchScreenShowForm* form = CatchScreenShowForm;
        if (!form) {
            ADD_FAILURE() << "no capture window";
            return;
        }
        check(*form);
        // Without this the opening click would not return. A failed ASSERT inside the check leaves
        // only the check, so the window is closed even then.
        form->Button2->click();
    });
}

}  // namespace

TEST_F(CaptureWindow, OpensModallyFromItsButtonAndTheToolBarsDoubleClickAfterASnapshotWithoutTheToolbar) {
    std::vector<bool> toolbarShownAtGrab;
    // The toolbar is hidden only for a short while around the grab, so its visibility is recorded
    // from inside the grab itself.
    platform.onGrab = [&] { toolbarShownAtGrab.push_back(toolbar->isVisible()); };
    const std::function<void()> openers[] = {
        [&] { toolbar->button(23)->click(); },
        [&] { QTest::mouseDClick(toolbar->ToolBar1, Qt::LeftButton, {}, QPoint(95, 100)); },
    };
    for (const auto& open : openers) {
        toolbar->SetToolbarExpanded(true);
        toolbarShownAtGrab.clear();
        bool seen = false;
        whileOpen([&](TCatchScreenShowForm& form) {
            seen = true;
            EXPECT_EQ(QApplication::activeModalWidget(), &form);
            EXPECT_EQ(form.windowTitle(), QStringLiteral("区域抓图窗口"));
            EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_EQ(form.focusWidget(), form.Edit_w);
            EXPECT_TRUE(toolbar->isVisible()) << "the toolbar is back while the window runs";
        });
        open();
        EXPECT_TRUE(seen);
        // A single false means exactly one grab, made with the toolbar hidden; a second grab would
        // add an entry and fail as well.
        EXPECT_EQ(toolbarShownAtGrab, std::vector<bool>{false});
        EXPECT_EQ(CatchScreenShowForm, nullptr);
    }
}

TEST_F(CaptureWindow, PanelHoldsItsControlsWithTheirTextsSizesHintsAndFocusOrder) {
    auto form = makeForm();
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 2, 897, 34));
    struct Case {
        QWidget* control;
        const char* text;
        QSize size;  // empty: whatever the text needs
        const char* hint;
    };
    // The rows stand in the order of the controls on the panel from left to right, since the loop
    // below compares each one with the row before it.
    const Case cases[] = {
        {form->Label2, "截取大小：", {}, "双击此文字将载入之前的全屏截图"},
        {form->Label7, "宽", {}, ""},
        {form->Edit_w, "400", {49, 22}, ""},
        {form->Label3, "高", {}, ""},
        {form->Edit_h, "300", {49, 22}, ""},
        {form->Button1, "截取", {51, 25}, "鼠标按住下方红色截取框可移动截取框"},
        {form->Button3, "打开...", {65, 25}, "打开一张图后可换背景色..."},
        {form->Button6, "粘贴", {51, 25}, ""},
        {form->Label1, " ", {}, "按“=”或“-”键可放大或缩小打开的图片"},
        {form->Button4, "换背景色", {75, 25}, "原图是纯色背景才有效果"},
        {form->Button5, "换背景图", {75, 25}, "按m、n、w、s、a、d键可放大、缩小、向上、向下、向左、向右移动背景图片"},
        {form->Label4, "容差：", {}, ""},
        {form->Edit_rs, "200", {39, 22}, "背景色与人物的颜色对比越反差越小，容差设置要越高"},
        {form->UpDown1, nullptr, {16, 22}, ""},
        {form->Button2, "关闭", {51, 25}, ""},
    };
    // QRect::right() is the last column inside, x + width - 1. A 49-pixel edit at x = 10 ends at
    // 58, so the next control may start at 59 or later.
    int lastRight = 0;
    for (const Case& c : cases) {
        const QString name = c.control->objectName();
        // Labels, edits and buttons share no base class with a text, but each has a "text"
        // property. The up-down has no text to compare, hence its null.
        if (c.text) {
            EXPECT_EQ(c.control->property("text").toString(), QString::fromUtf8(c.text)) << name.toStdString();
        }
        if (!c.size.isEmpty()) {
            EXPECT_EQ(c.control->size(), c.size) << name.toStdString();
        }
        EXPECT_EQ(c.control->toolTip(), QString::fromUtf8(c.hint)) << name.toStdString();
        EXPECT_EQ(c.control->parentWidget(), form->Panel1) << name.toStdString();
        EXPECT_GE(c.control->x(), lastRight) << name.toStdString() << " is out of its left-to-right place";
        EXPECT_LE(c.control->geometry().right(), 897) << name.toStdString();
        lastRight = c.control->geometry().right() + 1;
    }
    QStringList lines;
    for (int i = 0; i < form->ComboBox1->count(); ++i) lines << form->ComboBox1->itemText(i);
    EXPECT_EQ(lines, (QStringList{".jpg", ".bmp", ".png", ".gif", ".ico"}));
    EXPECT_EQ(form->ComboBox1->currentText(), QStringLiteral(".jpg"));
    EXPECT_EQ(form->ComboBox1->width(), 66);
    EXPECT_FALSE(form->ComboBox1->isEditable()) << "a drop-down list: always one line selected";
    EXPECT_FALSE(form->Edit_w->testAttribute(Qt::WA_InputMethodEnabled));

    // The Tab order is not the order on the panel: the closing button comes fourth although it
    // stands last in the table above, and the paste button comes at the very end.
    const QList<QWidget*> order{form->Edit_w,    form->Edit_h,  form->Button1, form->Button2,
                                form->ComboBox1, form->Button3, form->Button4, form->Button5,
                                form->Edit_rs,   form->UpDown1, form->Button6};
    QList<QWidget*> chain;
    // The focus chain is a ring that also passes through other widgets, so those not in the list
    // are skipped, and the walk stops once all eleven have been met.
    for (QWidget* w = form->Edit_w; chain.size() < order.size(); w = w->nextInFocusChain())
        if (order.contains(w) && !chain.contains(w)) chain << w;
    EXPECT_EQ(chain, order);
}

TEST_F(CaptureWindow, DrawsTheRedFrameOutsideTheCentredRectangle) {
    auto form = makeForm();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const CaptureRectangle r = captureState().CaptureRect;
    EXPECT_EQ(r, centredCaptureRect(screen, 400, 300));
    const QImage shown = form->Image1->grab().toImage();
    const QRgb red = qRgb(255, 0, 0);
    // The rectangle is half open: right and bottom are one past the last captured pixel. With left
    // at 100 and right at 500, the two-pixel red line takes columns 98 and 99 on one side and 500
    // and 501 on the other.
    for (QPoint p : {QPoint(r.left - 2, r.top - 2), QPoint(r.left - 1, r.top - 1), QPoint(r.right + 1, r.bottom + 1),
                     QPoint(r.right, r.top + 100), QPoint(r.left + 100, r.bottom)})
        EXPECT_EQ(shown.pixel(p), red) << p.x() << "," << p.y();
    // The corner pixels inside the rectangle must stay free of red, or the line would end up in
    // the capture; the other two points lie just beyond the line's outer edge.
    for (QPoint p : {QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1), QPoint(r.left - 3, r.top - 3),
                     QPoint(r.right + 2, r.bottom + 2)})
        EXPECT_NE(shown.pixel(p), red) << p.x() << "," << p.y();
}

TEST_F(CaptureWindow, AnOpenedPictureFitsTheFrameAndZoomsWithTheKeys) {
    auto form = makeForm();
    prompts.fileAnswer = pictureFile(QStringLiteral("small.png"), {200, 100}, QColor(0, 128, 255));
    form->Button3->click();
    ASSERT_EQ(prompts.fileFilters.size(), 1u);
    EXPECT_EQ(
        prompts.fileFilters[0],
        QStringLiteral("图片格式|*.png;*.jpg;*.gif;*.bmp;*.tif;*.emf;*.wmf;*.ico|*.png|*.png|*.jpg|*.jpg|*.gif|*.gif|"
                       "*.bmp|*.bmp|*.tif|*.tif|*.emf|*.emf|*.wmf|*.wmf|*.ico|*.ico"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral(" "));
    // At scale 1 the 200 by 100 picture covers x from 50 to 249 and y from 50 to 149, so (60, 60)
    // is in it and (40, 40) is bare background.
    EXPECT_EQ(form->pictureLayer().pixel(60, 60), qRgb(0, 128, 255)) << "drawn at (50, 50)";
    EXPECT_EQ(form->pictureLayer().pixel(40, 40), toQColor(clBtnFace).rgb());

    struct Case {
        const char* w;
        const char* h;
        float scale;
        const char* label;
    };
    // A 400 by 300 frame needs 400 / 200 = 2 across and 300 / 100 = 3 down; the larger one
    // decides, and the scale ends just past it. The other two frames are no larger than the
    // picture and give 1. The float nearest 3.02 lies slightly below it, and the label shows 301%,
    // cut rather than rounded.
    const Case cases[] = {{"200", "30", 1.0f, "100%"}, {"400", "300", 3.02f, "301%"}, {"100", "100", 1.0f, "100%"}};
    for (const Case& c : cases) {
        // Each edit acts as soon as its text changes, so the frame passes through a mixed size,
        // 100 by 300 on the way to the last case. The scale is therefore checked only after both
        // are set, and must come back down from the larger zoom.
        form->Edit_w->setText(QString::fromLatin1(c.w));
        form->Edit_h->setText(QString::fromLatin1(c.h));
        EXPECT_EQ(captureState().ImageScale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(form->Label1->text(), QString::fromLatin1(c.label)) << c.w << "x" << c.h;
    }
    const CaptureRectangle r = captureState().CaptureRect;
    EXPECT_EQ(r.width(), 100);
    EXPECT_EQ(r.height(), 100);

    // Typed into an edit, "=" zooms and the edit drops the character.
    typeKey(form->Edit_w, Qt::Key_Equal);
    // The label still reads 100% after this step, so the growth is looked for in the layer: at
    // scale 1 the picture ends at x = 249, and 251 is covered only when it has become wider.
    EXPECT_EQ(form->Label1->text(), QStringLiteral("100%"));
    EXPECT_EQ(form->Edit_w->text(), QStringLiteral("100"));
    EXPECT_EQ(form->pictureLayer().pixel(251, 60), qRgb(0, 128, 255)) << "the picture grew";
    // The smallest zoom, which "-" must not go below. The picture is then about 2 by 1 pixels at
    // (50, 50), so (60, 60) shows the background, provided the old drawing was wiped.
    captureState().ImageScale = 0.01f;
    typeKey(form->Edit_w, Qt::Key_Minus);
    EXPECT_EQ(captureState().ImageScale, 0.01f);
    EXPECT_EQ(form->pictureLayer().pixel(60, 60), toQColor(clBtnFace).rgb()) << "a file source clears the layer";
    // The arrows move the frame one pixel, also from an edit.
    typeKey(form->Edit_w, Qt::Key_Left);
    EXPECT_EQ(captureState().CaptureRect.left, r.left - 1);
}

TEST_F(CaptureWindow, APictureThatCannotBeDecodedIsRefusedAndChangesNothing) {
    auto form = makeForm();
    const QString good = pictureFile(QStringLiteral("good.png"), {20, 20}, Qt::green);
    prompts.fileAnswer = good;
    form->Button3->click();
    // Set after the picture was opened, so that a refused file that still reset or refitted the
    // zoom would be noticed.
    captureState().ImageScale = 2.0f;
    // QImage shares its pixels until one side is written to, so this copy keeps the old picture
    // even if the layer is drawn on later.
    const QImage before = form->pictureLayer();
    QFile bad(dir.filePath(QStringLiteral("drawing.emf")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x01\x00\x00\x00 not a picture here");
    bad.close();
    prompts.fileAnswer = bad.fileName();
    prompts.asked.clear();
    form->Button3->click();
    ASSERT_EQ(prompts.asked.size(), 2u);  // the dialog, then the message
    EXPECT_EQ(prompts.asked[1].caption, QStringLiteral("提示"));
    EXPECT_TRUE(prompts.asked[1].text.contains(bad.fileName()));
    // The earlier picture stays the opened one: the new file has to decode before the name, the
    // zoom or the layer may change.
    EXPECT_EQ(form->openedFile(), good);
    EXPECT_EQ(captureState().ImageScale, 2.0f);
    EXPECT_EQ(form->pictureLayer(), before);
}

TEST_F(CaptureWindow, PasteDrawsTheClipboardsPictureOrSaysThereIsNone) {
    auto form = makeForm();
    QGuiApplication::clipboard()->setText(QStringLiteral("只有文字"));
    form->Button6->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("Kivo电子白板"));
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("剪贴板中没有图片!"));
    // A paste that finds no picture must leave the kind of source as it was.
    EXPECT_TRUE(captureState().SourceFromFile);

    QImage pasted(50, 40, QImage::Format_RGB32);
    pasted.fill(QColor(200, 10, 10));
    QGuiApplication::clipboard()->setImage(pasted);
    captureState().ImageScale = 2.0f;
    form->Button6->click();
    EXPECT_FALSE(captureState().SourceFromFile);
    EXPECT_EQ(captureState().SourceWidth, 50);
    EXPECT_EQ(captureState().ImageScale, 2.0f) << "pasting keeps the zoom";
    // At zoom 2 the 50 by 40 picture becomes 100 by 80 and covers (50, 50) to (149, 129), so this
    // point is near its far corner.
    EXPECT_EQ(form->pictureLayer().pixel(145, 125), qRgb(200, 10, 10));
    // Zooming a pasted picture down leaves the larger drawing around it.
    captureState().ImageScale = 1.0f;
    // Writing the scale into the state draws nothing by itself. At zoom 1 the picture ends at (99,
    // 89), so the colour still found at (145, 125) is left from the larger drawing; a file source
    // would have cleared it.
    form->RenderSource();
    EXPECT_EQ(form->pictureLayer().pixel(145, 125), qRgb(200, 10, 10));
}

TEST_F(CaptureWindow, ADoubleClickOnTheSizeLabelLoadsTheSnapshotOfTheOpening) {
    platform.desktopFill = 0xFF10A040u;
    board->TakeScreenSnapshot();
    // The window keeps the snapshot that was current when it was made. The later black one
    // replaces the board's snapshot but must not reach the window.
    auto form = makeForm();
    platform.desktopFill = 0xFF000000u;
    board->TakeScreenSnapshot();  // the desktop changed since
    // The snapshot is only held ready; nothing of it is drawn before the double click.
    EXPECT_NE(form->pictureLayer().pixel(300, 300), qRgb(0x10, 0xA0, 0x40));
    QTest::mouseDClick(form->Label2, Qt::LeftButton);
    EXPECT_EQ(form->pictureLayer().pixel(300, 300), qRgb(0x10, 0xA0, 0x40));
}

TEST_F(CaptureWindow, CaptureCopiesTheFrameToTheClipboardAndAFileInTheChosenFormat) {
    auto form = makeForm();
    prompts.fileAnswer = pictureFile(QStringLiteral("red.png"), {300, 200}, QColor(220, 0, 0));
    form->Button3->click();
    form->Edit_w->setText(QStringLiteral("120"));
    form->Edit_h->setText(QStringLiteral("80"));
    // Placed by hand after the edits, since typing a size changes the frame. It agrees with them,
    // 220 - 100 = 120 by 180 - 100 = 80, and lies wholly inside the picture, which covers at least
    // (50, 50) to (349, 249).
    captureState().CaptureRect = {100, 100, 220, 180};
    // The third line of the format list is .png, which is lossless, so the saved colours can be
    // compared exactly.
    form->ComboBox1->setCurrentIndex(2);
    prompts.asked.clear();
    form->Button1->click();

    const QString path = dir.filePath(QStringLiteral("0614093005.png"));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("截图已复制到剪切板中，并保存到") + path);
    const QImage saved(path);
    // Fatal on purpose, because the pixel reads after it are only valid in an image of this size;
    // (119, 79) is its last pixel.
    ASSERT_EQ(saved.size(), QSize(120, 80));
    EXPECT_EQ(saved.pixel(0, 0), qRgb(220, 0, 0));
    EXPECT_EQ(saved.pixel(119, 79), qRgb(220, 0, 0));
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(120, 80));
    EXPECT_EQ(copied.pixel(60, 40), qRgb(220, 0, 0));
}

TEST_F(CaptureWindow, IconCaptureWritesBitmapDataAndWarnsWhenTheSidesDiffer) {
    struct Case {
        const char* w;
        const char* h;
        bool warned;
    };
    // The sides are compared as typed, so "64" and "064" count as different although both mean 64.
    // Equal sides of 200 are warned about too, being over 128. The warning does not stop the
    // capture: a file is expected in all three cases.
    const Case cases[] = {{"64", "064", true}, {"64", "64", false}, {"200", "200", true}};
    for (const Case& c : cases) {
        auto form = makeForm();
        form->Edit_w->setText(QString::fromLatin1(c.w));
        form->Edit_h->setText(QString::fromLatin1(c.h));
        form->ComboBox1->setCurrentIndex(4);
        prompts.asked.clear();
        const QString path = dir.filePath(QStringLiteral("0614093005.ico"));
        // The fixed clock gives each round the same name, so an old file could otherwise hide a
        // capture that wrote nothing.
        QFile::remove(path);
        form->Button1->click();

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.w << "/" << c.h;
        // Despite its suffix the file holds plain bitmap data, which starts with these two
        // letters. The reader below is therefore told the format instead of being left to work it
        // out.
        EXPECT_EQ(file.read(2), QByteArray("BM"));
        file.close();
        QImageReader reader(path, "bmp");
        // toInt() reads in base 10 unless told otherwise, so "064" is 64 and not an octal number.
        EXPECT_EQ(reader.size(), QSize(QString::fromLatin1(c.w).toInt(), QString::fromLatin1(c.h).toInt()));
        // Comparing the whole list checks the order as well, the warning before the report, and
        // that nothing else was said.
        QStringList texts;
        for (const auto& a : prompts.asked) texts << a.text;
        QStringList expected;
        if (c.warned)
            expected << QStringLiteral(
                "图标文件长和宽要相等，分辨率一般小于等于128*128。如128*128 72*72 64*64 32*32 16*16！");
        expected << QStringLiteral("截图已复制到剪切板中，并保存到") + path;
        EXPECT_EQ(texts, expected) << c.w << "/" << c.h;
    }
}

TEST_F(CaptureWindow, ZoomAndSourceSurviveReopeningWhileTheFrameAndChoicesStartAgain) {
    {
        // The first window is destroyed at the end of this block, so the second one really starts
        // anew and does not run beside it.
        auto form = makeForm();
        form->Edit_w->setText(QStringLiteral("50"));
        captureState().CaptureRect = {5, 5, 55, 305};
        captureState().ImageScale = 2.5f;
        captureState().SourceFromFile = false;
        captureState().SourceWidth = 77;
        captureState().ReplaceColor = clRed;
        captureState().BackgroundFile = QStringLiteral("/tmp/bg.png");
        captureState().BackgroundScale = 1.5f;
    }
    auto form = makeForm();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Back to the middle at 400 by 300, not the 50 by 300 frame left at (5, 5). The zoom, the
    // source and the background's scale checked further down are meant to last from one window to
    // the next.
    EXPECT_EQ(captureState().CaptureRect, centredCaptureRect(screen, 400, 300));
    EXPECT_EQ(form->Edit_w->text(), QStringLiteral("400"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral(" "));
    EXPECT_EQ(form->openedFile(), QString());
    EXPECT_EQ(captureState().ImageScale, 2.5f);
    EXPECT_FALSE(captureState().SourceFromFile);
    EXPECT_EQ(captureState().SourceWidth, 77);
    EXPECT_EQ(captureState().BackgroundScale, 1.5f);
    EXPECT_FALSE(captureState().ReplaceColor);
    EXPECT_TRUE(captureState().BackgroundFile.isEmpty());
}

TEST_F(CaptureWindow, SizeEditsTakeDigitsOnlyAndGetTheirDefaultBackOnLeaving) {
    auto form = makeForm();
    form->show();
    form->Edit_w->setFocus();
    form->Edit_w->clear();
    QTest::keyClicks(form->Edit_w, QStringLiteral("1a2.3"));
    EXPECT_EQ(form->Edit_w->text(), QStringLiteral("123"));
    form->Edit_h->clear();
    EXPECT_EQ(captureState().CaptureRect.width(), 123) << "an empty edit leaves the frame alone";
    // Sent by hand rather than by moving the focus, so the test does not depend on the window
    // system making this window active.
    QFocusEvent leaving(QEvent::FocusOut);
    QApplication::sendEvent(form->Edit_h, &leaving);
    EXPECT_EQ(form->Edit_h->text(), QStringLiteral("300"));
    // The default is not just shown in the edit again; the frame has to follow it.
    EXPECT_EQ(captureState().CaptureRect.height(), 300);
}

TEST_F(CaptureWindow, FullScreenShotGoesToTheClipboardAndAJpegBesideTheProgram) {
    platform.desktopFill = 0xFF204060u;
    std::vector<bool> toolbarShownAtGrab;
    platform.onGrab = [&] { toolbarShownAtGrab.push_back(toolbar->isVisible()); };
    struct Case {
        QString executable;
        QString folder;
    };
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Case cases[] = {
        {dir.filePath(QStringLiteral("kivo-whiteboard")), dir.path()},
        // Nobody, root included, can write into a plain file: the pictures folder takes it.
        {dir.filePath(QStringLiteral("blocked/kivo-whiteboard")), dir.filePath(QStringLiteral("Pictures"))},
    };
    for (const Case& c : cases) {
        useProgramFolder(c.executable);
        board->ShowBoard();
        // The painter is a temporary that ends with this statement, so it is no longer active on
        // the page when the ink is published.
        QPainter(&board->model().page()).fillRect(QRect(0, 0, 40, 40), Qt::red);
        board->model().publish(QRect(0, 0, 40, 40));
        toolbar->SetToolbarExpanded(true);
        // ShowBoard has just grabbed the desktop, so the list is emptied here to count only grabs
        // made by the button.
        toolbarShownAtGrab.clear();
        prompts.asked.clear();
        QGuiApplication::clipboard()->clear();
        toolbar->button(19)->click();

        const QString path = c.folder + QStringLiteral("/0614093005.jpg");
        EXPECT_TRUE(toolbarShownAtGrab.empty()) << "the board's own picture: nothing is grabbed";
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(prompts.asked[0].text, QStringLiteral("全屏截图已复制到剪切板中，并保存到") + path);
        // Only the colour matters, so the alpha byte is filled in before comparing with the opaque
        // red from qRgb. The point lies in the 40 by 40 square of ink, while (60, 60) lies outside
        // it and shows the desktop.
        EXPECT_EQ(QGuiApplication::clipboard()->image().pixel(20, 20) | 0xFF000000u, qRgb(255, 0, 0)) << "the ink";
        EXPECT_EQ(QGuiApplication::clipboard()->image().pixel(60, 60) | 0xFF000000u, platform.desktopFill);
        // JPEG does not keep colours exactly, so only the size of the saved file is compared; the
        // colours were checked on the clipboard.
        const QImage saved(path, "jpeg");
        EXPECT_EQ(saved.size(), board->model().size());
        EXPECT_EQ(QGuiApplication::clipboard()->image().size(), board->model().size());
        EXPECT_TRUE(toolbar->isVisible());
        EXPECT_FALSE(toolbar->isExpanded());
        EXPECT_FALSE(board->isVisible()) << "back to the desktop";
    }
}

TEST_F(CaptureWindow, ShowsFullScreenAndAsksToStayOffTheTaskbarAtEveryShow) {
    auto form = makeForm();
    EXPECT_TRUE(form->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_FALSE(form->windowState().testFlag(Qt::WindowMaximized));
    // Counted from here, because making the window may already have asked; each show after this
    // must add exactly one.
    const int before = platform.count("keepOffTaskbar");
    form->show();
    EXPECT_EQ(platform.count("keepOffTaskbar"), before + 1);
    EXPECT_EQ(form->geometry(), QGuiApplication::primaryScreen()->geometry());
    // A second show of the same window must ask again, so a request made only once in its life
    // would not be enough.
    form->hide();
    form->show();
    EXPECT_EQ(platform.count("keepOffTaskbar"), before + 2);
}

TEST_F(CaptureWindow, AFrameThatGivesNoPictureIsRefusedWithItsReasonAndCopiesNothing) {
    struct Case {
        const char* w;
        const char* h;
        const char* text;  // null: captured and saved
    };
    // Both limits are tried from either side: a side of 0 is refused and 1 is accepted, 8193 is
    // refused and 8192 is accepted. The accepted case stands last, because each round uses the
    // same file name and the refused ones check that no such file exists.
    const Case cases[] = {
        {"0", "300", "无法截图：截取框的宽或高为0，没有可截取的内容。"},
        {"400", "0", "无法截图：截取框的宽或高为0，没有可截取的内容。"},
        {"99999999", "300", "无法截图：截取框太大，宽和高最大为8192像素。"},
        {"400", "8193", "无法截图：截取框太大，宽和高最大为8192像素。"},
        {"8192", "1", nullptr},
    };
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    for (const Case& c : cases) {
        auto form = makeForm();
        form->Edit_w->setText(QString::fromLatin1(c.w));
        form->Edit_h->setText(QString::fromLatin1(c.h));
        // Puts something on the clipboard that a refused capture must leave there.
        QGuiApplication::clipboard()->setText(QStringLiteral("之前的文字"));
        prompts.asked.clear();
        form->Button1->click();

        const QString path = dir.filePath(QStringLiteral("0614093005.jpg"));
        ASSERT_EQ(prompts.asked.size(), 1u) << c.w << "x" << c.h;
        EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("提示"));
        if (c.text) {
            EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8(c.text)) << c.w << "x" << c.h;
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("之前的文字")) << c.w << "x" << c.h;
            EXPECT_FALSE(QFile::exists(path)) << c.w << "x" << c.h;
            // The fallback folder is looked at too, since a file saved there would escape the
            // check before it. A missing folder is as good as an empty one.
            EXPECT_FALSE(QDir(pictures).exists() && !QDir(pictures).isEmpty()) << c.w << "x" << c.h;
        } else {
            EXPECT_EQ(prompts.asked[0].text, QStringLiteral("截图已复制到剪切板中，并保存到") + path);
            EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(8192, 1));
            EXPECT_EQ(QImageReader(path).size(), QSize(8192, 1));
        }
    }
}

// Also run with the desktop's fonts scaled (QT_FONT_DPI=192, see tests/CMakeLists.txt).
TEST_F(CaptureWindow, FormatBoxShowsEveryExtensionWholeAtAnyFontScaling) {
    if (const char* forced = std::getenv("QT_FONT_DPI")) {
        // Makes sure the forced value really reached the screen; otherwise the scaled run would
        // pass without testing any scaling. In a normal run the variable is unset and this is
        // skipped.
        ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), std::atoi(forced));
    }
    auto form = makeForm();
    EXPECT_EQ(form->font().pixelSize(), 14);
    QComboBox* box = form->ComboBox1;
    ASSERT_EQ(box->width(), 66);
    QStyleOptionComboBox option;
    // initFrom() fills in only what widgets have in common, such as the rectangle, font and state,
    // so the two combo box settings that affect the layout are set by hand.
    option.initFrom(box);
    option.editable = false;
    option.frame = true;
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    EXPECT_LE(arrow.width(), 16) << "the arrow at its 96-dpi size";
    // What is left of the 66 pixels beside the arrow has to hold the widest extension. Each text
    // is measured with the box's own font, which is where scaled fonts would make it too wide.
    for (int row = 0; row < box->count(); ++row)
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->itemText(row)) + 3)
            << box->itemText(row).toStdString() << " would be cut short";
}
