#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "board/BoardFile.h"
#include "support/Pictures.h"

using namespace kivo;
using kivo::test::inkedPage;

namespace {

struct RecordedProgress final : FileProgress {
    int maximum = -1;
    std::vector<int> steps;
    int begins = 0, ends = 0;
    void begin(int m) override {
        maximum = m;
        ++begins;
    }
    void step(int p) override { steps.push_back(p); }
    void end() override { ++ends; }
};

QByteArray le32(qint64 v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

QByteArray zlib9(const QByteArray& data) {
    uLongf n = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(n), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 9);
    out.resize(qsizetype(n));
    return out;
}

QByteArray record(const char* tag, qint64 length, const QByteArray& picture = {}) {
    return QByteArray(tag, 6) + le32(length) + picture;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

BoardFileResult readBytes(const QByteArray& file, PageList& pages, FileProgress* progress = nullptr) {
    return readBoardFile(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size(), pages, progress);
}

QImage imageOf(const StoredPage& page) { return page.toImage(); }

// Python inflates a board file, checks its length and writes each positive record out as
// pageN.bmp; returns how many.
int extractWithPython(const QString& board, const QString& folder) {
    const QString script = QStringLiteral(
        "import struct, sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "(length,) = struct.unpack('<i', data[:4])\n"
        "area = zlib.decompress(data[4:])\n"
        "assert len(area) == length, (len(area), length)\n"
        "pos, n = 0, 0\n"
        "while pos < length:\n"
        "    (size,) = struct.unpack('<i', area[pos + 6:pos + 10])\n"
        "    pos += 10\n"
        "    if size > 0:\n"
        "        n += 1\n"
        "        open('%s/page%d.bmp' % (sys.argv[2], n), 'wb').write(area[pos:pos + size])\n"
        "        pos += size\n"
        "print(n)\n");
    const QByteArray out = kivo::test::runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, board, folder});
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    return ok ? n : -1;
}

}  // namespace

TEST(StoredPages, KeepTheirPixelsInAboutWhatTheInkCosts) {
    const QImage page = inkedPage({1920, 1080}, 3);
    const StoredPage stored = StoredPage::fromImage(page);
    EXPECT_EQ(stored.size(), page.size());
    EXPECT_EQ(stored.bmpSize(), 6220854);
    EXPECT_EQ(stored.toImage(), page);
    EXPECT_LT(stored.compressedSize(), 400 * 1024) << "a stored page must not cost a full bitmap";
    QByteArray bmp(qsizetype(stored.bmpSize()), '\0');
    ASSERT_TRUE(stored.writeBmp(reinterpret_cast<std::uint8_t*>(bmp.data())));
    EXPECT_EQ(bmp, encodeBmp24(page));
    // Reused pixels are overwritten, not mixed in.
    QImage reuse(page.size(), QImage::Format_RGB32);
    reuse.fill(Qt::black);
    EXPECT_EQ(stored.toImage(std::move(reuse)), page);
    EXPECT_TRUE(StoredPage::fromImage(QImage()).isEmpty());
}

TEST(BoardFile, OnePageAtFullHdIsOneRecordOfTenPlusTheBmp) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.wbf"));
    const QImage page = inkedPage({1920, 1080}, 11);
    RecordedProgress progress;
    ASSERT_TRUE(SaveBoardFile(path, {StoredPage::fromImage(page)}, &progress).ok());
    const QByteArray file = readAll(path);
    ASSERT_GT(file.size(), 6);
    EXPECT_EQ(file.left(4), le32(6220864));
    EXPECT_EQ(quint8(file[4]), 0x78);
    EXPECT_EQ(quint8(file[5]), 0xDA);
    EXPECT_EQ(progress.maximum, 6075);
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, 1);
    // One step after each full block of 65,536 compressed bytes, none at the end.
    EXPECT_EQ(progress.steps.size(), size_t((file.size() - 4 - 1) / kZlibBlock));

    PageList pages;
    RecordedProgress loading;
    ASSERT_TRUE(LoadBoardFile(path, pages, &loading).ok());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(imageOf(pages[0]), page);
    EXPECT_EQ(loading.maximum, 6075);
    ASSERT_FALSE(loading.steps.empty());
    EXPECT_EQ(loading.steps.front(), 0) << "the first step comes before any byte is decompressed";
    EXPECT_EQ(loading.steps.size(), size_t((file.size() - 4 + kZlibBlock - 1) / kZlibBlock));
    EXPECT_EQ(loading.ends, 1);
}

