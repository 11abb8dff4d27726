/*
 * Checks how screenshots are named, encoded and written to disk, including what remains when
 * writing fails. ScreenshotNamer builds the path from the program's location and a clock and tries
 * the folders in turn through a write callback, while writeCapture and writeGif produce the files.
 * The Linux tests read the results back with ImageMagick's command-line tools, which have to be
 * installed, and use guards that change the umask or the file-size limit of the whole process for
 * a while. Files go into temporary folders that vanish with each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "capture/GifWriter.h"
#include "capture/ImageSaving.h"

using namespace kivo;

namespace {

// The year is arbitrary, as the stamp in a file name leaves it out.
QDateTime at(int month, int day, int h, int m, int s) { return QDateTime(QDate(2026, month, day), QTime(h, m, s)); }

// The clock holds its own copy of the time and gives the same answer at each call, so the expected
// file names can be written out in full.
ScreenshotNamer::Clock fixed(QDateTime when) {
    return [when] { return when; };
}

#ifndef _WIN32  // Linux only
// ImageMagick's answer, trimmed; empty when it failed.
QString run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    const QByteArray bytes = p.readAllStandardOutput();
    if (out) *out = bytes;
    return QString::fromUtf8(bytes).trimmed();
}

// Flat areas, as in a screenshot, and a photo-like gradient with far more than 256 colours.
QImage samplePicture() {
    QImage img(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) img.setPixel(x, y, qRgb(x * 255 / 399, y * 255 / 299, (x + y) % 256));
    // Painted over the gradient, so these areas hold one exact colour each; the GIF test reads a
    // pixel from the red one.
    QPainter p(&img);
    p.fillRect(20, 20, 100, 60, QColor(255, 0, 0));
    p.fillRect(150, 200, 120, 50, QColor(30, 60, 200));
    return img;
}

// Every pixel its own: no encoder gets it small.
QImage noise(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, and so the same file sizes.
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, random.generate() | 0xFF000000u);
    return img;
}

// Hidden and system files are listed too, so a temporary file left under a dotted name would be
// noticed.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

// Writes fail past `bytes`, with an error rather than the signal, as under a file-size limit
// in a session that ignores SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &was_);
        // Ignored before the limit drops, because by default SIGXFSZ ends the process at the first
        // write beyond it.
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = was_;
        // Only the soft limit goes down. The hard limit stays, which lets the destructor raise the
        // soft one again without special rights.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The limit goes back first, so no write can meet the low limit once the signal has its
        // old handler again.
        setrlimit(RLIMIT_FSIZE, &was_);
        std::signal(SIGXFSZ, signal_);
    }
    // A copy would put the old limit and handler back a second time, at the wrong moment.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit was_{};
    void (*signal_)(int) = nullptr;
};

// Sets the process's umask for the length of a scope. The system call returns the mask it
// replaces, and that is the only value the destructor needs to undo it.
class Umask {
public:
    explicit Umask(mode_t mask) : was_(::umask(mask)) {}
    ~Umask() { ::umask(was_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t was_;
};

#endif

}  // namespace

TEST(ScreenshotPath, IsTheProgramFolderAndATenDigitStampWithoutYear) {
    struct Case {
        const char* executable;
        QDateTime when;
        const char* extension;
        const char* path;
    };
    // The stamp is month, day, hour, minute and second, two digits each: 14 June, 9:30:05 becomes
    // 0614093005. The extension is passed with its dot and added as it is.
    const Case cases[] = {
#ifdef _WIN32
        {"C:/Kivo/kivo-whiteboard.exe", at(6, 14, 9, 30, 5), ".jpg", "C:/Kivo/0614093005.jpg"},
        {"C:/Kivo/kivo-whiteboard.exe", at(12, 1, 21, 5, 9), ".gif", "C:/Kivo/1201210509.gif"},
        {"C:/kivo-whiteboard.exe", at(1, 2, 0, 0, 0), ".png", "C:/0102000000.png"},
#else
        {"/opt/kivo/kivo-whiteboard", at(6, 14, 9, 30, 5), ".jpg", "/opt/kivo/0614093005.jpg"},
        {"/opt/kivo/kivo-whiteboard", at(12, 1, 21, 5, 9), ".gif", "/opt/kivo/1201210509.gif"},
        // A program at the root keeps the root's separator and gets a second one.
        {"/kivo-whiteboard", at(1, 2, 0, 0, 0), ".png", "//0102000000.png"},
#endif
    };
    for (const Case& c : cases) {
        const ScreenshotNamer names(QString::fromLatin1(c.executable), fixed(c.when));
        EXPECT_EQ(names.ScreenshotPath(QString::fromLatin1(c.extension)), QString::fromLatin1(c.path));
    }
}

TEST(FindImageEncoder, MatchesTheMimeTypeExactlyAndTheLastMatchWins) {
    // A random id that no encoder has, to show that a failed search leaves the caller's value as
    // it was.
    const QUuid untouched = QUuid::createUuid();
    QUuid id = untouched;
    EXPECT_EQ(FindImageEncoder(QStringLiteral("image/JPEG"), id), -1);
    EXPECT_EQ(id, untouched);
    EXPECT_EQ(FindImageEncoder(QStringLiteral("image/x-icon"), id), -1) << "icons are written as bitmaps";

    const int jpeg = FindImageEncoder(QStringLiteral("image/jpeg"), id);
    ASSERT_GE(jpeg, 0);
    // The return value is an index into the encoder list, and the id written out has to belong to
    // that same entry.
    EXPECT_EQ(id, imageEncoders()[std::size_t(jpeg)].classId);

    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    // Two entries with one MIME type: the search must go on past index 0 and report index 1 with
    // the second id.
    const std::vector<ImageEncoder> twice{{first, "image/png", "png"}, {second, "image/png", "png"}};
    EXPECT_EQ(FindImageEncoder(QStringLiteral("image/png"), id, twice), 1);
    EXPECT_EQ(id, second);
}

#ifndef _WIN32  // Linux only
TEST(ImageSaving, EveryFormatReadsBackInImageMagickAtTheFramesSize) {
    QTemporaryDir dir;
    const QImage picture = samplePicture();
    // Runs parallel to ImageFormatTable, which the loop below walks by index, so a format added to
    // the table or moved in it needs the same change here.
    const char* kinds[] = {"JPEG", "BMP3", "PNG", "GIF", "BMP3"};  // ".ico" holds bitmap data
    for (std::size_t line = 0; line < ImageFormatTable.size(); ++line) {
        const QString path =
            dir.filePath(QStringLiteral("shot") + QString::fromLatin1(ImageFormatTable[line].extension));
        writeCapture(picture, path, line);
        ASSERT_TRUE(QFile::exists(path)) << ImageFormatTable[line].extension;
        // "bmp:" makes ImageMagick read the icon-named file by its content.
        const QString source = line == 4 ? QStringLiteral("bmp:") + path : path;
        // For the PNG line the answer has to read "400 300 PNG".
        EXPECT_EQ(run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %m"), source}),
                  QStringLiteral("400 300 %1").arg(QString::fromLatin1(kinds[line])))
            << ImageFormatTable[line].extension;
    }
}
#endif  // Linux only

#ifndef _WIN32  // Linux only
TEST(GifWriter, LooksLikeThePictureInAnotherReader) {
    QTemporaryDir dir;
    const QImage picture = samplePicture();
    const QString path = dir.filePath(QStringLiteral("shot.gif"));
    ASSERT_TRUE(writeGif(picture, path));
    QByteArray rgb;
    // "rgb:-" writes bare pixels to standard output, three bytes each at depth 8 and without a
    // header, hence exactly 400 * 300 * 3 bytes.
    ASSERT_FALSE(run(QStringLiteral("convert"),
                     {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")}, &rgb)
                     .isNull());
    ASSERT_EQ(rgb.size(), 400 * 300 * 3);
    double error = 0;
    int worst = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const auto* px = reinterpret_cast<const uchar*>(rgb.constData()) + (y * 400 + x) * 3;
            const QRgb want = picture.pixel(x, y);
            // The sum of the differences in the three channels. `worst` keeps this sum for a
            // single pixel, while the average below is divided by 3 as well and so is per channel.
            const int d = std::abs(px[0] - qRed(want)) + std::abs(px[1] - qGreen(want)) + std::abs(px[2] - qBlue(want));
            error += d;
            worst = std::max(worst, d);
        }
    // 256 colours for a three-way gradient of 100000 colours: close on average (an even 3-3-2
    // palette is off by about 13), never far off.
    EXPECT_LT(error / (400 * 300 * 3), 5.0);
    EXPECT_LT(worst, 60);
    // Flat areas come through exactly.
    const auto* red = reinterpret_cast<const uchar*>(rgb.constData()) + (50 * 400 + 70) * 3;
    EXPECT_EQ(qRgb(red[0], red[1], red[2]), qRgb(255, 0, 0));
}
#endif  // Linux only

TEST(GifWriter, KeepsAFewColoursExactly) {
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(1, 2, 3));
    img.setPixel(1, 0, qRgb(250, 251, 252));
    img.setPixel(2, 0, qRgb(1, 2, 3));
    const QImage q = quantizeTo256(img);
    // Three pixels but two colours: the repeated one must share its palette entry, and the palette
    // is not padded to 256.
    EXPECT_EQ(q.colorCount(), 2);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(q.pixel(x, 0), img.pixel(x, 0));
}

TEST(ScreenshotNamer, SavesInThePicturesFolderWhenTheProgramsFolderCannotBeWritten) {
    QTemporaryDir dir;
    // A "folder" that is a plain file: nobody can write into it, not even root.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString pictures = dir.filePath(QStringLiteral("home/Pictures"));  // not there yet
    // Stands in for an encoder: it succeeds only if the file opens and takes a byte, so a missing
    // or blocked folder shows up as a failed write.
    auto write = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    // A failing encoder beside a file of the same name left from before.
    const QString stale = dir.filePath(QStringLiteral("stale"));
    ASSERT_TRUE(QDir().mkpath(stale));
    QFile old(stale + QStringLiteral("/0614093005.jpg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // Fails in the stale folder without touching it and writes normally elsewhere. The old file
    // there already has the expected name, so `save` has to trust the callback's answer and not
    // the file's existence.
    auto failsInStale = [&](const QString& path) { return !path.startsWith(stale) && write(path); };
    struct Case {
        QString program;
        QString picturesFolder;
        std::function<bool(const QString&)> write;
        QString expected;
    };
    // In order: the program's folder works; it is blocked and the pictures folder, still to be
    // created, takes over; both are blocked and the result is empty; the encoder fails beside the
    // old file and the pictures folder takes over.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("kivo")), pictures, write, dir.filePath(QStringLiteral("0614093005.jpg"))},
        {dir.filePath(QStringLiteral("blocked/kivo")), pictures, write, pictures + QStringLiteral("/0614093005.jpg")},
        {dir.filePath(QStringLiteral("blocked/kivo")), dir.filePath(QStringLiteral("blocked/Pictures")), write,
         QString()},
        {stale + QStringLiteral("/kivo"), pictures, failsInStale, pictures + QStringLiteral("/0614093005.jpg")},
    };
    for (const Case& c : cases) {
        const ScreenshotNamer names(c.program, fixed(at(6, 14, 9, 30, 5)), c.picturesFolder);
        EXPECT_EQ(names.save(QStringLiteral(".jpg"), c.write), c.expected) << c.program.toStdString();
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(QFile::exists(c.expected));
        }
    }
}

#ifndef _WIN32  // Linux only
TEST(ImageSaving, EveryFormatGetsTheSameModeFromTheUmask) {
    QTemporaryDir dir;
    const QImage picture = samplePicture();
    // The expected modes are 0666 & ~022 = 0644 and 0666 & ~027 = 0640. Each format must end up
    // with them, whatever way its encoder creates the file.
    for (const mode_t mask : {mode_t(022), mode_t(027)}) {
        const Umask umask(mask);
        for (std::size_t line = 0; line < ImageFormatTable.size(); ++line) {
            // The mask is part of the name, in decimal (022 gives "18.jpg"), so the second round
            // creates new files. Overwriting the first round's could keep their old mode.
            const QString path = dir.filePath(
                QStringLiteral("%1%2").arg(mask).arg(QString::fromLatin1(ImageFormatTable[line].extension)));
            ASSERT_TRUE(writeCapture(picture, path, line)) << ImageFormatTable[line].extension;
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask)
                << ImageFormatTable[line].extension << " under umask 0" << std::oct << mask;
        }
    }
}
#endif  // Linux only

#ifndef _WIN32  // Linux only
TEST(ImageSaving, AWriteThatFailsHalfwayLeavesNoFileAndSparesAnEarlierOne) {
    QTemporaryDir dir;
    const QImage picture = noise(300, 200);  // far over the limit in every format
    const QString earlier = dir.filePath(QStringLiteral("earlier.png"));
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier picture");
    }
    // Set only after the earlier picture is written and closed, and in force until the test ends.
    // Noise of 300 by 200 pixels is 180000 bytes as plain RGB, so 4096 cuts each format off
    // partway.
    const FileSizeLimit limit(4096);
    for (std::size_t line = 0; line < ImageFormatTable.size(); ++line) {
        const QString path =
            dir.filePath(QStringLiteral("shot") + QString::fromLatin1(ImageFormatTable[line].extension));
        EXPECT_FALSE(writeCapture(picture, path, line)) << ImageFormatTable[line].extension;
        EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("earlier.png")}) << ImageFormatTable[line].extension;
    }
    EXPECT_FALSE(writeCapture(picture, earlier, 2));
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an earlier picture"));

    // Neither the program's folder nor the pictures folder keeps a cut-off picture.
    const ScreenshotNamer names(dir.filePath(QStringLiteral("bin/kivo")), fixed(at(6, 14, 9, 30, 5)),
                                dir.filePath(QStringLiteral("Pictures")));
    // The folder has to exist so that the first attempt fails at the size limit and not for want
    // of a folder; the pictures folder is left for `save` to deal with.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("bin"))));
    for (std::size_t line = 0; line < ImageFormatTable.size(); ++line) {
        const QString extension = QString::fromLatin1(ImageFormatTable[line].extension);
        // The empty result means that both attempts failed, so both folders are then checked for
        // remains.
        EXPECT_EQ(names.save(extension, [&](const QString& path) { return writeCapture(picture, path, line); }),
                  QString());
        EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("bin"))), QStringList()) << ImageFormatTable[line].extension;
        EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("Pictures"))), QStringList()) << ImageFormatTable[line].extension;
    }
}
#endif  // Linux only
