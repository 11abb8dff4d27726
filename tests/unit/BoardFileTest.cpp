/*
 * Checks how boards go to and from a file: four little-endian length bytes, then one zlib stream
 * of records, each a ten-byte header with an optional BMP behind it. Small builders make such
 * files byte by byte, sound or broken, for readBoardFile; other tests go through SaveBoardFile and
 * LoadBoardFile and compare pixels, messages and folder contents. Process-wide settings changed in
 * the test process itself (file size limit, signal handler, kind of temporary file) are put back
 * right after the save, before its result is checked. Dropping privileges and measuring peak
 * memory happen in a forked child.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <zlib.h>

#include "board/BoardFile.h"
#include "support/Files.h"
#include "support/Pictures.h"

using namespace kivo;
using kivo::test::entries;
using kivo::test::inkedPage;
using kivo::test::readAll;
using kivo::test::writeAll;

namespace {

// Keeps what the reader or writer reports, so that a test can compare the values and their order
// afterwards. Equal counts of begin and end mean that a shown bar was hidden again, on failing
// paths too.
struct RecordedProgress final : FileProgress {
    // Stays -1 until begin is called, which tells "never begun" from a maximum of 0.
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

// Low byte first, whatever the byte order of the machine. 6220864 is 0x5EEC40 and gives 40 EC 5E
// 00; -5 gives FB FF FF FF, so negative lengths can be written as well. Bits above the 32nd are
// dropped.
QByteArray le32(qint64 v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// Packs with zlib's own single call at level 9. It serves both to build test files and as the
// yardstick for the size of a stream that was deflated in pieces.
QByteArray zlib9(const QByteArray& data) {
    // compressBound gives the largest size the result can have, so compress2 cannot run out of
    // room. The call then overwrites n with the real size, to which the buffer is cut.
    uLongf n = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(n), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 9);
    out.resize(qsizetype(n));
    return out;
}

// The length is written as given and never compared with the picture, so a test can claim too
// much, zero or a negative number. The tag must have six bytes to read; they are copied by count,
// so NUL bytes in it survive.
QByteArray record(const char* tag, qint64 length, const QByteArray& picture = {}) {
    return QByteArray(tag, 6) + le32(length) + picture;
}

// Reads with the default limits. The pages come from the bytes in memory, with no file involved.
BoardFileResult readBytes(const QByteArray& file, PageList& pages, FileProgress* progress = nullptr) {
    return readBoardFile(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size(), pages, progress);
}

QImage imageOf(const StoredPage& page) { return page.toImage(); }

// Always as a stream, never in one go.
BoardLimits streamed() {
    // With a limit of zero bytes for inflating in one go, a record area of any positive length has
    // to take the streaming path.
    BoardLimits l;
    l.wholeInflateBytes = 0;
    return l;
}

// The ways a record area can be read: as a stream, and in one go where that is built in.
std::vector<BoardLimits> bothWays() {
    // The second entry is a BoardLimits with its defaults. Where inflating in one go is not built
    // in, it would only repeat the streaming run, so it is left out.
    std::vector<BoardLimits> ways{streamed()};
    if (wholeInflateBuiltIn()) ways.emplace_back();
    return ways;
}

BoardFileResult readBytes(const QByteArray& file, PageList& pages, const BoardLimits& limits,
                          FileProgress* progress = nullptr) {
    return readBoardFile(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size(), pages, progress, limits);
}

// Inflates a zlib stream handing it over in pieces of `piece` bytes, into pieces as small.
QByteArray inflateInPieces(const QByteArray& stream, int piece) {
    // Works as an independent reader: it uses plain zlib and none of the board code. Tiny pieces
    // make block borders fall at awkward places, which would show up a stream that was joined
    // wrongly.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    QByteArray out, buffer(piece, '\0');
    int r = Z_OK;
    for (qsizetype at = 0; at < stream.size() && r != Z_STREAM_END; at += piece) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData() + at));
        z.avail_in = uInt(std::min<qsizetype>(piece, stream.size() - at));
        // One input piece can give many output pieces, so inflate is called again while input is
        // left or the last output buffer came back full. A full buffer may mean that more output
        // is waiting inside zlib.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(piece);
            r = inflate(&z, Z_NO_FLUSH);
            out.append(buffer.constData(), piece - qsizetype(z.avail_out));
        } while (r == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
        // Z_BUF_ERROR only says that no progress was possible, for example when the output ended
        // exactly at the buffer's edge. The next input piece cures it, so it must not stop the
        // loop as real errors do.
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    // Anything short of the end mark with a matching check value gives an empty array, so a caller
    // that compares with nonempty data fails on a truncated stream.
    return r == Z_STREAM_END ? out : QByteArray();
}

// A whole board file around a record area, with the length in front equal to the real one. Tests
// that need a wrong length put the two parts together themselves.
QByteArray boardOf(const QByteArray& area) { return le32(area.size()) + zlib9(area); }

// An RLE8 picture that is only its end mark: any size in 60 bytes.
QByteArray emptyRle8(int width, int height) {
    // In RLE8 the pair 00 01 ends the bitmap. No pixel is coded, so the picture's size depends
    // only on the header, and the file stays at 14 + 40 + 4 + 2 = 60 bytes.
    const QByteArray rle("\x00\x01", 2);
    // The 40-byte info header: its own size, width, height, one plane with 8 bits per pixel, the
    // compression, the data size, two resolutions of 0, one palette colour used and 0 important
    // ones.
    const QByteArray info = le32(40) + le32(width) + le32(height) + QByteArray("\x01\x00\x08\x00", 4) + le32(kBiRle8) +
                            le32(rle.size()) + le32(0) + le32(0) + le32(1) + le32(0);
    const QByteArray palette("\xFF\xFF\xFF\x00", 4);
    return "BM" + le32(14 + 40 + 4 + rle.size()) + le32(0) + le32(14 + 40 + 4) + info + palette + rle;
}

// `count` records of the same picture.
QByteArray sameRecords(const QByteArray& picture, int count) {
    QByteArray area;
    const QByteArray one = record("Bitmap", picture.size(), picture);
    // The exact size is known beforehand, and with thousands of records this spares the repeated
    // growing of the array.
    area.reserve(one.size() * count);
    for (int i = 0; i < count; ++i) area += one;
    return area;
}

QImage noisePage(QSize size, quint32 seed) {
    QImage page(size, QImage::Format_RGB32);
    // A fixed seed gives the same page in each run. Random colours hardly compress, so the packed
    // page stays near three bytes per pixel, and tests can count on a file larger than a given
    // limit.
    QRandomGenerator r(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) page.setPixel(x, y, r.generate() | 0xFF000000u);
    return page;
}

#ifndef _WIN32  // Linux only
// Python inflates a board file, checks its length and writes each positive record out as
// pageN.bmp; returns how many.
int extractWithPython(const QString& board, const QString& folder) {
    // Shares no code with the reader under test. It steps over ten header bytes per record and
    // over the picture only when the length is positive, so bare headers get no file and no
    // number: picture, bare, picture gives page1.bmp and page2.bmp. A wrong check value or length
    // raises an exception before anything is printed.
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
    const QByteArray out =
        kivo::test::runTool(QStringLiteral("python3"), {QStringLiteral("-c"), script, board, folder});
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    // Output that is not a number, such as none at all after an exception in the script, becomes
    // -1 and cannot be taken for a page count.
    return ok ? n : -1;
}
#endif

#ifndef _WIN32  // Linux only
// Runs `body` in a forked child and returns what it returned; nothing when the child died.
std::vector<int> inChild(const std::function<std::vector<int>()>& body) {
    // The results travel as plain ints through a pipe, because a failed expectation inside the
    // child would not be counted in the parent. An empty answer means that the child died, could
    // not be started or returned nothing, so bodies return at least one value.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const std::vector<int> out = body();
        const ssize_t n = write(pipeEnds[1], out.data(), out.size() * sizeof(int));
        // _Exit skips destructors and exit handlers. The child holds copies of the parent's
        // objects, and a copied QTemporaryDir would otherwise delete the folder the parent still
        // uses.
        std::_Exit(n == ssize_t(out.size() * sizeof(int)) ? 0 : 1);
    }
    // The parent has to drop its own write end; otherwise read would never see the end of the data
    // and the loop below would hang.
    close(pipeEnds[1]);
    std::vector<int> out;
    int v = 0;
    while (child > 0 && read(pipeEnds[0], &v, sizeof v) == ssize_t(sizeof v)) out.push_back(v);
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    // The numbers count only if the child also ended normally with status 0, so a partly written
    // answer or a crash after writing gives nothing.
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::vector<int>{};
}

// A figure of /proc/self/status in KiB, or -1.
long statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The colon belongs to the key, so a name that merely begins with the field does not match.
    // From a line such as "VmRSS:   1234 kB" the first word after the key is taken, here 1234.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ')[0].toLong();
    return -1;
}

// Resets the process's peak resident size; the resident KiB now, or -1 when it cannot.
long resetPeak() {
    // Writing 5 to clear_refs makes Linux set VmHWM back to the present resident size. VmHWM minus
    // the value returned here is then the growth of the peak since this call.
    QFile peak(QStringLiteral("/proc/self/clear_refs"));
    if (!peak.open(QIODevice::WriteOnly) || peak.write("5") != 1) return -1;
    // Closing flushes QFile's buffer, so the reset reaches the kernel before the resident size is
    // read.
    peak.close();
    return statusKiB("VmRSS");
}

// Runs the current test again in a private mount namespace, where it may mount tmpfs: true in
// that inner run. The outer run waits for it and checks it passed.
enum class Mounts { Inner, Outer, Unavailable };
Mounts rerunWithPrivateMounts() {
    // The variable is set only for the process started below. It tells the inner run that it is
    // already in the namespace and keeps it from starting another one.
    if (!qEnvironmentVariableIsEmpty("KIVO_PRIVATE_MOUNTS")) return Mounts::Inner;
    // A trial run of "true" finds out whether user and mount namespaces are allowed here. Any
    // result other than 0, including a missing unshare, counts as unavailable, so the test is
    // skipped instead of failing.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
        return Mounts::Unavailable;
    // The filter is built from the running test's own suite and name, so the inner process runs
    // exactly this test and the helper works in any test that calls it.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess self;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIVO_PRIVATE_MOUNTS"), QStringLiteral("1"));
    self.setProcessEnvironment(env);
    self.setProcessChannelMode(QProcess::MergedChannels);
    self.start(QStringLiteral("unshare"),
               {QStringLiteral("-rm"), QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_filter=%1.%2")
                    .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    // Waits at most two minutes. The inner run's output goes through one merged channel and is
    // printed only when its exit code is not 0, which is how its failed expectations show up here.
    EXPECT_TRUE(self.waitForFinished(120000));
    EXPECT_EQ(self.exitCode(), 0) << self.readAll().toStdString();
    return Mounts::Outer;
}

// The rest of the test runs only in the inner run; the outer one has checked it passed.
#define INSIDE_PRIVATE_MOUNTS()                                \
    switch (rerunWithPrivateMounts()) {                        \
        case Mounts::Unavailable:                              \
            GTEST_SKIP() << "no private mount namespace here"; \
        case Mounts::Outer:                                    \
            return;                                            \
        case Mounts::Inner:                                    \
            break;                                             \
    }
#endif
}  // namespace

TEST(StoredPages, KeepTheirPixelsInAboutWhatTheInkCosts) {
    const QImage page = inkedPage({1920, 1080}, 3);
    const StoredPage stored = StoredPage::fromImage(page);
    EXPECT_EQ(stored.size(), page.size());
    // 1920 pixels make 5760 bytes a row, already a multiple of four; times 1080 rows plus 54
    // header bytes that is 6220854.
    EXPECT_EQ(stored.bmpSize(), 6220854);
    EXPECT_EQ(stored.toImage(), page);
    EXPECT_LT(stored.compressedSize(), 400 * 1024) << "a stored page must not cost a full bitmap";
    // writeBmp gets no size, so the buffer must hold bmpSize() bytes beforehand.
    QByteArray bmp(qsizetype(stored.bmpSize()), '\0');
    ASSERT_TRUE(stored.writeBmp(reinterpret_cast<std::uint8_t*>(bmp.data())));
    EXPECT_EQ(bmp, encodeBmp24(page));
    // Reused pixels are overwritten, not mixed in.
    QImage reuse(page.size(), QImage::Format_RGB32);
    // Black differs from the white paper and from any pixel that a faulty unpacking might leave
    // out, so a pixel not written would show.
    reuse.fill(Qt::black);
    EXPECT_EQ(stored.toImage(std::move(reuse)), page);
    // A null image becomes an empty page, not an error. Saving such a page gives a bare record
    // header.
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
    // 6220854 bytes of BMP plus ten of record header. The field gives the inflated length of the
    // record area, not the size of the compressed stream.
    EXPECT_EQ(file.left(4), le32(6220864));
    // 78 DA is the two-byte zlib header for a 32 KiB window at the highest compression level.
    EXPECT_EQ(quint8(file[4]), 0x78);
    EXPECT_EQ(quint8(file[5]), 0xDA);
    // The bar counts KiB of the inflated record area: 6220864 / 1024 is 6075, rounded down.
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
    // Steps may repeat a value but must not go back, or the bar would jump to the left.
    EXPECT_TRUE(std::is_sorted(loading.steps.begin(), loading.steps.end()));
    EXPECT_LE(loading.steps.back(), 6075);
    EXPECT_EQ(loading.ends, 1);

    // As a stream: a step before each block of 65,536 compressed bytes.
    RecordedProgress streaming;
    // The pages still hold the result of the load before; a successful read replaces them and does
    // not append, so index 0 is the page just read.
    ASSERT_TRUE(readBytes(file, pages, streamed(), &streaming).ok());
    EXPECT_EQ(imageOf(pages.at(0)), page);
    ASSERT_FALSE(streaming.steps.empty());
    EXPECT_EQ(streaming.steps.front(), 0) << "the first step comes before any byte is decompressed";
    // Rounded up this time, as a step precedes each block, even a partly filled one: 65,536
    // compressed bytes give 1 step and 65,537 give 2, one more than saving them does.
    EXPECT_EQ(streaming.steps.size(), size_t((file.size() - 4 + kZlibBlock - 1) / kZlibBlock));

    // As a stream read from the file as it goes: the same pages and steps.
    RecordedProgress fromFile;
    // Emptied so that the page checked next can only come from this load.
    pages.clear();
    ASSERT_TRUE(LoadBoardFile(path, pages, &fromFile, streamed()).ok());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(imageOf(pages[0]), page);
    EXPECT_EQ(fromFile.steps, streaming.steps);
}

TEST(BoardFile, AnEmptyPageIsABareHeaderAndReadingDropsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.wbf"));
    const QImage one = inkedPage({320, 200}, 1), three = inkedPage({320, 200}, 3);
    // The empty page stands in the middle, so a reader that mistook the bare header's extent would
    // lose the third page too.
    const PageList saved{StoredPage::fromImage(one), StoredPage(), StoredPage::fromImage(three)};
    ASSERT_TRUE(SaveBoardFile(path, saved, nullptr).ok());

    RecordArea area;
    ASSERT_TRUE(buildRecordArea(saved, area).ok());
    // 320 pixels take 960 bytes a row, so each picture has 960 x 200 + 54 = 192054 bytes. With
    // three headers of ten the area comes to 384138, and the bare header begins at 192064.
    const qint64 bmp = bmp24FileSize(320, 200);
    EXPECT_EQ(area.length, 10 + bmp + 10 + 10 + bmp);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(area.bytes.get()) + 10 + bmp, 10), record("Bitmap", 0));

    PageList pages;
    ASSERT_TRUE(LoadBoardFile(path, pages, nullptr).ok());
    // Three records give two pages: the place of the empty page is not kept through a save and a
    // load.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(imageOf(pages[0]), one);
    EXPECT_EQ(imageOf(pages[1]), three);
}

TEST(BoardFile, TheWalkIgnoresTagsTakesNegativeLengthsAsBareHeadersAndStopsAtTheLength) {
    const QByteArray a = encodeBmp24(inkedPage({40, 30}, 5, 3)), b = encodeBmp24(inkedPage({17, 9}, 6, 2));
    // The second record claims -7 bytes. If that moved the position back, the third header would
    // be read from the wrong place; the walk must go on exactly ten bytes further. The third tag
    // is six NUL bytes.
    const QByteArray area = record("Bitmap", a.size(), a) + record("XYZXYZ", -7) + record("\0\0\0\0\0\0", b.size(), b);
    // Beyond the length: a record that would fail if it were read.
    const QByteArray beyond = record("Bitmap", 999999, "junk");
    PageList pages;
    // The length in front covers only the area, though the stream inflates to more. The surplus
    // record claims 999999 bytes and holds four, so reading it would end in an error.
    ASSERT_TRUE(readBytes(le32(area.size()) + zlib9(area + beyond), pages).ok());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(imageOf(pages[0]), decodeBmp(reinterpret_cast<const std::uint8_t*>(a.constData()), a.size()));
    // The size alone shows that the third record was found at the right place. 17 pixels make 51
    // bytes, padded to 52 a row, so the picture has an odd shape of its own.
    EXPECT_EQ(pages[1].size(), QSize(17, 9));
}

// A load has to work on pages of its own and hand them over only when the entire file has proved
// sound. Each case starts from the same two pages and expects them back, whatever stage the reader
// had reached.
TEST(BoardFile, EveryFailedLoadLeavesThePagesAsTheyWere) {
    const QByteArray bmp = encodeBmp24(inkedPage({40, 30}, 8, 3));
    const QByteArray good = record("Bitmap", bmp.size(), bmp);
    auto file = [](const QByteArray& area) { return le32(area.size()) + zlib9(area); };
    QByteArray huge = bmp;
    // Width and height lie at bytes 18 and 22 of a BMP. Both are replaced by 9000, above the 8192
    // a side that is allowed, while the file keeps its length, so only the claimed size can be the
    // reason for refusal.
    huge.replace(18, 8, le32(9000) + le32(9000));
    QByteArray notBmp = bmp;
    notBmp[0] = 'X';
    const QByteArray whole = file(good);
    QByteArray wrongCheck = whole;
    // The last four bytes of a zlib stream are its check value. Changing a bit there leaves the
    // inflated data right, so only a reader that goes on to the check can notice.
    wrongCheck[wrongCheck.size() - 2] = char(wrongCheck[wrongCheck.size() - 2] ^ 0x10);
    struct Case {
        const char* name;
        QByteArray bytes;
        BoardFileError want;
    };
    // Two pairs need care. A stream that ends properly but too early is StreamShort, while one
    // that merely stops is Incomplete. And when a picture is bad and the check value is wrong as
    // well, BadStream wins, so a picture error may be reported only once the stream has been
    // checked to its end.
    const std::vector<Case> cases = {
        {"no bytes", {}, BoardFileError::TooShort},
        {"three bytes", whole.left(3), BoardFileError::TooShort},
        {"a negative length", le32(-5) + whole.mid(4), BoardFileError::BadLength},
        {"an absurd length", le32(0x7FFFFFFF) + whole.mid(4, 20), BoardFileError::Incomplete},
        {"a length and nothing else", whole.left(4), BoardFileError::Incomplete},
        {"half a zlib header", whole.left(5), BoardFileError::Incomplete},
        {"not zlib", le32(good.size()) + QByteArray(300, 'z'), BoardFileError::BadStream},
        {"a stream that ends before the length", le32(good.size() + 100) + zlib9(good), BoardFileError::StreamShort},
        {"a stream cut short", whole.left(whole.size() / 2), BoardFileError::Incomplete},
        {"a header cut short", file(good + QByteArray("Bitm")), BoardFileError::HeaderCut},
        {"a record past the end", file(record("Bitmap", bmp.size() + 1, bmp)), BoardFileError::RecordPastEnd},
        {"a picture that is not a BMP", file(good + record("Bitmap", notBmp.size(), notBmp)),
         BoardFileError::BadPicture},
        {"a picture too big to hold", file(record("Bitmap", huge.size(), huge)), BoardFileError::PictureTooLarge},
        {"a wrong check value", wrongCheck, BoardFileError::BadStream},
        {"a wrong check value after a picture that is not a BMP",
         [&] {
             QByteArray f = file(good + record("Bitmap", notBmp.size(), notBmp));
             f[f.size() - 1] = char(f[f.size() - 1] ^ 1);
             return f;
         }(),
         BoardFileError::BadStream},
    };
    // The empty second page matters: a rebuild of the list by way of a file would drop it, so it
    // shows that the old list was left alone.
    const PageList before{StoredPage::fromImage(inkedPage({50, 50}, 1, 2)), StoredPage()};
    // Both ways of inflating must give the same error for the same bytes; otherwise the message
    // would depend on the size of the board or on how the program was built.
    for (const BoardLimits& way : bothWays()) {
        SCOPED_TRACE(way.wholeInflateBytes ? "in one go" : "as a stream");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            PageList pages = before;
            RecordedProgress progress;
            const BoardFileResult r = readBytes(c.bytes, pages, way, &progress);
            EXPECT_EQ(r.error, c.want);
            ASSERT_EQ(pages.size(), before.size());
            EXPECT_EQ(imageOf(pages[0]), imageOf(before[0]));
            EXPECT_TRUE(pages[1].isEmpty());
            // Compared with each other and not with 1, because a file refused at once need not
            // show the bar at all.
            EXPECT_EQ(progress.begins, progress.ends) << "the bar is hidden again";
            EXPECT_FALSE(boardFileMessage(r, QStringLiteral("/课件/第一课.wbf"), false).isEmpty());
        }
        PageList scratch;
        // Records are numbered from 1, and the sound picture before the bad one counts.
        EXPECT_EQ(readBytes(file(good + record("Bitmap", notBmp.size(), notBmp)), scratch, way).record, 2);
    }

    PageList pages = before;
    const BoardFileResult missing = LoadBoardFile(QStringLiteral("/nonexistent/第一课.wbf"), pages, nullptr);
    EXPECT_EQ(missing.error, BoardFileError::CannotRead);
    EXPECT_EQ(pages.size(), before.size());
    const QString text = boardFileMessage(missing, QStringLiteral("/nonexistent/第一课.wbf"), false);
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(QStringLiteral("/nonexistent/第一课.wbf"))))
        << text.toStdString();
}

#ifndef _WIN32  // Linux only
// Runs the same save against two obstacles, a folder that takes no new file and a limit on file
// size, and then without either. The last save shows that the earlier failures came from the
// obstacles and not from the path or the pages.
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
        // The comma expression first adds the flag to those just read and then sets them, so the
        // folder's other flags stay as they are. If any step fails, for instance on a file system
        // without such flags, the permission bits are used instead.
        const bool immutable = geteuid() == 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                               (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (!immutable) QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        const BoardFileResult r = SaveBoardFile(path, pages, nullptr);
        // The folder is unlocked before the first expectation. A skip or a failed assertion
        // returns from the test, and a folder still locked could not be removed by QTemporaryDir.
        if (immutable) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd, FS_IOC_SETFLAGS, &flags);
        } else {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        close(fd);
        // Permission bits do not stop root, so without the immutable flag the save proves nothing.
        // The skip ends the whole test, the block on file size included.
        if (geteuid() == 0 && !immutable) GTEST_SKIP() << "no way to lock a folder against root here";
        EXPECT_EQ(r.error, BoardFileError::CannotWrite);
        // The permission bits give EACCES and the immutable flag EPERM; which one comes depends on
        // how the folder was locked.
        EXPECT_TRUE(r.systemError == EACCES || r.systemError == EPERM) << r.systemError;
        EXPECT_EQ(readAll(path), old);
        const QString text = boardFileMessage(r, path, true);
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(text.contains(QStringLiteral("没有在这个位置写入文件的权限"))) << text.toStdString();
    }
    {
        // A disk that fills up halfway through the write.
        struct rlimit was {};
        getrlimit(RLIMIT_FSIZE, &was);
        // Going over the limit normally kills the process with SIGXFSZ. With the signal ignored,
        // write fails with EFBIG instead, and the save has an error to report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = was;
        // Only the soft limit goes down. The hard one stays, so an ordinary user can raise it
        // again afterwards.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        const BoardFileResult r = SaveBoardFile(path, pages, nullptr);
        // The limit holds for any file this process writes, a test report among them, so it is
        // lifted before anything is checked.
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(r.error, BoardFileError::CannotWrite);
        EXPECT_EQ(r.systemError, EFBIG);
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("lesson.wbf")}) << "no leftovers";
    }
    ASSERT_TRUE(SaveBoardFile(path, pages, nullptr).ok());
    PageList back;
    ASSERT_TRUE(LoadBoardFile(path, back, nullptr).ok());
    EXPECT_EQ(back.size(), 1u);
}
#endif  // Linux only

#ifndef _WIN32  // Linux only
TEST(BoardFileCrossCheck, PythonsZlibAndImageMagickReadOurFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.wbf"));
    // 123 pixels make 369 bytes a row, padded to 372, so a mistake in the row padding would show
    // in another program's decoding.
    const QImage one = inkedPage({123, 45}, 4, 8), two = inkedPage({64, 64}, 9, 4);
    ASSERT_TRUE(
        SaveBoardFile(path, {StoredPage::fromImage(one), StoredPage(), StoredPage::fromImage(two)}, nullptr).ok());
    // Three pages were saved, but the empty one has no picture. The third page therefore comes out
    // as page2.bmp, which is why it is compared with that file below.
    ASSERT_EQ(extractWithPython(path, dir.path()), 2);
    EXPECT_EQ(kivo::test::magickPixels(dir.filePath(QStringLiteral("page1.bmp"))), kivo::test::rgbTriples(one));
    EXPECT_EQ(kivo::test::magickPixels(dir.filePath(QStringLiteral("page2.bmp"))), kivo::test::rgbTriples(two));
}
#endif  // Linux only

#ifndef _WIN32  // Linux only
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
        // The expected pixels come from ImageMagick's reading of the same BMP, so our decoder is
        // held against a foreign one and not against itself.
        EXPECT_EQ(kivo::test::rgbTriples(pages[size_t(i)].toImage()), kivo::test::magickPixels(bmp));
    }
    const QByteArray second = readAll(dir.filePath(QStringLiteral("page2.bmp")));
    BmpLayout l;
    ASSERT_EQ(inspectBmp(reinterpret_cast<const std::uint8_t*>(second.constData()), second.size(), l), BmpError::None);
    // These checks concern the fixture, not the reader: if it were made again without RLE8, the
    // comparison above would still pass but no longer try that way of decoding.
    EXPECT_EQ(l.bitCount, 8) << "the second page has a palette";
    EXPECT_EQ(l.compression, kBiRle8);
}
#endif  // Linux only

TEST(BoardFileMessages, EachLoadFailureSaysWhatIsWrong) {
    const QString path = QStringLiteral("/课件/第一课.wbf");
    struct Case {
        BoardFileError error;
        const char* says;
    };
    const std::vector<Case> cases = {
        {BoardFileError::TooShort, "不完整"},
        {BoardFileError::Incomplete, "不完整"},
        {BoardFileError::TooManyPages, "超过10000页"},
        {BoardFileError::TooManyPixels, "超过8亿像素"},
        {BoardFileError::BadLength, "记录区长度无效"},
        {BoardFileError::BadStream, "压缩数据已损坏"},
        {BoardFileError::StreamShort, "压缩数据比记录区长度短"},
        {BoardFileError::HeaderCut, "第3条记录的记录头不完整"},
        {BoardFileError::RecordPastEnd, "第3条记录超出了记录区"},
        {BoardFileError::BadPicture, "第3条记录不是有效的BMP图片"},
        {BoardFileError::PictureTooLarge, "第3条记录的图片太大，超过8192×8192像素"},
        {BoardFileError::OutOfMemory, "内存不足"},
        {BoardFileError::CannotRead, "无法读取"},
    };
    for (const Case& c : cases) {
        // Every case gets record number 3 and no system error. Messages about a single record have
        // to name it, which the table expects as "第3条".
        const QString text = boardFileMessage({c.error, 3, 0}, path, false);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path)));  // as Windows writes paths there
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says)));
        // CannotRead is left out because the table does not require the sentence about unchanged
        // pages of it.
        if (c.error != BoardFileError::CannotRead) {
            EXPECT_TRUE(text.contains(QStringLiteral("当前的页面没有改动")));
        }
    }
    // A result without an error has no text, so a caller can tell from an empty message that there
    // is nothing to show.
    EXPECT_TRUE(boardFileMessage({}, path, false).isEmpty());
}

TEST(BoardFileMessages, AFailedSaveGivesTheSystemsReason) {
    const QString path = QStringLiteral("/media/U盘/第一课.wbf");
    struct Case {
        int error;
        const char* says;
    };
    // Several codes may share one wording: EACCES and EPERM, or ENOSPC and EDQUOT where that
    // exists. EXDEV stands for the codes without a sentence of their own, which fall back to a
    // general one that gives the number.
    const std::vector<Case> cases = {
        {EROFS, "磁盘是只读的"},
        {EACCES, "没有在这个位置写入文件的权限"},
        {EPERM, "没有在这个位置写入文件的权限"},
        {EISDIR, "这个名字是一个文件夹"},
        {ENOSPC, "磁盘已满"},
#ifdef EDQUOT
        {EDQUOT, "磁盘已满"},
#endif
        {EFBIG, "文件超出了允许的大小"},
        {ENOENT, "文件夹不存在"},
        {EIO, "读写磁盘时出错"},
        {EBUSY, "原有的文件无法替换"},
        {EXDEV, "写入失败（错误代码"},
    };
    for (const Case& c : cases) {
        // The record number is 0, as a failed write concerns no single record; the last argument
        // selects the wording for saving.
        const QString text = boardFileMessage({BoardFileError::CannotWrite, 0, c.error}, path, true);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path)));  // as Windows writes paths there
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says)));
        EXPECT_FALSE(text.contains(QStringLiteral("可能"))) << "the reason is known, not guessed";
        EXPECT_TRUE(text.contains(QStringLiteral("原有的文件没有改动，页面仍在")));
    }
    // These refusals come before any system call is to blame. The same TooManyPages and
    // TooManyPixels also occur on loading, but the sentences for saving speak of the pages and not
    // of the file.
    EXPECT_TRUE(
        boardFileMessage({BoardFileError::TooManyPages}, path, true).contains(QStringLiteral("页面超过10000页")));
    EXPECT_TRUE(boardFileMessage({BoardFileError::ReadOnlyFile, 0, EACCES}, path, true)
                    .contains(QStringLiteral("文件是只读的")));
    EXPECT_TRUE(boardFileMessage({BoardFileError::NoPages}, path, true).contains(QStringLiteral("没有可保存的页面")));
    EXPECT_TRUE(boardFileMessage({BoardFileError::TooManyPixels}, path, true)
                    .contains(QStringLiteral("页面的像素总数超过8亿")));
}

TEST(BoardFile, AFileCutShortSaysItIsIncomplete) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.wbf"));
    // The noise comes first and holds 200 x 100 x 3 = 60000 bytes that hardly pack, so the cuts
    // below fall inside a stream of some length.
    ASSERT_TRUE(SaveBoardFile(
                    path,
                    {StoredPage::fromImage(noisePage({200, 100}, 3)), StoredPage::fromImage(inkedPage({320, 200}, 4))},
                    nullptr)
                    .ok());
    const QByteArray whole = readAll(path);
    const PageList before{StoredPage::fromImage(inkedPage({50, 50}, 1, 2))};
    // The cuts end right after the length, in the middle of the zlib header, right after it, early
    // in the data, halfway and near the end. At each of them the length itself is sound, so the
    // message must not blame it.
    for (const qsizetype cut :
         {qsizetype(4), qsizetype(5), qsizetype(6), qsizetype(40), whole.size() / 2, whole.size() * 9 / 10}) {
        const QString part = dir.filePath(QStringLiteral("part.wbf"));
        ASSERT_TRUE(writeAll(part, whole.left(cut)));
        for (const BoardLimits& way : bothWays()) {
            SCOPED_TRACE(testing::Message() << cut << " bytes, in one go up to " << way.wholeInflateBytes);
            PageList pages = before;
            const BoardFileResult r = LoadBoardFile(part, pages, nullptr, way);
            EXPECT_EQ(r.error, BoardFileError::Incomplete);
            ASSERT_EQ(pages.size(), 1u);
            const QString text = boardFileMessage(r, part, false);
            EXPECT_TRUE(text.contains(QStringLiteral("不完整"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("记录区长度无效"))) << text.toStdString();
        }
    }
}

// A board without pictures is a success, so unlike a failed load it does replace the old pages,
// leaving none.
TEST(BoardFile, AFileWithoutAPictureOpensAsAnEmptyBoard) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // With a length of 0 there is nothing to inflate, so the stream may be missing and whatever
    // follows is not looked at. With a positive length the same four bytes alone would be
    // Incomplete.
    const std::vector<Case> cases = {
        {"four zero bytes", le32(0)},
        {"four zero bytes and garbage", le32(0) + QByteArray("\x78\xDA\x01\x02garbage", 11)},
        {"only empty records", boardOf(record("Bitmap", 0) + record("Bitmap", -1) + record("XYZXYZ", 0))},
    };
    // Starts with pages in place, so an empty result can only mean that the load took them away.
    const PageList before{StoredPage::fromImage(inkedPage({50, 50}, 1, 2)), StoredPage()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wbf"));
        ASSERT_TRUE(writeAll(path, c.bytes));
        PageList pages = before;
        RecordedProgress progress;
        const BoardFileResult r = LoadBoardFile(path, pages, &progress);
        EXPECT_TRUE(r.ok()) << int(r.error);
        EXPECT_TRUE(pages.empty());
        EXPECT_EQ(progress.begins, progress.ends);
    }
}

TEST(BoardFile, AFailedSaveToAFolderSaysItIsAFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson.wbf"));
    // The target's name is taken by a folder that is not empty. If the save tried to clear the
    // way, the folder inside would be gone.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    const BoardFileResult r = SaveBoardFile(path, {StoredPage::fromImage(inkedPage({64, 48}, 2))}, nullptr);
    EXPECT_EQ(r.error, BoardFileError::CannotWrite);
    EXPECT_EQ(r.systemError, EISDIR);
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
    // The temporary file must be gone too, since this listing also shows hidden names.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("lesson.wbf")});
}

#ifndef _WIN32  // Linux only
// A read-only disk and a full one, made as tmpfs mounts in a private mount namespace: the test
// runs itself again inside one.
TEST(BoardFile, AReadOnlyDiskAndAFullDiskAreToldAsSuch) {
    // Comes before any folder is made, because the outer run returns from the test here and only
    // the inner one goes on to mount.
    INSIDE_PRIVATE_MOUNTS();
    QTemporaryDir dir;
    const QString readOnly = dir.filePath(QStringLiteral("ro")), full = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(readOnly) && QDir().mkpath(full));
    ASSERT_EQ(mount("tmpfs", readOnly.toLocal8Bit().constData(), "tmpfs", MS_RDONLY, "size=64k"), 0) << errno;
    ASSERT_EQ(mount("tmpfs", full.toLocal8Bit().constData(), "tmpfs", 0, "size=64k"), 0) << errno;
    // 200 x 200 x 3 bytes are 120000, nearly twice the 64 KiB of the mounts, so the write must run
    // out of space even after packing.
    const PageList pages{StoredPage::fromImage(noisePage({200, 200}, 7))};  // 120 kB that do not pack

    const QString onReadOnly = readOnly + QStringLiteral("/lesson.wbf");
    BoardFileResult r = SaveBoardFile(onReadOnly, pages, nullptr);
    EXPECT_EQ(r.error, BoardFileError::CannotWrite);
    EXPECT_EQ(r.systemError, EROFS);
    EXPECT_TRUE(boardFileMessage(r, onReadOnly, true).contains(QStringLiteral("磁盘是只读的")));

    const QString onFull = full + QStringLiteral("/lesson.wbf");
    const QByteArray old("an earlier board file");
    // The old file is small enough to fit on the mount beforehand; its survival shows that the
    // save did not make room by touching it.
    ASSERT_TRUE(writeAll(onFull, old));
    // Both kinds of temporary file are tried, because only a named one has to be deleted by hand
    // after a failed write.
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        setUnnamedTemporaryFiles(unnamed);
        r = SaveBoardFile(onFull, pages, nullptr);
        // The switch holds for the whole process and outlives the call, so it goes back to unnamed
        // files before the checks and for the tests that follow.
        setUnnamedTemporaryFiles(true);
        EXPECT_EQ(r.error, BoardFileError::CannotWrite);
        EXPECT_EQ(r.systemError, ENOSPC);
        EXPECT_TRUE(boardFileMessage(r, onFull, true).contains(QStringLiteral("磁盘已满")));
        EXPECT_EQ(readAll(onFull), old);
        EXPECT_EQ(entries(full), QStringList{QStringLiteral("lesson.wbf")}) << "no temporary file left";
    }
    // Unmounted before the temporary folder is deleted at the end of the test, as a folder with
    // something mounted on it cannot be removed.
    umount(readOnly.toLocal8Bit().constData());
    umount(full.toLocal8Bit().constData());
}
#endif  // Linux only

#ifndef _WIN32  // Linux only
// Where /proc does not give our descriptors, an unnamed temporary file cannot be linked in; the
// save then goes through a named one. The test runs itself again with a /proc of its own.
TEST(BoardFile, WhereTheUnnamedFileCannotBeLinkedInANamedOneIsTaken) {
    // The outer run ends here. Covering /proc below would disturb any other process that shared
    // the mount namespace.
    INSIDE_PRIVATE_MOUNTS();
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    // tmpfs can create unnamed files, so the save gets as far as linking one in and fails only
    // there, which is the step this test is after.
    ASSERT_EQ(mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=4m"), 0) << errno;
    const QString fresh = disk + QStringLiteral("/fresh.wbf"), existing = disk + QStringLiteral("/existing.wbf");
    ASSERT_TRUE(writeAll(existing, "an earlier board file"));
    // The page and both paths are prepared while the real /proc is still there, so that only the
    // two saves run without it.
    const QImage page = inkedPage({64, 48}, 7);
    // An empty tmpfs covers /proc, and the folders made in it let /proc/self/fd exist without
    // listing a single descriptor.
    ASSERT_EQ(mount("tmpfs", "/proc", "tmpfs", 0, "size=64k"), 0) << errno;
    ASSERT_EQ(mkdir("/proc/self", 0755), 0);
    ASSERT_EQ(mkdir("/proc/self/fd", 0755), 0);
    const BoardFileResult toFresh = SaveBoardFile(fresh, {StoredPage::fromImage(page)}, nullptr);
    const BoardFileResult toExisting = SaveBoardFile(existing, {StoredPage::fromImage(page)}, nullptr);
    // The real /proc comes back before the results are looked at. Detaching works even if
    // something still has a file open there.
    umount2("/proc", MNT_DETACH);
    EXPECT_TRUE(toFresh.ok()) << toFresh.systemError;
    EXPECT_TRUE(toExisting.ok()) << toExisting.systemError;
    // One target was new and one existed already, as linking in a new name and replacing an old
    // file are different operations. Neither may leave its temporary file.
    EXPECT_EQ(entries(disk), (QStringList{QStringLiteral("existing.wbf"), QStringLiteral("fresh.wbf")}));
    for (const QString& path : {fresh, existing}) {
        PageList back;
        ASSERT_TRUE(LoadBoardFile(path, back, nullptr).ok());
        EXPECT_EQ(imageOf(back.at(0)), page);
    }
    umount2(disk.toLocal8Bit().constData(), MNT_DETACH);
}
#endif  // Linux only

#ifndef _WIN32  // Linux only
// A file the user made read-only stays, though its folder could be written; the check is made
// as an ordinary user, since root may write anything.
TEST(BoardFile, AReadOnlyFileIsNotReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson.wbf")), other = dir.filePath(QStringLiteral("other.wbf"));
    const QByteArray old("an earlier board file");
    ASSERT_TRUE(writeAll(path, old));
    ASSERT_TRUE(writeAll(other, old));
    // Only the file loses its write permission. Its folder stays writable, so renaming a new file
    // over it would succeed; the save has to look at the file itself.
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0444), 0);
    const bool root = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root) {
        // For root, the folder and both files go to the unprivileged user, who could otherwise not
        // create a temporary file there. The refusal then rests on the file's mode alone.
        for (const QString& p : {dir.path(), path, other}) {
            ASSERT_EQ(chown(p.toLocal8Bit().constData(), kNobody, kNobody), 0);
        }
    }
    const PageList pages{StoredPage::fromImage(inkedPage({64, 48}, 3))};
    // Giving up root cannot be undone, so it happens in a child. Errors come back as numbers, and
    // a lone -1 says that the situation could not be set up.
    const std::vector<int> out = inChild([&]() -> std::vector<int> {
        // The order matters: groups and group ID go first, since after setuid the process no
        // longer has the right to change them.
        if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) return {-1};
        // A parent folder closed to this user would make both saves fail for a reason that has
        // nothing to do with the test.
        if (access(dir.path().toLocal8Bit().constData(), W_OK | X_OK) != 0) return {-1};
        const BoardFileResult readOnly = SaveBoardFile(path, pages, nullptr);
        const BoardFileResult writable = SaveBoardFile(other, pages, nullptr);
        return {int(readOnly.error), readOnly.systemError, int(writable.error)};
    });
    ASSERT_FALSE(out.empty()) << "the child died";
    if (out[0] == -1) GTEST_SKIP() << "cannot save as an ordinary user here";
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(BoardFileError(out[0]), BoardFileError::ReadOnlyFile);
    EXPECT_EQ(out[1], EACCES);
    // The second file differs only in its mode, so its success shows that the first was refused
    // for being read-only.
    EXPECT_EQ(BoardFileError(out[2]), BoardFileError::None) << "a file that may be written is replaced";
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("lesson.wbf"), QStringLiteral("other.wbf")}));
    PageList back;
    EXPECT_TRUE(LoadBoardFile(other, back, nullptr).ok());
    const QString text = boardFileMessage({BoardFileError::ReadOnlyFile, 0, EACCES}, path, true);
    EXPECT_EQ(
        text,
        QStringLiteral("无法保存白板文件“%1”：这个文件是只读的，不能替换。\n原有的文件没有改动，页面仍在。").arg(path));
}
#endif  // Linux only

TEST(BoardFile, ABoardWhosePagesAreAllEmptyIsSavedAndOpensEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blank.wbf"));
    // A page made from a null image has to count as empty just like a default one. The boards give
    // record areas of 10 and 30 bytes.
    const std::vector<PageList> boards = {{StoredPage()},
                                          {StoredPage(), StoredPage::fromImage(QImage()), StoredPage()}};
    for (const PageList& pages : boards) {
        SCOPED_TRACE(pages.size());
        ASSERT_TRUE(SaveBoardFile(path, pages, nullptr).ok());
        // A bare record header for each page, as the reader expects.
        QByteArray area;
        for (std::size_t i = 0; i < pages.size(); ++i) area += record("Bitmap", 0);
        EXPECT_EQ(readAll(path).left(4), le32(area.size()));
        // Pieces of 7 bytes split the record headers of ten, so the bytes are checked apart from
        // our own reader.
        EXPECT_EQ(inflateInPieces(readAll(path).mid(4), 7), area);
        // Starts with one page, so an empty list afterwards shows that the load took effect.
        PageList read{StoredPage::fromImage(inkedPage({20, 20}, 1))};
        ASSERT_TRUE(LoadBoardFile(path, read, nullptr).ok());
        EXPECT_TRUE(read.empty());
    }
    QTemporaryDir other;
    const QString none = other.filePath(QStringLiteral("none.wbf"));
    const BoardFileResult r = SaveBoardFile(none, {}, nullptr);
    EXPECT_EQ(r.error, BoardFileError::NoPages) << "no page at all is no board";
    // The refusal comes before any file is created; not even an empty one may remain.
    EXPECT_TRUE(entries(other.path()).isEmpty());
}

#ifndef _WIN32  // Linux only
// A leftover may be deleted only if its name, its kind, its owner and its content all fit an
// unfinished save of this target. Each group of files below fails at least one of these
// conditions, except the first, which meets them all.
TEST(BoardFile, ASaveRemovesWhatInterruptedSavesOfTheSameTargetLeftAndNothingElse) {
    QTemporaryDir dir, elsewhere;
    const QString folder = dir.path(), path = dir.filePath(QStringLiteral("board.wbf"));
    // What an interrupted save leaves: nothing yet, or the start of a board file.
    QByteArray board;
    {
        QTemporaryDir scratch;
        const QString whole = scratch.filePath(QStringLiteral("whole.wbf"));
        // The noise makes the packed file about 32 kB long, so prefixes of 3 to 2000 bytes, half
        // of it and all but one byte are each real beginnings.
        ASSERT_TRUE(SaveBoardFile(whole, {StoredPage::fromImage(noisePage({120, 90}, 4))}, nullptr).ok());
        board = readAll(whole);
    }
    ASSERT_TRUE(writeAll(path, "an earlier board file"));
    struct Leftover {
        QString name;
        QByteArray bytes;
    };
    // The name is a dot, the target's name, ".kivo-", six ASCII letters and ".tmp". The contents
    // stop inside the length, inside the zlib header, right behind it, further on, or have not
    // begun.
    std::vector<Leftover> leftovers = {
        {QStringLiteral(".board.wbf.kivo-ABCDEF.tmp"), {}},
        {QStringLiteral(".board.wbf.kivo-zyxwvu.tmp"), board.left(3)},
        {QStringLiteral(".board.wbf.kivo-Poiuyt.tmp"), board.left(5)},
        {QStringLiteral(".board.wbf.kivo-abcdef.tmp"), board.left(6)},
        {QStringLiteral(".board.wbf.kivo-QwErTy.tmp"), board.left(2000)},
        {QStringLiteral(".board.wbf.kivo-MnBvCx.tmp"), board.left(board.size() / 2)},
        {QStringLiteral(".board.wbf.kivo-LkJhGf.tmp"), board.left(board.size() - 1)},
    };
    for (const Leftover& l : leftovers) {
        EXPECT_TRUE(isLeftoverOfSave(l.name.toUtf8(), "board.wbf")) << l.name.toStdString();
        ASSERT_TRUE(writeAll(dir.filePath(l.name), l.bytes));
    }
    // Each name breaks the pattern in one spot. The one with "Ä" also has six bytes where the
    // letters go, as "Ä" takes two in UTF-8, but those two are no ASCII letters.
    QStringList nearMisses = {
        ".board.wbf.kivo-ABCDE.tmp",  ".board.wbf.kivo-ABCDEFG.tmp", ".board.wbf.kivo-ABC1EF.tmp",
        ".board.wbf.kivo-ABC_EF.tmp", ".board.wbf.kivo-ABCDEF.tm",   ".board.wbf.kivo-ABCDEF.tmpx",
        ".board.wbf.kivo-ABCDEF",     "board.wbf.kivo-ABCDEF.tmp",   "..board.wbf.kivo-ABCDEF.tmp",
        ".Board.wbf.kivo-ABCDEF.tmp", ".board.wbf.KIVO-ABCDEF.tmp",  ".board.wbf-kivo-ABCDEF.tmp",
        ".board.wb.kivo-ABCDEF.tmp",  ".lesson.wbf.kivo-ABCDEF.tmp", ".board.wbf.kivo-ÄBCDE.tmp",
        ".board.wbf.kivo-ABC DE.tmp", ".board.wbf.kivo-.tmp",        ".board.wbf.kivo-ABCDEF.tmp~",
    };
    for (const QString& name : nearMisses) ASSERT_TRUE(writeAll(dir.filePath(name), name.toUtf8()));
    // The user's own files beside the target, whatever they hold: a copy being made (the start
    // of a board file), an empty one, a whole copy, names as temporary files had them before,
    // and ours with content that is not the start of a save.
    QByteArray tooLong = board.left(6) + QByteArray(board.size() * 2 + 4096, 'x');
    // The file claims 100 bytes of records yet is thousands of bytes long, far more than so small
    // an area can take when packed, so no save of ours can have been writing it.
    tooLong.replace(0, 4, le32(100));
    QByteArray nonPositive = board.left(1000);
    // Even a board with one empty page has ten bytes of records, so a save never writes a length
    // of 0.
    nonPositive.replace(0, 4, le32(0));
    QByteArray otherStream = board.left(1000);
    otherStream[5] = char(0x9C);  // zlib at the default level, not ours
    // The first six have names outside the pattern, though some hold real beginnings of a board.
    // The other five have fitting names and must be kept for their content; among them is a
    // complete board, which is one byte longer than the last leftover above.
    const std::vector<Leftover> usersOwn = {
        {QStringLiteral("board.wbf.backup"), board.left(board.size() / 2)},
        {QStringLiteral("board.wbf.drafts"), {}},
        {QStringLiteral("board.wbf.before"), "notes from before"},
        {QStringLiteral("board.wbf.BACKUP"), board},
        {QStringLiteral("board.wbf.AbCdEf"), board.left(2000)},
        {QStringLiteral("board.wbf.ZyXwVu"), {}},
        {QStringLiteral(".board.wbf.kivo-WHOLEb.tmp"), board},
        {QStringLiteral(".board.wbf.kivo-toolng.tmp"), tooLong},
        {QStringLiteral(".board.wbf.kivo-zeroln.tmp"), nonPositive},
        {QStringLiteral(".board.wbf.kivo-levels.tmp"), otherStream},
        {QStringLiteral(".board.wbf.kivo-others.tmp"), "the user's notes"},
    };
    for (const Leftover& l : usersOwn) {
        ASSERT_TRUE(writeAll(dir.filePath(l.name), l.bytes));
        nearMisses << l.name;
    }
    // Matching names that are not files of ours: a folder, links (one to a file elsewhere, one
    // dangling), a file in a folder below, and, for root, a file of another user.
    QStringList kept = nearMisses;
    kept << QStringLiteral("board.wbf") << QStringLiteral(".board.wbf.kivo-FOLDER.tmp")
         << QStringLiteral(".board.wbf.kivo-ZXCVBN.tmp") << QStringLiteral(".board.wbf.kivo-LKJHGF.tmp")
         << QStringLiteral("sub");
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral(".board.wbf.kivo-FOLDER.tmp"))));
    const QString outside = elsewhere.filePath(QStringLiteral("precious.wbf"));
    ASSERT_TRUE(writeAll(outside, "precious"));
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QStringLiteral(".board.wbf.kivo-ZXCVBN.tmp"))));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("gone")),
                            dir.filePath(QStringLiteral(".board.wbf.kivo-LKJHGF.tmp"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("sub/.board.wbf.kivo-ABCDEF.tmp")), board.left(10)));
    // Only root can give a file to another user, so the check on the owner runs only then. The
    // content is a real beginning, which leaves the owner as the sole reason to keep it.
    if (geteuid() == 0) {
        const QString foreign = dir.filePath(QStringLiteral(".board.wbf.kivo-NOTOUR.tmp"));
        ASSERT_TRUE(writeAll(foreign, board.left(10)));
        ASSERT_EQ(chown(foreign.toLocal8Bit().constData(), 4242, 4242), 0);
        kept << QStringLiteral(".board.wbf.kivo-NOTOUR.tmp");
    }

    const QImage page = inkedPage({64, 48}, 5);
    {
        // A save that fails removes nothing.
        struct rlimit was {};
        getrlimit(RLIMIT_FSIZE, &was);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = was;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        // 100 x 100 pixels of noise are about 30000 bytes, well over the limit of 4096, so the
        // write breaks off. Cleaning up before the new board is in place would show in the
        // leftovers compared below.
        const BoardFileResult r = SaveBoardFile(path, {StoredPage::fromImage(noisePage({100, 100}, 2))}, nullptr);
        setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_EQ(r.systemError, EFBIG);
        for (const Leftover& l : leftovers) EXPECT_EQ(readAll(dir.filePath(l.name)), l.bytes) << l.name.toStdString();
    }
    ASSERT_TRUE(SaveBoardFile(path, {StoredPage::fromImage(page)}, nullptr).ok());
    kept.sort();
    // Compares the entire folder at once: a leftover that stayed and a file wrongly deleted both
    // show up. The list is sorted first to match the order of the listing.
    EXPECT_EQ(entries(folder), kept);
    for (const QString& name : nearMisses) {
        const auto own =
            std::find_if(usersOwn.begin(), usersOwn.end(), [&](const Leftover& l) { return l.name == name; });
        // The near misses were written with their own name as content, the user's files with the
        // bytes listed for them. Looking the name up tells which to expect.
        EXPECT_EQ(readAll(dir.filePath(name)), own == usersOwn.end() ? name.toUtf8() : own->bytes)
            << name.toStdString();
    }
    EXPECT_EQ(readAll(outside), "precious");
    // The link must still be a link, and the file it points to keep its content: deletion may
    // neither follow it nor take it for a file of ours.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral(".board.wbf.kivo-ZXCVBN.tmp"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("sub/.board.wbf.kivo-ABCDEF.tmp"))));
    PageList back;
    ASSERT_TRUE(LoadBoardFile(path, back, nullptr).ok());
    EXPECT_EQ(imageOf(back.at(0)), page);
}
#endif  // Linux only

#ifndef _WIN32  // Linux only
// A save killed while it writes, on a file system without unnamed temporary files, leaves
// its temporary file; the next save of the same target removes it.
TEST(BoardFileDeathTest, AKilledSaveLeavesATemporaryFileThatTheNextSaveRemoves) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.wbf"));
    const QByteArray old("an earlier board file");
    ASSERT_TRUE(writeAll(path, old));
    const PageList pages{StoredPage::fromImage(noisePage({100, 100}, 9))};
    // The save runs in a child that GoogleTest starts, so the lowered limit and the switch to
    // named files end with it. SIGXFSZ has its default effect there and kills the process in the
    // middle of a write. If the save survived, _Exit(0) would fail the expectation.
    EXPECT_EXIT(
        {
            setUnnamedTemporaryFiles(false);
            struct rlimit small {};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
            std::signal(SIGXFSZ, SIG_DFL);
            SaveBoardFile(path, pages, nullptr);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    const QStringList after = entries(dir.path());
    ASSERT_EQ(after.size(), 2) << after.join(' ').toStdString();
    EXPECT_EQ(after[1], QStringLiteral("board.wbf"));  // the hidden leftover sorts first
    EXPECT_TRUE(isLeftoverOfSave(after[0].toUtf8(), "board.wbf")) << after[0].toStdString();
    // The leftover has content, so the process died while writing and not before it began.
    EXPECT_GT(QFileInfo(dir.filePath(after[0])).size(), 0);
    EXPECT_EQ(readAll(path), old) << "the board file stays whole";

    // The save that cleans up also uses a named file, so it has to tell its own temporary file
    // from the old one.
    setUnnamedTemporaryFiles(false);
    const BoardFileResult r = SaveBoardFile(path, pages, nullptr);
    setUnnamedTemporaryFiles(true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("board.wbf")});
    PageList back;
    ASSERT_TRUE(LoadBoardFile(path, back, nullptr).ok());
    EXPECT_EQ(back.size(), 1u);
}
#endif  // Linux only

// A saved record area is deflated in pieces on several threads and joined into one zlib
// stream: the same bytes however many threads there are, read back by any inflater in any
// steps, and about as small as one pass of zlib at level 9.
TEST(BoardFile, ASaveDeflatedInPiecesIsOneZlibStream) {
    const PageList pages{StoredPage::fromImage(noisePage({300, 200}, 7)),
                         StoredPage::fromImage(inkedPage({960, 540}, 8)), StoredPage(),
                         StoredPage::fromImage(inkedPage({960, 540}, 9))};
    RecordArea area;
    ASSERT_TRUE(buildRecordArea(pages, area).ok());
    // Makes sure that the area spans many pieces, since a short one would give several threads
    // nothing to share and the joining would go untested.
    ASSERT_GT(area.length, 10 * kDeflatePiece);
    const QByteArray plain(reinterpret_cast<const char*>(area.bytes.get()), qsizetype(area.length));
    QByteArray first;
    for (const unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE(threads);
        CompressedBoard out;
        RecordedProgress progress;
        ASSERT_TRUE(compressRecordArea(area, out, &progress, threads).ok());
        const QByteArray file(reinterpret_cast<const char*>(out.bytes.get()), qsizetype(out.length));
        // The first run, on one thread, sets the bytes the others must match. A difference would
        // mean that the result depends on how the work was shared out.
        if (first.isEmpty()) first = file;
        EXPECT_EQ(file, first);
        EXPECT_EQ(file.left(4), le32(area.length));
        EXPECT_EQ(progress.steps.size(), size_t((file.size() - 4 - 1) / kZlibBlock));
        EXPECT_TRUE(std::is_sorted(progress.steps.begin(), progress.steps.end()));
    }
    const QByteArray stream = first.mid(4);
    EXPECT_EQ(quint8(stream[0]), 0x78);
    EXPECT_EQ(quint8(stream[1]), 0xDA);
    // The same stream in large and small steps has to give the same area. inflateInPieces returns
    // data only after zlib has accepted the check value, so the one joined from the pieces is
    // tested as well.
    EXPECT_EQ(inflateInPieces(stream, 64 << 10), plain);
    EXPECT_EQ(inflateInPieces(stream, 1000), plain);
    const qsizetype single = zlib9(plain).size();
    // Cutting the data into pieces may cost at most 2 percent: if one pass gives 1,000,000 bytes,
    // 1,020,000 are still accepted.
    EXPECT_LE(double(stream.size()), 1.02 * double(single)) << "one pass of zlib: " << single;

    PageList back;
    for (const BoardLimits& way : bothWays()) {
        ASSERT_TRUE(readBytes(first, back, way).ok());
        ASSERT_EQ(back.size(), 3u);
        // The empty page is third in the saved list, so the first two keep their index after
        // loading.
        EXPECT_EQ(imageOf(back[1]), imageOf(pages[1]));
    }
#ifndef _WIN32  // Linux only
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pieces.wbf"));
    ASSERT_TRUE(writeAll(path, first));
    EXPECT_EQ(extractWithPython(path, dir.path()), 3) << "Python's zlib reads it whole";
#endif
}

// A picture is told wrong only once all of it has come, as before: a stream that breaks off
// inside it is told as such, whichever way it is read.
TEST(BoardFile, APictureIsJudgedOnlyOnceAllOfItHasCome) {
    // These 3 MiB do not begin with "BM", so the first two bytes already betray them. They pack to
    // roughly 3 kB, which puts the cut at 1000 bytes below well inside this picture.
    const QByteArray junk(3 << 20, 'J');
    const QByteArray bmp = encodeBmp24(inkedPage({40, 30}, 8, 3));
    const QByteArray whole = boardOf(record("Bitmap", junk.size(), junk) + record("Bitmap", bmp.size(), bmp));
    for (const BoardLimits& way : bothWays()) {
        SCOPED_TRACE(way.wholeInflateBytes ? "in one go" : "as a stream");
        PageList pages;
        BoardFileResult r = readBytes(whole, pages, way);
        // The first record is bad and a sound one follows, so the number must be 1 and the second
        // picture cannot save the load.
        EXPECT_EQ(r.error, BoardFileError::BadPicture);
        EXPECT_EQ(r.record, 1);
        r = readBytes(whole.left(1000), pages, way);  // inside the first picture
        EXPECT_EQ(r.error, BoardFileError::Incomplete);
    }
}

TEST(BoardFileBounds, MorePagesThanTheLimitAreRefusedBeforeTheRestIsRead) {
    // One pixel takes three bytes, padded to four, so the picture has 58 bytes and its record 68.
    const QByteArray tiny = encodeBmp24(inkedPage({1, 1}, 1, 0));
    const PageList before{StoredPage::fromImage(inkedPage({50, 50}, 1, 2))};
    PageList pages = before;
    BoardFileResult r = readBytes(boardOf(sameRecords(tiny, kMaxBoardPages + 1)), pages);
    EXPECT_EQ(r.error, BoardFileError::TooManyPages);
    EXPECT_EQ(r.record, kMaxBoardPages + 1);
    EXPECT_EQ(pages.size(), 1u);
    // Exactly the limit still loads, so together with the refusal above the boundary is fixed from
    // both sides.
    EXPECT_TRUE(readBytes(boardOf(sameRecords(tiny, kMaxBoardPages)), pages).ok());
    EXPECT_EQ(pages.size(), size_t(kMaxBoardPages));

    // Five pages, then a stream that breaks off: the limit is met before the break is reached.
    QByteArray stream(4096, '\0');
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    QByteArray firstFive = sameRecords(tiny, 5);
    z.next_in = reinterpret_cast<Bytef*>(firstFive.data());
    z.avail_in = uInt(firstFive.size());
    z.next_out = reinterpret_cast<Bytef*>(stream.data());
    z.avail_out = uInt(stream.size());
    // A sync flush puts out all five records without ending the stream, so a reader finds complete
    // pictures and then simply no more input.
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    stream.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    BoardLimits three;
    three.maxPages = 3;
    pages = before;
    // The length claims 58 x 40 + 400 = 2720 bytes, room for 40 records of 68, while five are
    // there. With a limit of three the fourth record must stop the load; a reader that first
    // inflated everything would report Incomplete. The joined temporary array lives until the call
    // has returned.
    r = readBoardFile(reinterpret_cast<const std::uint8_t*>((le32(tiny.size() * 40 + 400) + stream).constData()),
                      4 + stream.size(), pages, nullptr, three);
    EXPECT_EQ(r.error, BoardFileError::TooManyPages);
    EXPECT_EQ(r.record, 4);
    EXPECT_EQ(pages.size(), 1u);
    // The wording names the standing limit of 10000 pages even though this run was refused at
    // three.
    EXPECT_TRUE(boardFileMessage(r, QStringLiteral("x.wbf"), false).contains(QStringLiteral("10000页")));
}

TEST(BoardFileBounds, PixelsOfAllPagesTogetherAreBounded) {
    // Pictures of 8192 x 8192 in 60 bytes each: eleven are 738 million pixels, twelve 805.
    const QByteArray huge = emptyRle8(8192, 8192);
    PageList pages;
    ASSERT_TRUE(readBytes(boardOf(sameRecords(huge, 11)), pages).ok());
    ASSERT_EQ(pages.size(), 11u);
    EXPECT_EQ(pages[0].size(), QSize(8192, 8192));
    const BoardFileResult r = readBytes(boardOf(sameRecords(huge, 12)), pages);
    EXPECT_EQ(r.error, BoardFileError::TooManyPixels);
    EXPECT_EQ(r.record, 12);
    // The eleven pages of the load before are still there, as the refused one handed nothing over.
    EXPECT_EQ(pages.size(), 11u);
    EXPECT_TRUE(boardFileMessage(r, QStringLiteral("x.wbf"), false).contains(QStringLiteral("8亿像素")));
}

TEST(BoardFileBounds, SavingRefusesWhatReadingWouldRefuse) {
    const PageList pages{StoredPage::fromImage(inkedPage({40, 30}, 1)), StoredPage(),
                         StoredPage::fromImage(inkedPage({40, 30}, 2)), StoredPage::fromImage(inkedPage({20, 10}, 3))};
    RecordArea area;
    BoardLimits limits;
    limits.maxPages = 3;
    // Four pages, one of them empty, against a limit of three. If saving counted pictures alone,
    // it would write a file that the reader then turned down.
    EXPECT_EQ(buildRecordArea(pages, area, limits).error, BoardFileError::TooManyPages)
        << "an empty page is a record, and the reader counts records";
    limits.maxPages = 4;
    EXPECT_TRUE(buildRecordArea(pages, area, limits).ok());
    limits.maxPages = 2;
    EXPECT_EQ(buildRecordArea(pages, area, limits).error, BoardFileError::TooManyPages);
    limits = {};
    // 2400 + 200 = 2600 pixels is exactly what the pages hold, as the empty one adds none. It
    // passes at 2600 and fails at 2599.
    limits.maxPixels = 40 * 30 * 2 + 20 * 10;
    EXPECT_TRUE(buildRecordArea(pages, area, limits).ok());
    limits.maxPixels -= 1;
    EXPECT_EQ(buildRecordArea(pages, area, limits).error, BoardFileError::TooManyPixels);
}

TEST(BoardFileProgress, StepsComeAfterABoundedAmountOfWork) {
    // A white page packs a thousandfold: one block of compressed bytes holds 3 MB.
    QImage white(1000, 1000, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QByteArray bmp = encodeBmp24(white);
    const QByteArray file = boardOf(record("Bitmap", bmp.size(), bmp));
    // With less than one block of compressed bytes, steps tied to that input alone would amount to
    // a single one, and the bar would stand still through 3 MB of work.
    ASSERT_LT(file.size(), kZlibBlock);
    BoardLimits limits = streamed();
    limits.stepBytes = 64 << 10;
    PageList pages;
    RecordedProgress progress;
    ASSERT_TRUE(
        readBoardFile(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size(), pages, &progress, limits)
            .ok());
    // Inflating and packing 3 MB each: a step at least every 128 KiB of that work.
    const qint64 work = 2 * qint64(bmp.size());
    // The picture has 3,000,054 bytes, counted twice for inflating and packing. Divided by 131072
    // that asks for at least 45 steps, half as many as one per 64 KiB would give.
    EXPECT_GE(qint64(progress.steps.size()), work / (2 * limits.stepBytes));
    for (size_t i = 1; i < progress.steps.size(); ++i) {
        EXPECT_GE(progress.steps[i], progress.steps[i - 1]);
        // Step values are KiB of the inflated area, so 64 is the distance set by stepBytes. A
        // difference of 0 is allowed, since packing a page moves on without inflating more.
        EXPECT_LE(progress.steps[i] - progress.steps[i - 1], 64) << "KiB inflated between two steps";
    }
    EXPECT_EQ(imageOf(pages.at(0)), white);

    // Many small pages: a step every few pages.
    limits = {};
    limits.stepPages = 4;
    const QByteArray many = boardOf(sameRecords(encodeBmp24(inkedPage({8, 8}, 1, 1)), 50));
    RecordedProgress paced;
    ASSERT_TRUE(
        readBoardFile(reinterpret_cast<const std::uint8_t*>(many.constData()), many.size(), pages, &paced, limits)
            .ok());
    EXPECT_EQ(pages.size(), 50u);
    // The packed file is far smaller than a block, so its size does not bring these steps about.
    // One at the start and one after each four of the 50 pages make 13.
    EXPECT_GE(paced.steps.size(), 1u + 50 / 4);
}

namespace {
// `in` deflated by `z` up to a full flush: each piece stands alone, so copies of one make a longer stream.
QByteArray standAlonePiece(z_stream& z, QByteArray in) {
    QByteArray out(qsizetype(compressBound(uLong(in.size()))), '\0');
    // The stream state carries on from call to call while input and output are set anew. The first
    // call on a fresh state also puts out the zlib header, so later pieces can be repeated behind
    // it but not placed at the start.
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - qsizetype(z.avail_out));
    return out;
}

}  // namespace

#ifndef _WIN32  // Linux only
// Bytes this process has read from files so far, or -1.
long long bytesRead() {
    // rchar counts the bytes handed over by read calls, also those served from the cache, so it
    // shows how much was asked for even when no disk was touched.
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Files of more than a gigabyte that go wrong early are refused where they go wrong, before
// the rest is read and in little memory: a film whose first bytes read as a length of 512 MiB
// (no zlib header), and board files whose stream breaks at its 7th byte or after a sound start.
TEST(BoardFileBounds, AHugeFileIsRefusedWhereItGoesWrongBeforeTheRestIsRead) {
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray soundStart = "\x78\xDA" + standAlonePiece(z, record("Bitmap", 0x7FFF0000 - 20) + zeros);
    for (int i = 0; i < 63; ++i) soundStart += standAlonePiece(z, zeros);
    deflateEnd(&z);
    struct Case {
        const char* what;
        QByteArray head;  // then zeros up to the size, a hole on disk
        qint64 size;
        BoardFileError error;
    };
    // The film's first four bytes are 00 00 00 20, which read low byte first give 0x20000000, or
    // 512 MiB. Its literal is split in two because the "f" after \x20 would otherwise count as
    // another hex digit.
    const std::vector<Case> cases = {
        {"a film",
         QByteArray("\0\0\0\x20"
                    "ftypisom",
                    12),
         qint64(1200) << 20, BoardFileError::BadStream},
        {"a stream that breaks at byte 7", le32(0x7FFF0000) + "\x78\xDA\xFF", qint64(2200) << 20,
         BoardFileError::BadStream},
        {"a stream that breaks after a sound start", le32(0x7FFF0000) + soundStart, qint64(2200) << 20,
         BoardFileError::BadStream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.wbf"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.head), c.head.size());
            // The rest of the file becomes a hole that reads as zeros, so a test file of over a
            // gigabyte costs next to no disk space or time.
            ASSERT_TRUE(f.resize(c.size));  // sparse: nothing on disk
        }
        // A child of its own keeps the measurement apart from the other cases, and the reset makes
        // its peak start from the memory it already holds.
        const std::vector<int> out = inChild([&]() -> std::vector<int> {
            const long before = resetPeak();
            const long long readBefore = bytesRead();
            if (before < 0 || readBefore < 0) return {-1};
            PageList pages;
            RecordedProgress progress;
            const BoardFileResult r = LoadBoardFile(path, pages, &progress);
            // The figures are whole MiB: KiB divided by 1024 and bytes shifted right by 20. The
            // small reads made for the measurement itself vanish in the rounding.
            return {int(r.error), int((statusKiB("VmHWM") - before) / 1024), int((bytesRead() - readBefore) >> 20),
                    int(pages.size())};
        });
        ASSERT_FALSE(out.empty()) << "the child died";
        if (out[0] == -1) GTEST_SKIP() << "the peak memory or the bytes read cannot be told here";
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(BoardFileError(out[0]), c.error);
        EXPECT_LT(out[1], 64) << "MiB more at the peak";
        EXPECT_LT(out[2], 4) << "MiB read";
        EXPECT_EQ(out[3], 0);
    }
}
#endif  // Linux only

// A length of almost 2 GiB, then zeros packed a thousandfold: two megabytes of file that inflate
// to bare records all the way. Bare records count as pages, so it is refused early.
TEST(BoardFileBounds, EmptyRecordsCountTowardThePageLimit) {
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    QByteArray zeros(1 << 20, '\0');
    // Both come from one state, and the first carries the zlib header. The second begins after a
    // full flush, which forgets earlier data, so copies of it can follow one another.
    const QByteArray first = standAlonePiece(z, zeros), again = standAlonePiece(z, zeros);
    deflateEnd(&z);
    // Ten zero bytes are a tag of NULs and a length of 0, so the inflated zeros read as one bare
    // record after another.
    QByteArray file = le32(0x7FFFFFF0) + first;
    while (file.size() < (2200 << 10)) file += again;

    const PageList before{StoredPage::fromImage(inkedPage({50, 50}, 1, 2))};
    PageList pages = before;
    BoardLimits limits;
    limits.stepBytes = 64 << 10;  // fine steps, to see how far it got
    RecordedProgress progress;
    const BoardFileResult r =
        readBoardFile(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size(), pages, &progress, limits);
    EXPECT_EQ(r.error, BoardFileError::TooManyPages);
    EXPECT_EQ(r.record, kMaxBoardPages + 1);
    ASSERT_FALSE(progress.steps.empty());
    // With the 10000 pages named in the messages, the refusal is due at record 10001, after 100010
    // bytes or about 98 KiB. 256 leaves room for the coarseness of the steps.
    EXPECT_LE(progress.steps.back(), 256) << "KiB inflated when refused";
    EXPECT_EQ(pages.size(), 1u);

    // Empty records and pictures together: as many records as pages are allowed.
    const QByteArray tiny = encodeBmp24(inkedPage({1, 1}, 1, 0));
    // One bare record fewer than the limit, so that a single picture behind them fills it exactly.
    // The load passes and gives one page, as bare records are counted but dropped.
    const QByteArray bare = sameRecords(QByteArray(), kMaxBoardPages - 1);
    EXPECT_TRUE(readBytes(boardOf(bare + record("Bitmap", tiny.size(), tiny)), pages).ok());
    EXPECT_EQ(pages.size(), 1u);
    // One more empty record in front makes the picture number kMaxBoardPages + 1. It is refused
    // although the board would have had just one page.
    const BoardFileResult more =
        readBytes(boardOf(record("Bitmap", 0) + bare + record("Bitmap", tiny.size(), tiny)), pages);
    EXPECT_EQ(more.error, BoardFileError::TooManyPages);
    EXPECT_EQ(more.record, kMaxBoardPages + 1);
}

#ifndef _WIN32  // Linux only
// A record of hundreds of megabytes, more than is ever inflated in one go, then zeros packed a
// thousandfold: the record is refused once all of it has come, and no more than a piece of it
// is ever held.
TEST(BoardFileBounds, APictureOfHundredsOfMegabytesOfZerosIsRefusedInLittleMemory) {
    // 64 MiB above the size up to which areas are inflated in one go, so the default limits must
    // lead to the streaming path.
    constexpr qint64 length = kWholeInflateBytes + (64 << 20);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    // Header and zeros together fill exactly 1 MiB, so the loop below only has to count further
    // pieces of 1 MiB up to the claimed length.
    const QByteArray first = standAlonePiece(z, record("Bitmap", length - 10) + QByteArray((1 << 20) - 10, '\0'));
    const QByteArray again = standAlonePiece(z, QByteArray(1 << 20, '\0'));
    deflateEnd(&z);
    QByteArray file = le32(length) + first;
    for (qint64 i = 1; i < length >> 20; ++i) file += again;
    file += again;  // the stream goes on past the record area

    // The packed file exists before the child resets its peak, so it does not count as growth.
    // What is measured is the memory that reading takes.
    const std::vector<int> out = inChild([&]() -> std::vector<int> {
        const long before = resetPeak();
        if (before < 0) return {-1};
        PageList pages;
        const BoardFileResult r = readBytes(file, pages);
        return {int(r.error), r.record, int((statusKiB("VmHWM") - before) / 1024)};
    });
    ASSERT_FALSE(out.empty()) << "the child died";
    if (out[0] == -1) GTEST_SKIP() << "the peak memory cannot be reset here";
    ASSERT_EQ(out.size(), 3u);
    // Zeros do not begin with "BM", so the picture is bad. Keeping the record until it was
    // complete would show as hundreds of MiB in the last figure.
    EXPECT_EQ(BoardFileError(out[0]), BoardFileError::BadPicture);
    EXPECT_EQ(out[1], 1);
    EXPECT_LT(out[2], 64) << "MiB more at the peak";
}
#endif  // Linux only
