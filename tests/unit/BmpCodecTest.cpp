/*
 * Checks the BMP writer and reader, first against bytes worked out by hand and then against
 * ImageMagick. Small helpers turn numbers and colours into bytes, a struct joins them into a whole
 * BMP in memory, and thin wrappers hand that to the decoder or the header inspection. Good
 * variants are compared pixel by pixel, and broken ones must give a given error and a null image.
 * The cross-checks run on Linux only and need ImageMagick's convert; they go through files in a
 * temporary folder, in both directions.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <vector>

#include "imaging/BmpCodec.h"
#include "support/Pictures.h"

// Each case names only the header fields it sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace kivo;
using kivo::test::magickPixels;
using kivo::test::rgbTriples;

namespace {

// Low byte first, as BMP stores its numbers: 24 becomes 18 00 in hex.
QByteArray le16(int v) {
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}
// Takes 64 bits so that negative heights and masks with the top bit set both pass through
// unchanged: -2 becomes FE FF FF FF, and 0xFF000000 becomes 00 00 00 FF.
QByteArray le32(qint64 v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int v : b) out.append(char(v));
    return out;
}

// Our own writer of BMP headers, to make each variant a Windows program may write.
struct Bmp {
    // Use 12 or a value from 40 up: 12 picks the short header, and any other size starts with the
    // 40-byte fields.
    int infoSize = 40;
    // A negative height means the rows are stored top row first. Both are wider than the header's
    // fields so that cases can pass extreme values such as INT_MIN.
    qint64 width = 1, height = 1;
    int bits = 24;
    quint32 compression = 0;
    // With 0 the header does not say how many palette entries there are. Some cases do this with a
    // short palette, such as three entries at 8 bits.
    quint32 clrUsed = 0;
    QByteArray tables;  // masks and palette, as they follow the header
    QByteArray pixels;
    qint64 offset = -1;  // the pixel offset written, -1: where the pixels are

    QByteArray file() const {
        QByteArray info;
        if (infoSize == 12) {
            // The short header has 16-bit sizes and no room for compression or clrUsed, so those
            // two members have no effect here: 4 + 2 + 2 + 2 + 2 = 12 bytes.
            info = le32(12) + le16(int(width)) + le16(int(height)) + le16(1) + le16(bits);
        } else {
            info = le32(infoSize) + le32(width) + le32(height) + le16(1) + le16(bits) + le32(compression) +
                   le32(pixels.size()) + le32(0) + le32(0) + le32(clrUsed) + le32(0);
            // Longer headers get zeros after the first 40 bytes. For size 124 that is 84 zeros,
            // and the V5 case writes its masks over the first 12 of them.
            info.append(QByteArray(infoSize - 40, '\0'));
        }
        // 14 is the length of the file header. A 1-bit file with two palette entries has its
        // pixels at 14 + 40 + 8 = 62.
        const qint64 at = 14 + info.size() + tables.size();
        // The file size is computed from the true position even when offset is set, so such a case
        // has only its pixel offset wrong.
        const QByteArray head = QByteArray("BM") + le32(at + pixels.size()) + le32(0) + le32(offset < 0 ? at : offset);
        return head + info + tables + pixels;
    }
};

// Entries are stored blue, green, red, then a zero byte; with triples that last byte is left out,
// as OS/2 1.x palettes have it. R becomes 00 00 FF 00.
QByteArray palette(std::initializer_list<QRgb> colours, bool triples = false) {
    QByteArray out;
    for (QRgb c : colours) {
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (!triples) out.append('\0');
    }
    return out;
}

QImage decode(const QByteArray& file) {
    return decodeBmp(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size());
}

BmpError inspect(const QByteArray& file) {
    BmpLayout l;
    return inspectBmp(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size(), l);
}

// Top row first and left to right, the order in which the cases list their colours. The comparison
// includes alpha, which qRgb sets to 255.
std::vector<QRgb> pixelsOf(const QImage& image) {
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) out.push_back(image.pixel(x, y));
    return out;
}

// A and C have three different channels, so a swap of red and blue shows. E is what the smallest
// step of a 5-bit channel widens to: 1 of 31 is about 8 of 255, and so is 2 of 63 for a 6-bit
// green.
constexpr QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), W = qRgb(255, 255, 255),
               K = qRgb(0, 0, 0), A = qRgb(1, 2, 3), C = qRgb(4, 5, 6), E = qRgb(8, 8, 8);

}  // namespace

// Two pixels take 6 bytes, padded to 8, so two rows make 16 and the whole file 54 + 16 = 70.
TEST(BmpWriter, TwentyFourBitsBottomUpRowsPaddedToFourBytes) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, R);
    image.setPixel(1, 0, G);
    image.setPixel(0, 1, B);
    image.setPixel(1, 1, W);
    // clang-format off
    const QByteArray want = bytes({
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                              // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,  // size, w, h, planes, bits
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                              // no resolution, no table
        0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,                                          // bottom row: blue, white
        0, 0, 0xFF, 0, 0xFF, 0, 0, 0,                                                // top row: red, green
    });
    // clang-format on
    EXPECT_EQ(encodeBmp24(image), want);
    // 1920 * 3 = 5760 divides by 4 and needs no padding: 5760 * 1080 + 54 = 6220854.
    EXPECT_EQ(bmp24FileSize(1920, 1080), 6220854);
    // One row of 9 bytes grows to 12.
    EXPECT_EQ(bmp24FileSize(3, 1), 54 + 12);
}

TEST(BmpReader, DecodesTheVariantsWindowsProgramsWrite) {
    // In the bottom-up cases the first stored row is the last expected one. In the RLE8 case, 2 1
    // paints R R in the bottom row and 0 0 ends it; 0 3 copies G R G, with a pad byte to keep the
    // count even; after the next line end, 0 2 2 0 skips two pixels and 1 2 paints one G in the
    // top row. Pixels that no code paints are expected as K, the colour of index 0 there.
    struct Case {
        const char* name;
        QByteArray file;
        int width, height;
        std::vector<QRgb> pixels;  // top row first
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"1 bit, bottom-up", Bmp{.width = 3, .height = 2, .bits = 1, .tables = palette({W, K}),
                                 .pixels = bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0})}.file(),
         3, 2, {W, K, W, K, W, K}},
        {"4 bits, three colours used", Bmp{.width = 3, .bits = 4, .clrUsed = 3, .tables = palette({R, G, B}),
                                           .pixels = bytes({0x21, 0x00, 0, 0})}.file(),
         3, 1, {B, G, R}},
        {"8 bits, top-down, an index past the palette", Bmp{.width = 3, .height = -2, .bits = 8, .clrUsed = 2,
                                                            .tables = palette({A, C}),
                                                            .pixels = bytes({0, 1, 7, 0, 1, 0, 0, 0})}.file(),
         3, 2, {A, C, K, C, A, A}},
        {"16 bits 5-5-5", Bmp{.width = 3, .bits = 16, .pixels = bytes({0x00, 0x7C, 0x1F, 0x00, 0x21, 0x04, 0, 0})}.file(),
         3, 1, {R, B, E}},
        {"16 bits 5-6-5 in bit fields", Bmp{.width = 3, .bits = 16, .compression = 3,
                                            .tables = le32(0xF800) + le32(0x07E0) + le32(0x001F),
                                            .pixels = bytes({0x00, 0xF8, 0xE0, 0x07, 0x41, 0x08, 0, 0})}.file(),
         3, 1, {R, G, E}},
        {"24 bits, top-down, padded rows", Bmp{.width = 2, .height = -2, .bits = 24,
                                               .pixels = bytes({0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 3, 2, 1, 0, 0})}.file(),
         2, 2, {R, G, B, A}},
        {"32 bits, the fourth byte ignored", Bmp{.bits = 32, .pixels = bytes({3, 2, 1, 0x80})}.file(), 1, 1, {A}},
        {"32 bits, bit fields in a V5 header", Bmp{.infoSize = 124, .bits = 32, .compression = 3,
                                                   .pixels = le32(0x11223344)}.file(),
         1, 1, {0}},  // masks set below
        {"RLE8: runs, a literal group, end of line, a jump, end of picture",
         Bmp{.width = 4, .height = 3, .bits = 8, .compression = 1, .tables = palette({K, R, G}),
             .pixels = bytes({2, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 0, 0, 2, 2, 0, 1, 2, 0, 1})}.file(),
         4, 3, {K, K, G, K, G, R, G, K, R, R, K, K}},
        {"RLE4: a run and a literal group", Bmp{.width = 4, .height = 2, .bits = 4, .compression = 2,
                                                .tables = palette({K, R, G, B}),
                                                .pixels = bytes({3, 0x12, 0, 0, 0, 3, 0x32, 0x10, 0, 1})}.file(),
         4, 2, {B, G, R, K, R, G, R, K}},
        {"OS/2 1.x header, three-byte palette", Bmp{.infoSize = 12, .width = 2, .bits = 8,
                                                     .tables = palette({A, C}, true) + QByteArray(254 * 3, '\0'),
                                                     .pixels = bytes({1, 0, 0, 0})}.file(),
         2, 1, {C, A}},
    };
    // clang-format on
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // Byte 14 is the low byte of the header size, which picks out the V5 case. The loop works
        // on a copy of each case, so the edits below leave the table alone.
        if (c.file.size() > 14 + 124 && c.file[14] == char(124)) {
            // V5: masks red 0xFF000000, green 0x00FF0000, blue 0x0000FF00 inside the header.
            const QByteArray masks = le32(0xFF000000) + le32(0x00FF0000) + le32(0x0000FF00);
            // 54 is 14 + 40, the place right after the basic fields. Twelve bytes replace twelve,
            // so the pixel offset stays right.
            c.file.replace(54, 12, masks);
            // Under these masks 0x11223344 gives red 0x11, green 0x22 and blue 0x33; the low byte
            // 0x44 belongs to no mask.
            c.pixels = {qRgb(0x11, 0x22, 0x33)};
        }
        const QImage image = decode(c.file);
        // A null image ends the whole test here, so later cases do not run.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_EQ(pixelsOf(image), c.pixels);
    }
}

TEST(BmpReader, RefusesWhatItCannotDecodeWithoutReadingPastTheEnd) {
    // A valid file of 14 + 40 + 16 = 70 bytes, from which the truncated cases are cut.
    const QByteArray good = Bmp{.width = 2, .height = 2, .pixels = QByteArray(16, '\0')}.file();
    struct Case {
        const char* name;
        QByteArray file;
        BmpError want;
    };
    // Several cases lack pixel data too, yet want another error than Truncated: sizes and formats
    // must be judged before the data is measured. 20000 x 20000 must be TooLarge although no
    // pixels follow. With "rows missing", 10 of 16 pixel bytes are left, too few even without the
    // last row's padding. The mask 0x0F0F has zero bits between its ones.
    const std::vector<Case> cases = {
        {"not BM", QByteArray("BX") + good.mid(2), BmpError::NotBmp},
        {"a file header alone", good.left(14), BmpError::Truncated},
        {"an information header cut short", good.left(40), BmpError::Truncated},
        {"width 0", Bmp{.width = 0, .pixels = QByteArray(4, '\0')}.file(), BmpError::BadHeader},
        {"height 0", Bmp{.height = 0}.file(), BmpError::BadHeader},
        {"height INT_MIN", Bmp{.height = INT_MIN}.file(), BmpError::TooLarge},
        {"20000 x 20000", Bmp{.width = 20000, .height = 20000}.file(), BmpError::TooLarge},
        {"2 bits", Bmp{.bits = 2, .tables = palette({K, W, R, G})}.file(), BmpError::Unsupported},
        {"JPEG inside", Bmp{.compression = 4, .pixels = QByteArray(4, '\0')}.file(), BmpError::Unsupported},
        {"RLE8 at 4 bits", Bmp{.bits = 4, .compression = 1, .tables = palette({K})}.file(), BmpError::Unsupported},
        {"RLE8 top-down", Bmp{.height = -1, .bits = 8, .compression = 1, .tables = palette({K})}.file(),
         BmpError::BadHeader},
        {"rows missing", good.left(good.size() - 6), BmpError::Truncated},
        {"pixels inside the headers", Bmp{.pixels = QByteArray(4, '\0'), .offset = 20}.file(), BmpError::BadHeader},
        {"pixels past the end", Bmp{.pixels = QByteArray(4, '\0'), .offset = 9999}.file(), BmpError::Truncated},
        {"a mask with a hole",
         Bmp{.bits = 16, .compression = 3, .tables = le32(0x0F0F) + le32(0xF0) + le32(0), .pixels = QByteArray(4, '\0')}
             .file(),
         BmpError::BadHeader},
        {"OS/2 2.x header", Bmp{.infoSize = 64, .pixels = QByteArray(4, '\0')}.file(), BmpError::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inspect(c.file), c.want);
        // The decoder must refuse whatever the inspection refuses, so both get the same file.
        EXPECT_TRUE(decode(c.file).isNull());
    }
    // The uncut file must pass, which shows that the cuts caused the errors above.
    EXPECT_EQ(inspect(good), BmpError::None);
    // The last row may come without its padding.
    EXPECT_FALSE(decode(good.left(good.size() - 2)).isNull());
}

#ifndef _WIN32  // Linux only
TEST(BmpCrossCheck, ImageMagickReadsOurPicturesAsWeWroteThem) {
    QTemporaryDir dir;
    const QImage page = kivo::test::inkedPage({97, 31}, 7, 6);  // an odd width needs row padding
    const QString path = dir.filePath(QStringLiteral("ours.bmp"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeBmp24(page));
    // Closing writes out what QFile still buffers, before another program opens the file.
    f.close();
    const QByteArray seen = magickPixels(path);
    ASSERT_FALSE(seen.isNull()) << "ImageMagick's convert must be installed";
    EXPECT_EQ(seen, rgbTriples(page));
}
#endif  // Linux only

#ifndef _WIN32  // Linux only
// Our result is compared with ImageMagick's reading of the same BMP, not with the source picture,
// because fewer colours, monochrome and 5-6-5 change the pixels on purpose.
TEST(BmpCrossCheck, WeReadImageMagicksVariantsAsImageMagickDoes) {
    QTemporaryDir dir;
    // Bands of a dozen colours, so the palette forms have something to keep.
    QImage source(41, 17, QImage::Format_RGB32);
    const QRgb bands[] = {R,
                          G,
                          B,
                          W,
                          K,
                          A,
                          C,
                          qRgb(200, 100, 50),
                          qRgb(17, 170, 230),
                          qRgb(90, 90, 90),
                          qRgb(255, 250, 250),
                          qRgb(128, 0, 128)};
    // The upper 12 rows hold bands four pixels wide that shift by one colour every five rows: x 9,
    // y 6 gives 2 + 1 = 3, which is W. The lower five rows hold a gradient of 41 colours, so the
    // total stays below the 256 of an 8-bit palette.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, y < 12 ? bands[(x / 4 + y / 5) % 12] : qRgb(x * 6, 255 - x * 6, 77));
    // PNG is lossless, so convert starts from exactly these colours.
    const QString png = dir.filePath(QStringLiteral("source.png"));
    ASSERT_TRUE(source.save(png));
    struct Variant {
        const char* name;
        // Arguments for convert, in order; %1 stands for the output path.
        QStringList options;
        int bits;
        quint32 compression;
    };
    const std::vector<Variant> variants = {
        {"24 bits", {QStringLiteral("-type"), QStringLiteral("TrueColor"), QStringLiteral("BMP3:%1")}, 24, kBiRgb},
        {"8 bits with a palette",
         {QStringLiteral("-type"), QStringLiteral("Palette"), QStringLiteral("-compress"), QStringLiteral("None"),
          QStringLiteral("BMP3:%1")},
         8,
         kBiRgb},
        {"RLE8",
         {QStringLiteral("-type"), QStringLiteral("Palette"), QStringLiteral("-compress"), QStringLiteral("RLE"),
          QStringLiteral("BMP3:%1")},
         8,
         kBiRle8},
        {"4 bits",
         {QStringLiteral("-colors"), QStringLiteral("9"), QStringLiteral("-compress"), QStringLiteral("None"),
          QStringLiteral("BMP3:%1")},
         4,
         kBiRgb},
        {"1 bit", {QStringLiteral("-monochrome"), QStringLiteral("BMP3:%1")}, 1, kBiRgb},
        {"16 bits 5-6-5",
         {QStringLiteral("-define"), QStringLiteral("bmp:subtype=RGB565"), QStringLiteral("BMP:%1")},
         16,
         kBiBitfields},
        {"32 bits with alpha in bit fields",
         {QStringLiteral("-alpha"), QStringLiteral("on"), QStringLiteral("BMP:%1")},
         32,
         kBiBitfields},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const QString out = dir.filePath(QString::fromLatin1(v.name).replace(' ', '_') + QStringLiteral(".bmp"));
        QStringList args{png};
        // The option is copied first because replace changes the string in place. A prefix such as
        // BMP3: stays in front of the path and picks the format convert writes.
        for (const QString& o : v.options) args << QString(o).replace(QStringLiteral("%1"), out);
        ASSERT_FALSE(kivo::test::runTool(QStringLiteral("convert"), args).isNull());
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        BmpLayout l;
        ASSERT_EQ(inspectBmp(reinterpret_cast<const std::uint8_t*>(file.constData()), file.size(), l), BmpError::None);
        // These two checks make sure convert really wrote the variant asked for; otherwise the
        // pixels could match while the intended form went untested.
        EXPECT_EQ(l.bitCount, v.bits);
        EXPECT_EQ(l.compression, v.compression);
        const QImage ours = decode(file);
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(rgbTriples(ours), magickPixels(out));
    }
}
#endif  // Linux only
