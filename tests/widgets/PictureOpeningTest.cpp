#include <gtest/gtest.h>

#include <QClipboard>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include "capturewindow/TCatchScreenShowForm.h"
#include "imaging/PictureDecoder.h"
#include "support/CaptureFixture.h"
#include "support/Keys.h"

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kFixtures = QStringLiteral(KIVO_FIXTURES);
constexpr QRgb kBackdrop = 0xFF0000C8u;  // (0, 0, 200)
constexpr QRgb kFigure = 0xFFC8C800u;    // far from the backdrop

class PictureOpening : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        form = makeForm();
    }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A 100 x 60 photo: the backdrop with a figure in its middle.
    QString openSource() {
        QImage image(100, 60, QImage::Format_RGB32);
        image.fill(kBackdrop);
        for (int y = 20; y < 40; ++y)
            for (int x = 40; x < 60; ++x) image.setPixel(x, y, kFigure);
        const QString path = save(QStringLiteral("photo.png"), image);
        prompts.fileAnswer = path;
        form->Button3->click();
        prompts.asked.clear();
        return path;
    }

    static int resultLeft() { return QGuiApplication::primaryScreen()->geometry().width() / 2; }
    QRgb result(QPoint at) const { return form->pictureLayer().pixel(resultLeft() + at.x(), 50 + at.y()); }
    QRgb shown(QPoint at) const { return form->pictureLayer().pixel(50 + at.x(), 50 + at.y()); }

    std::unique_ptr<TCatchScreenShowForm> form;
};

// A GIF whose header and one image claim 20000 x 20000 pixels (1.6 GB decoded), with none behind them.
QByteArray hugeGif() {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("GIF89a", 6);
    out << quint16(20000) << quint16(20000) << quint8(0) << quint8(0) << quint8(0);  // screen, no palette
    out << quint8(',') << quint16(0) << quint16(0) << quint16(20000) << quint16(20000) << quint8(0);
    out.writeRawData("\x08\x02\x4c\x01\x00;", 7);  // a scrap of pixel data, the end
    return bytes;
}

// Holds every decode on its thread, before it reads anything, until released; at the end
// waits for them and drops what they left for the window's thread. A hold gives up after 10 s,
// so that a window that waits for its decode on its own thread fails the test, not hangs it.
class HeldDecodes {
public:
    HeldDecodes() {
        PictureDecoder::setHoldForTests([this] {
            started_.release();
            go_.tryAcquire(1, 10000);
        });
    }
    ~HeldDecodes() {
        release();
        PictureDecoder::waitForAll();
        PictureDecoder::setHoldForTests({});
        QCoreApplication::sendPostedEvents();
    }
    // Whether a decode has reached the hold; waits for its thread to get there.
    bool started() { return started_.tryAcquire(1, 10000); }
    void release() { go_.release(1000); }

private:
    QSemaphore started_, go_;
};

}  // namespace

TEST_F(PictureOpening, MetafilesOpenAndPicturesThatCannotBeUsedAreRefusedWithTheReason) {
    prompts.fileAnswer = kFixtures + QStringLiteral("/drawing.wmf");
    form->Button3->click();
    EXPECT_TRUE(prompts.asked.size() == 1u) << "only the dialog: no message";
    EXPECT_EQ(form->openedFile(), *prompts.fileAnswer);
    EXPECT_EQ(captureState().SourceWidth, 120);
    EXPECT_EQ(shown({30, 25}), qRgb(0xd0, 0x20, 0x20));
    EXPECT_EQ(shown({90, 50}), qRgb(0x20, 0x30, 0xc0));

    prompts.fileAnswer = kFixtures + QStringLiteral("/drawing.emf");
    form->Button3->click();
    EXPECT_EQ(form->openedFile(), *prompts.fileAnswer);
    EXPECT_EQ(shown({5, 5}), toQColor(clBtnFace).rgb()) << "see-through margins show the face";
    EXPECT_EQ(shown({90, 50}), qRgb(0x20, 0x30, 0xc0));

    struct Case {
        const char* what;
        QString file;
        const char* says;
    };
    QByteArray png;
    {
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QFile f(save(QStringLiteral("whole.png"), picture));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        png = f.readAll();
    }
    const Case cases[] = {
        {"a cut-off PNG", write(QStringLiteral("cut.png"), png.left(png.size() / 2)), "文件已损坏，或者是不支持的格式"},
        {"a 20000 x 20000 GIF", write(QStringLiteral("huge.gif"), hugeGif()),
         "太大（20000 × 20000 像素），无法打开：图片最多 2 亿像素"},
        {"a file that is gone", dir.filePath(QStringLiteral("gone.png")), "无法读取文件"},
        {"a 14,000 x 14,000 EMF", kFixtures + QStringLiteral("/large-frame.emf"),
         "太大（14000 × 14000 像素），无法打开：矢量图最多"},
        {"a WMF with a pen wider than the picture", kFixtures + QStringLiteral("/wide-pen.wmf"),
         "线条宽 32767，超过了整幅图的对角线长度"},
    };
    const QImage before = form->pictureLayer();
    const QString opened = form->openedFile();
    for (const Case& c : cases) {
        prompts.asked.clear();
        prompts.fileAnswer = c.file;
        form->Button3->click();
        ASSERT_EQ(prompts.asked.size(), 2u) << c.what;
        EXPECT_EQ(prompts.asked[1].caption, QStringLiteral("提示")) << c.what;
        EXPECT_TRUE(prompts.asked[1].text.contains(c.file)) << c.what;
        EXPECT_TRUE(prompts.asked[1].text.contains(QString::fromUtf8(c.says))) << prompts.asked[1].text.toStdString();
        EXPECT_EQ(form->openedFile(), opened) << c.what;
        EXPECT_EQ(form->pictureLayer(), before) << c.what;
    }
}