TEST(BoardFile, AnEmptyPageIsABareHeaderAndReadingDropsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.wbf"));
    const QImage one = inkedPage({320, 200}, 1), three = inkedPage({320, 200}, 3);
    const PageList saved{StoredPage::fromImage(one), StoredPage(), StoredPage::fromImage(three)};
    ASSERT_TRUE(SaveBoardFile(path, saved, nullptr).ok());

    RecordArea area;
    ASSERT_TRUE(buildRecordArea(saved, area).ok());
    const qint64 bmp = bmp24FileSize(320, 200);
    EXPECT_EQ(area.length, 10 + bmp + 10 + 10 + bmp);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(area.bytes.get()) + 10 + bmp, 10), record("Bitmap", 0));

    PageList pages;
    ASSERT_TRUE(LoadBoardFile(path, pages, nullptr).ok());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(imageOf(pages[0]), one);
    EXPECT_EQ(imageOf(pages[1]), three);
}

TEST(BoardFile, TheWalkIgnoresTagsTakesNegativeLengthsAsBareHeadersAndStopsAtTheLength) {
    const QByteArray a = encodeBmp24(inkedPage({40, 30}, 5, 3)), b = encodeBmp24(inkedPage({17, 9}, 6, 2));
    const QByteArray area = record("Bitmap", a.size(), a) + record("XYZXYZ", -7) + record("\0\0\0\0\0\0", b.size(), b);
    // Beyond the length: a record that would fail if it were read.
    const QByteArray beyond = record("Bitmap", 999999, "junk");
    PageList pages;
    ASSERT_TRUE(readBytes(le32(area.size()) + zlib9(area + beyond), pages).ok());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(imageOf(pages[0]), decodeBmp(reinterpret_cast<const std::uint8_t*>(a.constData()), a.size()));
    EXPECT_EQ(pages[1].size(), QSize(17, 9));
    // No record at all: a valid file without pages.
    ASSERT_TRUE(readBytes(le32(0), pages).ok());
    EXPECT_TRUE(pages.empty());
}

TEST(BoardFile, EveryFailedLoadLeavesThePagesAsTheyWere) {
    const QByteArray bmp = encodeBmp24(inkedPage({40, 30}, 8, 3));
    const QByteArray good = record("Bitmap", bmp.size(), bmp);
    auto file = [](const QByteArray& area) { return le32(area.size()) + zlib9(area); };
    QByteArray huge = bmp;
    huge.replace(18, 8, le32(9000) + le32(9000));
    QByteArray notBmp = bmp;
    notBmp[0] = 'X';
    const QByteArray whole = file(good);
    struct Case {
        const char* name;
        QByteArray bytes;
        BoardFileError want;
    };
    const std::vector<Case> cases = {
        {"no bytes", {}, BoardFileError::TooShort},
        {"three bytes", whole.left(3), BoardFileError::TooShort},
        {"a negative length", le32(-5) + whole.mid(4), BoardFileError::BadLength},
        {"an absurd length", le32(0x7FFFFFFF) + whole.mid(4, 20), BoardFileError::BadLength},
        {"not zlib", le32(good.size()) + QByteArray(300, 'z'), BoardFileError::BadStream},
        {"a stream that ends before the length", le32(good.size() + 100) + zlib9(good), BoardFileError::StreamShort},
        {"a stream cut short", whole.left(whole.size() / 2), BoardFileError::StreamShort},
        {"a header cut short", file(good + QByteArray("Bitm")), BoardFileError::HeaderCut},
        {"a record past the end", file(record("Bitmap", bmp.size() + 1, bmp)), BoardFileError::RecordPastEnd},
        {"a picture that is not a BMP", file(good + record("Bitmap", notBmp.size(), notBmp)), BoardFileError::BadPicture},
        {"a picture too big to hold", file(record("Bitmap", huge.size(), huge)), BoardFileError::PictureTooLarge},
    };
    const PageList before{StoredPage::fromImage(inkedPage({50, 50}, 1, 2)), StoredPage()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageList pages = before;
        RecordedProgress progress;
        const BoardFileResult r = readBytes(c.bytes, pages, &progress);
        EXPECT_EQ(r.error, c.want);
        ASSERT_EQ(pages.size(), before.size());
        EXPECT_EQ(imageOf(pages[0]), imageOf(before[0]));
        EXPECT_TRUE(pages[1].isEmpty());
        EXPECT_EQ(progress.begins, progress.ends) << "the bar is hidden again";
        EXPECT_FALSE(boardFileMessage(r, QStringLiteral("/课件/第一课.wbf"), false).isEmpty());
    }
    PageList scratch;
    EXPECT_EQ(readBytes(file(good + record("Bitmap", notBmp.size(), notBmp)), scratch).record, 2);

    PageList pages = before;
    const BoardFileResult missing = LoadBoardFile(QStringLiteral("/nonexistent/第一课.wbf"), pages, nullptr);
    EXPECT_EQ(missing.error, BoardFileError::CannotRead);
    EXPECT_EQ(pages.size(), before.size());
    const QString text = boardFileMessage(missing, QStringLiteral("/nonexistent/第一课.wbf"), false);
    EXPECT_TRUE(text.contains(QStringLiteral("/nonexistent/第一课.wbf"))) << text.toStdString();
}

