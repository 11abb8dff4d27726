/*
 * Replaces the background of an opened photo through the capture window's own buttons, edit and
 * keys, and checks the composed pixels. Button3 opens the photo, Button4 asks for a colour and
 * Button5 for a picture, while Edit_rs holds the tolerance. The dialogs' answers come from
 * prompts, so an answer has to be set before the click that asks for it; prompts also logs what
 * was asked. The source is drawn at (50, 50) and the result from half the screen width on. The
 * choices and the picture's placement are read, and sometimes planted, in captureState().
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "capturewindow/TCatchScreenShowForm.h"
#include "support/CaptureFixture.h"
#include "support/Keys.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr QRgb kBackdrop = 0xFF0000C8u;  // (0, 0, 200)
constexpr QRgb kFigure = 0xFF003CC8u;    // 60 away in green only from the backdrop: distance 120
const QPoint kFigureAt(30, 30);          // in the source

class BackgroundReplacement : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        form = makeForm();
    }

    QString plainPicture(const QString& name, QSize size, QRgb colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return save(name, image);
    }

    // A 100 x 60 photo: the backdrop with one figure pixel.
    void openSource() {
        QImage image(100, 60, QImage::Format_RGB32);
        image.fill(kBackdrop);
        image.setPixel(kFigureAt, kFigure);
        prompts.fileAnswer = save(QStringLiteral("photo.png"), image);
        form->Button3->click();
        // Forgets the opening dialog, so the tests count only the prompts they cause themselves.
        // fileFilters keeps its entry, which a later test compares with.
        prompts.asked.clear();
    }

    static int resultLeft() { return QGuiApplication::primaryScreen()->geometry().width() / 2; }
    // Takes a position in the photo: the result starts 50 pixels down, so the figure at (30, 30)
    // is read in row 80.
    QRgb result(QPoint at) const { return form->pictureLayer().pixel(resultLeft() + at.x(), 50 + at.y()); }

    std::unique_ptr<TCatchScreenShowForm> form;
};

}  // namespace

TEST_F(BackgroundReplacement, ButtonsComposeWith200AndTheEditWithItsOwnNumberAtEveryStep) {
    openSource();
    // Set before the click to tell the two tolerances apart: the figure is 120 away, so 50 would
    // leave it and 200 replaces it.
    form->Edit_rs->setText(QStringLiteral("50"));
    prompts.colorAnswer = rgbToTColor(255, 0, 0);
    form->Button4->click();
    ASSERT_EQ(prompts.colorDialogStarts.size(), 1u);
    EXPECT_EQ(prompts.colorDialogStarts[0], clBlack);
    EXPECT_EQ(result({0, 0}), qRgb(255, 0, 0)) << "the result lands at x = screen width / 2";
    EXPECT_EQ(result(kFigureAt), qRgb(255, 0, 0)) << "200, not the 50 the edit shows";
    // Row 60 is among the result's rows 50 to 109 and row 40 is above them, so a result drawn too
    // far left would make the two differ.
    EXPECT_EQ(form->pictureLayer().pixel(resultLeft() - 1, 60), form->pictureLayer().pixel(resultLeft() - 1, 40))
        << "nothing left of the result changes";
    EXPECT_EQ(form->pictureLayer().pixel(50 + kFigureAt.x(), 50 + kFigureAt.y()), kFigure) << "the source stays";

    // The figure was red a moment ago and comes back, so composing starts from the source and not
    // from the last result. The comparison is strict: at 120 the figure stays, at 121 it goes.
    form->Edit_rs->setText(QStringLiteral("120"));
    EXPECT_EQ(result(kFigureAt), kFigure) << "120 is not above the distance 120";
    EXPECT_EQ(result({0, 0}), qRgb(255, 0, 0));
    QTest::keyClick(form->UpDown1, Qt::Key_Up);
    EXPECT_EQ(form->Edit_rs->text(), QStringLiteral("121"));
    EXPECT_EQ(result(kFigureAt), qRgb(255, 0, 0)) << "a step of the up-down recomposes";

    form->Edit_rs->clear();  // ignored, no error
    QTest::keyClicks(form->Edit_rs, QStringLiteral("12"));
    EXPECT_EQ(result(kFigureAt), kFigure);
    EXPECT_EQ(result({0, 0}), qRgb(255, 0, 0)) << "every typed digit recomposes: 1, then 12";
    QTest::keyClicks(form->Edit_rs, QStringLiteral("x1"));
    EXPECT_EQ(form->Edit_rs->text(), QStringLiteral("121"));
    EXPECT_EQ(result(kFigureAt), qRgb(255, 0, 0));
    EXPECT_TRUE(prompts.asked.size() == 1u && prompts.asked[0].kind == QStringLiteral("color"));

    prompts.colorAnswer = std::nullopt;  // cancelled: nothing changes
    form->Button4->click();
    EXPECT_EQ(prompts.colorDialogStarts.back(), rgbToTColor(255, 0, 0)) << "the dialog starts from the colour";
    EXPECT_EQ(captureState().ReplaceColor, rgbToTColor(255, 0, 0));
}

TEST_F(BackgroundReplacement, APictureIsRefusedWhenSmallerAndOtherwiseStartsUnzoomedAtItsCorner) {
    openSource();
    prompts.colorAnswer = rgbToTColor(255, 0, 0);
    form->Button4->click();
    // Planted so that both outcomes show: the refusal leaves the offset at 9, the accepted picture
    // sets scale and offsets to 1, 0 and 0.
    captureState().BackgroundScale = 1.5f;
    captureState().BackgroundOffsetX = 9;
    captureState().BackgroundOffsetY = 12;

    prompts.asked.clear();
    prompts.fileAnswer = plainPicture(QStringLiteral("small.png"), {99, 60}, qRgb(0, 255, 0));
    form->Edit_rs->setText(QStringLiteral("5"));
    form->Button5->click();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.fileFilters.back(), prompts.fileFilters.front()) << "the source dialog's filter";
    EXPECT_EQ(prompts.asked[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(prompts.asked[1].text, QStringLiteral("背景图片像素不能小于要更换的原图"));
    EXPECT_TRUE(captureState().BackgroundFile.isEmpty());
    EXPECT_EQ(captureState().BackgroundOffsetX, 9);

    // Enough pixels in another shape: what it does not cover keeps the source.
    const QString picture = plainPicture(QStringLiteral("wide.png"), {150, 40}, qRgb(0, 255, 0));
    // The size check counts pixels, not sides: 99 x 60 = 5940 is under the photo's 6000 and
    // refused, 150 x 40 = 6000 is accepted though 20 rows short.
    prompts.fileAnswer = picture;
    form->Button5->click();
    EXPECT_EQ(captureState().BackgroundFile, picture);
    EXPECT_EQ(captureState().BackgroundScale, 1.0f);
    EXPECT_EQ(captureState().BackgroundOffsetX, 0);
    EXPECT_EQ(captureState().BackgroundOffsetY, 0);
    EXPECT_EQ(captureState().ReplaceColor, rgbToTColor(255, 0, 0)) << "kept, hidden behind the picture";
    EXPECT_EQ(result({0, 0}), qRgb(0, 255, 0)) << "composed with 200, not 5";
    EXPECT_EQ(result({0, 39}), qRgb(0, 255, 0));
    // Row 40 was red under the colour and shows the backdrop again, so the hidden colour does not
    // fill in where the picture ends.
    EXPECT_EQ(result({0, 40}), kBackdrop) << "below the picture the source stays";
}

TEST_F(BackgroundReplacement, KeysMoveAndZoomThePictureWithTheirFloorsAndRecompose) {
    openSource();
    // Columns 0 to 2 blue-green, the rest yellow: the result's first column shows the offset.
    QImage striped(200, 100, QImage::Format_RGB32);
    striped.fill(qRgb(255, 255, 0));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 3; ++x) striped.setPixel(x, y, qRgb(0, 128, 128));
    prompts.fileAnswer = save(QStringLiteral("striped.png"), striped);
    form->Button5->click();
    EXPECT_EQ(result({0, 5}), qRgb(0, 128, 128));
    typeKey(form->Edit_rs, Qt::Key_A);
    EXPECT_EQ(captureState().BackgroundOffsetX, 3);
    EXPECT_EQ(result({0, 5}), qRgb(255, 255, 0)) << "A moved the picture left behind the figure";
    EXPECT_EQ(form->Edit_rs->text(), QStringLiteral("200")) << "the edit drops the letter";

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        float scale;
        std::int16_t x, y;
        float scaleAfter;
        std::int16_t xAfter, yAfter;
    };
    // D lowers x by 3 and S lowers y by 3, neither below 0: D takes 7 to 4, but 1 to 0 and not to
    // -2. W adds 3 to y. N stops at a scale of 0.01 and M adds 0.01; that sum is made in double
    // and then narrowed, because the comparison is exact. Shift makes no difference.
    const Case cases[] = {
        {Qt::Key_D, {}, 1.0f, 1, 0, 1.0f, 0, 0},   {Qt::Key_D, Qt::ShiftModifier, 1.0f, 2, 0, 1.0f, 0, 0},
        {Qt::Key_D, {}, 1.0f, 7, 0, 1.0f, 4, 0},   {Qt::Key_S, {}, 1.0f, 0, 1, 1.0f, 0, 0},
        {Qt::Key_S, {}, 1.0f, 0, 2, 1.0f, 0, 0},   {Qt::Key_W, {}, 1.0f, 0, 0, 1.0f, 0, 3},
        {Qt::Key_N, {}, 0.01f, 0, 0, 0.01f, 0, 0}, {Qt::Key_M, Qt::ShiftModifier, 1.0f, 0, 0, float(1.0 + 0.01), 0, 0},
    };
    for (const Case& c : cases) {
        captureState().BackgroundScale = c.scale;
        captureState().BackgroundOffsetX = c.x;
        captureState().BackgroundOffsetY = c.y;
        typeKey(form->Edit_rs, c.key, c.modifiers);
        EXPECT_EQ(captureState().BackgroundScale, c.scaleAfter) << c.key;
        EXPECT_EQ(captureState().BackgroundOffsetX, c.xAfter) << c.key;
        EXPECT_EQ(captureState().BackgroundOffsetY, c.yAfter) << c.key;
    }

    // An empty tolerance: the key still moves the picture, then the number is reported.
    captureState().BackgroundOffsetX = 0;
    form->Edit_rs->clear();
    prompts.asked.clear();
    // The key goes to a button instead of the edit and still moves the picture. The move comes
    // before the tolerance is read, so the offset is 3 although the attempt ends in a message.
    typeKey(form->Button1, Qt::Key_A);
    EXPECT_EQ(captureState().BackgroundOffsetX, 3);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, QStringLiteral("'' is not a valid integer value"));

    // A colour drops the picture: the keys do nothing then.
    form->Edit_rs->setText(QStringLiteral("200"));
    prompts.colorAnswer = rgbToTColor(255, 0, 0);
    form->Button4->click();
    EXPECT_TRUE(captureState().BackgroundFile.isEmpty());
    typeKey(form->Button1, Qt::Key_A);
    EXPECT_EQ(captureState().BackgroundOffsetX, 3);
    EXPECT_EQ(result({0, 5}), qRgb(255, 0, 0));
}

// M and A on a picture of smooth colours: the result shows the picture zoomed and moved, sampled
// as a whole zoomed picture would be.
TEST_F(BackgroundReplacement, AZoomedAndMovedPictureShowsWhereItsZoomedCopyWouldBe) {
    openSource();
    QImage shaded(203, 101, QImage::Format_RGB32);
    // Red and green give the column and row without wrapping, up to 202 and 200, so a sample from
    // the wrong place shows. PNG keeps these values exactly.
    for (int y = 0; y < shaded.height(); ++y)
        for (int x = 0; x < shaded.width(); ++x) shaded.setPixel(x, y, qRgb(x, 2 * y, (x * y) % 256));
    prompts.fileAnswer = save(QStringLiteral("shaded.png"), shaded);
    form->Button5->click();
    // The last M follows the moves: zooming leaves the offsets at 3 and does not scale them.
    for (Qt::Key key : {Qt::Key_M, Qt::Key_M, Qt::Key_A, Qt::Key_W, Qt::Key_M}) typeKey(form->Edit_rs, key);
    const float scale = captureState().BackgroundScale;
    ASSERT_GT(scale, 1.02f);
    ASSERT_EQ(QPoint(captureState().BackgroundOffsetX, captureState().BackgroundOffsetY), QPoint(3, 3));
    // At a scale of about 1.03 the copy is 209 x 104, enough for the last pixel read, (102, 62).
    // Result (0, 0) has to equal pixel (3, 3) of this copy.
    QImage zoomed(int(shaded.width() * double(scale)), int(shaded.height() * double(scale)), QImage::Format_RGB32);
    capture::zoomIntoPlain(shaded, double(scale), zoomed, {0, 0});
    for (int y = 0; y < 60; ++y)  // every pixel of the photo is within 200 of its backdrop
        for (int x = 0; x < 100; ++x) ASSERT_EQ(result({x, y}), zoomed.pixel(x + 3, y + 3)) << x << ", " << y;
}

TEST_F(BackgroundReplacement, WithoutAnOpenedSourceTheButtonsSaySoAndSendTheFocusToOpen) {
    struct Case {
        QPushButton* button;
        const char* text;
    };
    const Case cases[] = {{form->Button4, "请先打开一张要更换背景色的源图片。"},
                          {form->Button5, "请先打开一张要更换背景图的源图片。"}};
    for (const Case& c : cases) {
        prompts.asked.clear();
        // The focus starts elsewhere in each round, or the second would find it on Button3 from
        // the first.
        form->Edit_w->setFocus();
        c.button->click();
        ASSERT_EQ(prompts.asked.size(), 1u) << c.text << ": no dialog opens";
        EXPECT_EQ(prompts.asked[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(form->focusWidget(), form->Button3);
    }
    EXPECT_FALSE(captureState().ReplaceColor);
}

TEST_F(BackgroundReplacement, ChoicesStartAgainWithTheWindowWhileThePicturesPlacementCarriesOver) {
    openSource();
    prompts.colorAnswer = rgbToTColor(255, 0, 0);
    form->Button4->click();
    prompts.fileAnswer = plainPicture(QStringLiteral("big.png"), {300, 200}, qRgb(0, 255, 0));
    form->Button5->click();
    typeKey(form->Edit_rs, Qt::Key_A);
    typeKey(form->Edit_rs, Qt::Key_M);
    // Destroys the first window before the second is built; assigning alone would let both exist
    // for a moment. The colour and the file are gone afterwards, while the offset and scale left
    // by A and M stay in captureState().
    form.reset();
    form = std::make_unique<TCatchScreenShowForm>(prompts, toolbar->Screenshots, board->model().ScreenBitmap);
    EXPECT_FALSE(captureState().ReplaceColor);
    EXPECT_TRUE(captureState().BackgroundFile.isEmpty());
    EXPECT_EQ(captureState().BackgroundOffsetX, 3);
    EXPECT_EQ(captureState().BackgroundScale, float(1.0 + 0.01));
}

TEST_F(BackgroundReplacement, ASourceWithoutPixelTenTenIsNotComposed) {
    // Ten columns end at x = 9, so there is no pixel (10, 10) and choosing a colour leaves the
    // layer as it was.
    prompts.fileAnswer = plainPicture(QStringLiteral("thin.png"), {10, 40}, kBackdrop);
    form->Button3->click();
    const QImage before = form->pictureLayer();
    prompts.colorAnswer = rgbToTColor(255, 0, 0);
    form->Button4->click();
    EXPECT_EQ(form->pictureLayer(), before);
    // At 1.1 the source has a column 10. Setting the scale needs RenderSource() to take effect,
    // which then composes with the colour chosen earlier, so that choice was kept.
    captureState().ImageScale = 1.1f;  // 11 x 44 now
    form->RenderSource();
    EXPECT_EQ(result({0, 0}), qRgb(255, 0, 0));
}