// The backdrop swap works on the pictures as they were decoded when chosen, whatever happens to
// their files afterwards.
TEST_F(PictureOpening, TheSwapUsesThePicturesAsDecodedNotTheirFilesNow) {
    const QString source = openSource();
    QImage green(300, 200, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    const QString background = save(QStringLiteral("green.png"), green);
    prompts.fileAnswer = background;
    form->Button5->click();
    ASSERT_EQ(captureState().BackgroundFile, background);
    EXPECT_EQ(result({99, 59}), qRgb(0, 255, 0));
    EXPECT_EQ(result({50, 30}), kFigure);

    // Both files change on disk: the source shrinks, the background turns red.
    QImage small(20, 20, QImage::Format_RGB32);
    small.fill(kBackdrop);
    ASSERT_TRUE(small.save(source));
    green.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(green.save(background));
    form->RenderSource();  // clears the layer, draws the source and composes again
    EXPECT_EQ(result({99, 59}), qRgb(0, 255, 0)) << "the whole 100 x 60 area, from the decoded background";
    EXPECT_EQ(result({10, 10}), qRgb(0, 255, 0));
    EXPECT_EQ(result({50, 30}), kFigure);
    form->Edit_rs->setText(QStringLiteral("150"));  // recomposes alone
    EXPECT_EQ(result({10, 10}), qRgb(0, 255, 0));

    // The same after the file is gone altogether, at another zoom.
    ASSERT_TRUE(QFile::remove(source));
    captureState().ImageScale = 0.5f;
    form->RenderSource();
    EXPECT_EQ(result({49, 29}), qRgb(0, 255, 0)) << "50 x 30 at half size";
}

// A background picture that cannot be used is refused when chosen, with the reason.
TEST_F(PictureOpening, AnUnusableBackgroundPictureIsRefusedWhenChosenWithTheReason) {
    openSource();
    prompts.colorAnswer = rgbToTColor(255, 0, 0);
    form->Button4->click();
    ASSERT_EQ(result({0, 0}), qRgb(255, 0, 0));
    captureState().BackgroundOffsetX = 9;

    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QFile whole(save(QStringLiteral("whole.png"), picture));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray png = whole.readAll();
    struct Case {
        const char* what;
        QString file;
        const char* says;
    };
    // The cut-off PNG still tells its size, 400 x 300, in its header: enough to pass a size check.
    const Case cases[] = {
        {"a cut-off PNG", write(QStringLiteral("cut.png"), png.left(png.size() / 2)), "文件已损坏，或者是不支持的格式"},
        {"a 20000 x 20000 GIF", write(QStringLiteral("huge.gif"), hugeGif()), "太大（20000 × 20000 像素）"},
        {"text named .wmf", write(QStringLiteral("note.wmf"), "hello"), "文件已损坏，或者是不支持的格式"},
    };
    const QImage before = form->pictureLayer();
    for (const Case& c : cases) {
        prompts.asked.clear();
        prompts.fileAnswer = c.file;
        form->Button5->click();
        ASSERT_EQ(prompts.asked.size(), 2u) << c.what << ": the dialog, then the reason";
        EXPECT_EQ(prompts.asked[1].caption, QStringLiteral("提示"));
        EXPECT_TRUE(prompts.asked[1].text.contains(c.file)) << c.what;
        EXPECT_TRUE(prompts.asked[1].text.contains(QString::fromUtf8(c.says))) << prompts.asked[1].text.toStdString();
        EXPECT_TRUE(captureState().BackgroundFile.isEmpty()) << c.what;
        EXPECT_EQ(captureState().BackgroundOffsetX, 9) << c.what << ": nothing changes";
        EXPECT_EQ(form->pictureLayer(), before) << c.what;
    }
}

// See-through parts of a pasted picture show the window's face, as they do when the same picture
// is opened from a file; no black.
TEST_F(PictureOpening, APastedPictureIsLaidOverTheFaceAsAnOpenedOneIs) {
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x) picture.setPixel(x, y, qRgba(200, 30, 30, 255));
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 30; ++x) picture.setPixel(x, y, qRgba(0, 0, 255, 128));

    prompts.fileAnswer = save(QStringLiteral("see-through.png"), picture);
    form->Button3->click();
    const QImage opened = form->pictureLayer().copy(50, 50, 40, 30);
    EXPECT_EQ(opened.pixel(15, 5), toQColor(clBtnFace).rgb());

    form = std::make_unique<TCatchScreenShowForm>(prompts, toolbar->Screenshots, board->model().ScreenBitmap);
    QGuiApplication::clipboard()->setImage(picture);
    form->Button6->click();
    ASSERT_FALSE(captureState().SourceFromFile);
    const QImage pasted = form->pictureLayer().copy(50, 50, 40, 30);
    EXPECT_EQ(pasted.pixel(15, 5), toQColor(clBtnFace).rgb()) << "not black";
    EXPECT_EQ(pasted.pixel(5, 5), qRgb(200, 30, 30));
    EXPECT_EQ(pasted, opened);
}