TEST(BoardFile, AFailedSaveLeavesTheExistingFileWhole) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/lesson.wbf");
    const QByteArray old("an earlier board file");
    ASSERT_TRUE(writeAll(path, old));
    const PageList pages{StoredPage::fromImage(inkedPage({640, 480}, 2))};

    {
        // A folder nobody may write to; root is held back only by the immutable flag.
        const int fd = open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        int flags = 0;
        const bool immutable = geteuid() == 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                               (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (!immutable) QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const BoardFileResult r = SaveBoardFile(path, pages, nullptr);
        if (immutable) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        } else {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        close(fd);
        if (geteuid() == 0 && !immutable) GTEST_SKIP() << "no way to lock a folder against root here";
        EXPECT_EQ(r.error, BoardFileError::CannotWrite);
        EXPECT_EQ(readAll(path), old);
        const QString text = boardFileMessage(r, path, true);
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path)));
    }
    {
        // A disk that fills up halfway through the write.
        struct rlimit was{};
        getrlimit(RLIMIT_FSIZE, &was);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = was;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        const BoardFileResult r = SaveBoardFile(path, pages, nullptr);
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(r.error, BoardFileError::CannotWrite);
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("lesson.wbf")}) << "no leftovers";
    }
    ASSERT_TRUE(SaveBoardFile(path, pages, nullptr).ok());
    PageList back;
    ASSERT_TRUE(LoadBoardFile(path, back, nullptr).ok());
    EXPECT_EQ(back.size(), 1u);
}

TEST(BoardFileCrossCheck, PythonsZlibAndImageMagickReadOurFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.wbf"));
    const QImage one = inkedPage({123, 45}, 4, 8), two = inkedPage({64, 64}, 9, 4);
    ASSERT_TRUE(SaveBoardFile(path, {StoredPage::fromImage(one), StoredPage(), StoredPage::fromImage(two)}, nullptr).ok());
    ASSERT_EQ(extractWithPython(path, dir.path()), 2);
    EXPECT_EQ(kivo::test::magickPixels(dir.filePath(QStringLiteral("page1.bmp"))), kivo::test::rgbTriples(one));
    EXPECT_EQ(kivo::test::magickPixels(dir.filePath(QStringLiteral("page2.bmp"))), kivo::test::rgbTriples(two));
}

TEST(BoardFileCrossCheck, AFileMadeByOtherToolsLoadsWithItsPages) {
    // ImageMagick's BMPs (24 bits; 8 bits with a palette at 640 x 480, as RLE8; 8 bits
    // uncompressed) packed by Python's zlib: see tests/fixtures/make-fixtures.sh.
    const QString fixture = QStringLiteral(KIVO_FIXTURES "/other-tools.wbf");
    PageList pages;
    const BoardFileResult r = LoadBoardFile(fixture, pages, nullptr);
    ASSERT_TRUE(r.ok()) << boardFileMessage(r, fixture, false).toStdString();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].size(), QSize(320, 200));
    EXPECT_EQ(pages[1].size(), QSize(640, 480));
    EXPECT_EQ(pages[2].size(), QSize(200, 150));
    QTemporaryDir dir;
    ASSERT_EQ(extractWithPython(fixture, dir.path()), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString bmp = dir.filePath(QStringLiteral("page%1.bmp").arg(i + 1));
        EXPECT_EQ(kivo::test::rgbTriples(pages[size_t(i)].toImage()), kivo::test::magickPixels(bmp));
    }
    const QByteArray second = readAll(dir.filePath(QStringLiteral("page2.bmp")));
    BmpLayout l;
    ASSERT_EQ(inspectBmp(reinterpret_cast<const std::uint8_t*>(second.constData()), second.size(), l), BmpError::None);
    EXPECT_EQ(l.bitCount, 8) << "the second page has a palette";
    EXPECT_EQ(l.compression, kBiRle8);
}