// While a chosen picture is decoded the window says so and keeps answering; Esc drops the
// decode, and what it gives later changes nothing.
TEST_F(PictureOpening, WhileAPictureIsDecodedTheWindowAnswersAndEscDropsIt) {
    const QString opened = openSource();
    const QImage before = form->pictureLayer();
    HeldDecodes held;
    prompts.fileAnswer = kFixtures + QStringLiteral("/drawing.wmf");
    bool ran = false;
    QTimer::singleShot(0, form.get(), [&] {
        ran = true;
        EXPECT_TRUE(held.started());
        EXPECT_FALSE(form->ProgressBar1->isHidden());
        EXPECT_FALSE(form->Label5->isHidden());
        // The arrows still move the frame; a second "打开..." waits for this one.
        const int left = captureState().CaptureRect.left;
        typeKey(form->Edit_w, Qt::Key_Left);
        EXPECT_EQ(captureState().CaptureRect.left, left - 1);
        form->Button3->click();
        form->Button5->click();
        EXPECT_EQ(prompts.asked.size(), 1u) << "no second dialog";
        typeKey(form->Edit_w, Qt::Key_Escape);
    });
    form->Button3->click();  // returns once Esc has ended the wait
    EXPECT_TRUE(ran);
    EXPECT_TRUE(form->ProgressBar1->isHidden());
    EXPECT_TRUE(form->Label5->isHidden());
    held.release();
    PictureDecoder::waitForAll();
    QCoreApplication::sendPostedEvents();  // the decode's end, dropped
    EXPECT_EQ(form->openedFile(), opened);
    EXPECT_EQ(form->pictureLayer(), before);
    EXPECT_EQ(prompts.asked.size(), 1u) << "the dialog only: no message";

    // The next choice opens as ever.
    prompts.asked.clear();
    form->Button3->click();
    EXPECT_EQ(form->openedFile(), *prompts.fileAnswer);
    EXPECT_EQ(shown({30, 25}), qRgb(0xd0, 0x20, 0x20));
}

// Closing the window during a decode ends the wait at once; the decode ends on its thread
// after the window is gone.
TEST_F(PictureOpening, ClosingTheWindowDropsThePictureBeingDecoded) {
    HeldDecodes held;
    prompts.fileAnswer = kFixtures + QStringLiteral("/drawing.emf");
    QTimer::singleShot(0, form.get(), [&] {
        EXPECT_TRUE(held.started());
        form->Button2->click();
    });
    form->Button3->click();
    EXPECT_TRUE(form->openedFile().isEmpty());
    EXPECT_TRUE(form->ProgressBar1->isHidden());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    form.reset();
    held.release();
}
