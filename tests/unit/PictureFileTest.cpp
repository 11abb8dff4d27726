/*
 * Feeds readPicture sound, cut-short and oversized picture files, and checks the fault it reports,
 * the picture it returns and the sentence pictureFaultText makes of that fault. The bytes are
 * built in memory or taken from the fixtures folder, and writeFile puts them in a temporary folder
 * where needed, since readPicture works from a path. PNG and EMF files are put together field by
 * field where an ordinary encoder would not produce the case. The tables of cases carry a label
 * that is printed on failure. flattenOver is tested separately, on images that never touch the
 * disk.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <zlib.h>

#include "capture/GifWriter.h"
#include "imaging/PictureFile.h"

using namespace kivo;

namespace {

const QString kFixtures = QStringLiteral(KIVO_FIXTURES);

// Lays out one PNG chunk: length, type, fields, checksum, with both numbers big-endian. The length
// counts the fields alone, while the CRC covers the type and the fields, so the two are joined
// first. The number buffer can be used twice because the chunk has already copied the length out
// of it.
QByteArray pngChunk(const char* type, const QByteArray& fields) {
    char number[4];
    qToBigEndian<quint32>(quint32(fields.size()), number);
    const QByteArray typed = QByteArray(type) + fields;
    QByteArray chunk(number, 4);
    chunk.append(typed);
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                          number);
    return chunk.append(number, 4);
}

// A PNG that claims a size in its header and holds next to no pixels: a few rows of zeros.
QByteArray pngClaiming(QSize size) {
    // The 13 bytes of an IHDR. The last three stay zero: the standard compression and filter
    // methods, and no interlacing.
    char fields[13] = {};
    qToBigEndian<quint32>(quint32(size.width()), fields);
    qToBigEndian<quint32>(quint32(size.height()), fields + 4);
    fields[8] = 8;  // bits per channel
    fields[9] = 2;  // RGB
    // Four rows, each a filter byte and three bytes a pixel. At a width of 20000 that is 4 x 60001
    // = 240004 zero bytes, which compress to very little.
    const QByteArray rows(4 * (1 + 3 * qsizetype(size.width())), '\0');
    // qCompress puts a four-byte length of its own before the zlib stream; PNG wants the bare
    // stream, so mid(4) drops it.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", QByteArray(fields, 13)) +
           pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
}

// The file is flushed and closed when f goes out of scope, so the returned path can be read at
// once.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A fixture that cannot be opened is reported by name, but the test goes on with an empty array.
QByteArray fixture(const QString& name) {
    QFile f(kFixtures + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// A quality of -1 leaves the choice to the format's writer.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// Compares channel by channel, since a small change of colour can be a large change of the packed
// number. Alpha counts too, so see-through black does not pass for opaque black.
bool near(QRgb a, QRgb b, int slack = 24) {
    return std::abs(qRed(a) - qRed(b)) <= slack && std::abs(qGreen(a) - qGreen(b)) <= slack &&
           std::abs(qBlue(a) - qBlue(b)) <= slack && std::abs(qAlpha(a) - qAlpha(b)) <= slack;
}

}  // namespace

// Each kind of file the capture window may be given, and what comes of it.
TEST(PictureFile, ReadsEveryKindOrSaysWhyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray wmf = fixture(QStringLiteral("drawing.wmf"));
    const QByteArray emf = fixture(QStringLiteral("drawing.emf"));
    // The fixture with one record's function changed to one that carries a bitmap, which the
    // record is too short to hold: libwmf's bitmap reader would never return from it.
    auto withFunction = [&wmf](qsizetype record, quint16 function) {
        QByteArray bytes = wmf;
        // A WMF record starts with a four-byte size, followed by the two-byte function. Only the
        // function is overwritten, so the record keeps its old length. The offsets passed in count
        // from the start of the file, and the change is made on a copy, so wmf itself stays whole
        // for the other cases.
        qToLittleEndian<quint16>(function, bytes.data() + record + 4);
        return bytes;
    };
    QImage see(6, 4, QImage::Format_ARGB32);
    see.fill(qRgba(0, 0, 0, 0));
    see.setPixel(1, 1, qRgba(255, 0, 0, 255));
    QImage plain(5, 3, QImage::Format_RGB32);
    plain.fill(Qt::darkCyan);
    // Qt reads GIF but does not write it, so the sample comes from the program's own writer
    // instead of encoded().
    ASSERT_TRUE(writeGif(plain, dir.filePath(QStringLiteral("made.gif"))));
    QFile made(dir.filePath(QStringLiteral("made.gif")));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray gif = made.readAll();

    struct Case {
        const char* what;
        QString name;
        QByteArray bytes;
        PictureFault fault;
        QSize size;  // empty: not checked
    };
    // The cuts are placed by the formats' layouts. 40 bytes of PNG hold the signature and IHDR (8
    // + 25) and end inside the next chunk's header; 60 bytes of WMF hold both headers (22 + 18)
    // and 20 bytes of records; 44 bytes of EMF end just after the " EMF" mark. For size, 100000 x
    // 2001 is 200.1 million pixels, barely over the 200 million limit, and shows that the area
    // counts even when one side is short.
    const Case cases[] = {
        {"placeable WMF", "drawing.wmf", wmf, PictureFault::None, {120, 80}},
        {"EMF", "drawing.emf", emf, PictureFault::None, {}},
        {"WMF under another name", "drawing.png", wmf, PictureFault::None, {120, 80}},
        {"PNG with see-through parts", "see.png", encoded(see, "png"), PictureFault::None, {6, 4}},
        {"GIF", "plain.gif", gif, PictureFault::None, {5, 3}},
        {"BMP", "plain.bmp", encoded(QImage(7, 2, QImage::Format_RGB32), "bmp"), PictureFault::None, {7, 2}},
        {"TIFF", "plain.tif", encoded(QImage(4, 9, QImage::Format_RGB32), "tiff"), PictureFault::None, {4, 9}},
        {"ICO", "plain.ico", encoded(see.scaled(16, 16), "ico"), PictureFault::None, {16, 16}},
        {"truncated PNG", "cut.png", encoded(see, "png").left(40), PictureFault::Damaged, {}},
        {"truncated WMF", "cut.wmf", wmf.left(60), PictureFault::Damaged, {}},
        {"WMF with a pattern brush too short for its bitmap",
         "brush.wmf",
         withFunction(0x84, 0x0142),
         PictureFault::Damaged,
         {}},
        {"WMF with a bitmap blit too short for its bitmap",
         "blit.wmf",
         withFunction(0xD8, 0x0B41),
         PictureFault::Damaged,
         {}},
        {"WMF with a bitmap stretch too short for its bitmap",
         "stretch.wmf",
         withFunction(0xD8, 0x0F43),
         PictureFault::Damaged,
         {}},
        {"truncated EMF", "cut.emf", emf.left(100), PictureFault::Damaged, {}},
        {"EMF signature only", "sig.emf", emf.left(44), PictureFault::Damaged, {}},
        {"text under a picture's name", "notes.jpg", "just some words", PictureFault::Damaged, {}},
        {"empty file", "empty.bmp", QByteArray(), PictureFault::Damaged, {}},
        {"PNG header claiming 20000 x 20000",
         "huge.png",
         pngClaiming({20000, 20000}),
         PictureFault::TooLarge,
         {20000, 20000}},
        {"PNG header claiming 100000 x 2001",
         "wide.png",
         pngClaiming({100000, 2001}),
         PictureFault::TooLarge,
         {100000, 2001}},
        // 108 MP is within the limit: what fails is the missing pixels, not the size.
        {"PNG header claiming 12000 x 9000", "big.png", pngClaiming({12000, 9000}), PictureFault::Damaged, {}},
    };
    for (const Case& c : cases) {
        const DecodedPicture picture = readPicture(writeFile(dir, c.name, c.bytes));
        EXPECT_EQ(picture.fault, c.fault) << c.what;
        // An image comes back exactly when there is no fault, so a caller never gets half a
        // picture along with an error.
        EXPECT_EQ(picture.image.isNull(), c.fault != PictureFault::None) << c.what;
        // A default QSize is -1 x -1 and counts as empty. The too-large cases do give a size,
        // because the claimed one must be reported although nothing was decoded.
        if (!c.size.isEmpty()) {
            EXPECT_EQ(picture.size, c.size) << c.what;
        }
        if (picture.ok()) {
            EXPECT_EQ(picture.image.size(), picture.size) << c.what;
        }
    }
    // A file that is not there is Unreadable, kept apart from Damaged, which is for bytes that
    // were read but made no sense.
    EXPECT_EQ(readPicture(dir.filePath(QStringLiteral("missing.png"))).fault, PictureFault::Unreadable);
}

// The metafiles are drawn whole at their own size: the frame, margins included, fills the picture.
// Outside the shapes an EMF is see-through; libwmf draws a WMF on a white page, and so does GDI both.
TEST(PictureFile, MetafilesAreDrawnAtTheirFrame) {
    struct Metafile {
        const char* name;
        QRgb outside;
    };
#ifdef _WIN32
    const QRgb emfOutside = qRgb(255, 255, 255);
#else
    // Zero is fully transparent black, so near() also demands an alpha close to 0 here.
    const QRgb emfOutside = 0u;
#endif
    for (const auto& [name, outside] :
         {Metafile{"drawing.wmf", qRgb(255, 255, 255)}, Metafile{"drawing.emf", emfOutside}}) {
        const DecodedPicture picture = readPicture(kFixtures + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(picture.ok()) << name;
        // ARGB32 keeps the alpha and gives pixel() one known format, whichever reader drew the
        // picture.
        const QImage image = picture.image.convertToFormat(QImage::Format_ARGB32);
        // Inkscape's EMF frame is a few pixels larger than the drawing; the WMF's is exact.
        EXPECT_NEAR(image.width(), 120, 2) << name;
        EXPECT_NEAR(image.height(), 80, 4) << name;
        const QRgb red = qRgb(0xd0, 0x20, 0x20), blue = qRgb(0x20, 0x30, 0xc0), none = outside;
        struct Spot {
            QPoint at;
            QRgb colour;
        };
        // Points inside the shapes are mixed with points in the margins and between the shapes, so
        // a drawing that is shifted, stretched or cropped by much puts a wrong colour under at
        // least one of them.
        const Spot spots[] = {{{12, 12}, red},  {{48, 38}, red},  {{30, 25}, red},  {{90, 50}, blue},
                              {{90, 33}, blue}, {{5, 5}, none},   {{60, 20}, none}, {{8, 45}, none},
                              {{115, 5}, none}, {{30, 60}, none}, {{52, 25}, none}};
        for (const Spot& s : spots)
            EXPECT_TRUE(near(image.pixel(s.at), s.colour))
                << name << " at " << s.at.x() << "," << s.at.y() << ": " << std::hex << image.pixel(s.at);
    }
}

// A photo from a 48 MP phone camera opens (Qt's own allocation limit would refuse it).
TEST(PictureFile, ABigPhotoOpens) {
    QTemporaryDir dir;
    QImage photo(8000, 6000, QImage::Format_RGB888);
    photo.fill(QColor(40, 90, 160));
    const QString path = writeFile(dir, QStringLiteral("photo.jpg"), encoded(photo, "jpeg", 20));
    // Lets go of the source, 8000 x 6000 x 3 = 144 MB, before the decoded copy needs its own
    // memory.
    photo = QImage();
    const DecodedPicture picture = readPicture(path);
    ASSERT_TRUE(picture.ok()) << int(picture.fault);
    EXPECT_EQ(picture.image.size(), QSize(8000, 6000));
    // The last pixel shows that the decode reached the bottom right corner. JPEG at quality 20 is
    // lossy, but on one flat colour a slack of 4 is enough.
    EXPECT_TRUE(near(picture.image.pixel(7999, 5999), qRgb(40, 90, 160), 4));
}

// The file is named as the system writes paths: with backslashes on Windows.
TEST(PictureFile, FaultsAreToldInChineseWithTheFileAndForATooLargeOneTheLimit) {
    const QString shown = QDir::toNativeSeparators(QStringLiteral("/p/a.png"));
    DecodedPicture picture;
    // A picture left at its defaults has no fault, and the text for that is empty.
    EXPECT_EQ(pictureFaultText(picture, QStringLiteral("a.png")), QString());
    picture.fault = PictureFault::Damaged;
    EXPECT_EQ(pictureFaultText(picture, QStringLiteral("/p/a.png")),
              QStringLiteral("无法打开图片“%1”：文件已损坏，或者是不支持的格式。").arg(shown));
    // Only the beginning is compared, so what follows the file name is left open.
    picture.fault = PictureFault::Unreadable;
    EXPECT_TRUE(pictureFaultText(picture, QStringLiteral("/p/a.png"))
                    .startsWith(QStringLiteral("无法读取文件“%1”").arg(shown)));
    picture.fault = PictureFault::TooLarge;
    // The message repeats this size, so it must be set along with the fault. 20000 x 20000 is 400
    // million pixels, twice the 2 亿 named as the limit.
    picture.size = {20000, 20000};
    EXPECT_EQ(pictureFaultText(picture, QStringLiteral("/p/a.png")),
              QStringLiteral("图片“%1”太大（20000 × 20000 像素），无法打开：图片最多 2 亿像素。").arg(shown));
}

TEST(PictureFile, FlatteningLaysSeeThroughPartsOverTheColour) {
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(255, 0, 0, 255));
    // Blue at alpha 128 is about half covering: the grey adds 240 x 127 / 255, about 120, to each
    // channel, and blue adds 128 of its own, which gives (120, 120, 248). The slack of 2 below
    // allows for rounding.
    picture.setPixel(2, 0, qRgba(0, 0, 255, 128));
    const QImage flat = flattenOver(picture, QColor(240, 240, 240));
    EXPECT_EQ(flat.format(), QImage::Format_RGB32);
    EXPECT_EQ(flat.pixel(0, 0), qRgb(240, 240, 240));
    EXPECT_EQ(flat.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_TRUE(near(flat.pixel(2, 0), qRgb(120, 120, 248), 2));
    // A source without an alpha channel must keep its colours, whatever colour lies beneath.
    QImage opaque(2, 2, QImage::Format_RGB888);
    opaque.fill(QColor(1, 2, 3));
    EXPECT_EQ(flattenOver(opaque, Qt::white).pixel(1, 1), qRgb(1, 2, 3));
}

namespace {

// An EMF of `rectangles` rectangles and nothing else, 100 x 100 pixels.
QByteArray emfOfRectangles(int rectangles) {
    QByteArray body;
    // Appends each field as four little-endian bytes, whatever the byte order of the machine.
    auto put = [](QByteArray& to, std::initializer_list<qint32> fields) {
        for (qint32 f : fields) {
            char le[4];
            qToLittleEndian(f, le);
            to.append(le, 4);
        }
    };
    // Each record is its type, its length of 24 bytes (six fields of four) and a box. The
    // remainder by 90 keeps the box in the picture: the furthest corner is 89 + 10 = 99.
    for (int i = 0; i < rectangles; ++i) put(body, {43, 24, i % 90, i % 90, i % 90 + 10, i % 90 + 10});
    put(body, {14, 20, 0, 16, 20});  // end of file
    QByteArray emf;
    // The header takes 88 bytes: ten fields, the four-byte mark and eleven more fields, 40 + 4 +
    // 44. The frame is in hundredths of a millimetre: 26.46 mm on a device of 1920 pixels over 508
    // mm is 100 pixels.
    put(emf, {1, 88, 0, 0, 99, 99, 0, 0, 2646, 2646});
    emf.append(" EMF", 4);
    // The header states the length of the whole file, which is why the body is built first. The
    // record count adds two to the rectangles, for the header itself and the end record.
    put(emf, {0x10000, qint32(88 + body.size()), rectangles + 2, 2, 0, 0, 0, 1920, 1080, 508, 286});
    return emf + body;
}

// `bytes` with the first `count` records of function `from` made ones of `to`, of the same
// length. WMF (placeable) when `wmf`, else EMF.
QByteArray withRecordsChanged(QByteArray bytes, bool wmf, quint32 from, quint32 to, int count) {
    // A placeable WMF has 22 bytes of placement and an 18-byte header before its first record. An
    // EMF starts at 0, because its header is a record like the others.
    qsizetype at = wmf ? 22 + 18 : 0;
    // Eight bytes are the type and size of an EMF record, and also cover the six needed from a WMF
    // one. The walk ends when enough records are changed or the file runs out.
    while (count > 0 && at + 8 <= bytes.size()) {
        const quint32 words = qFromLittleEndian<quint32>(bytes.constData() + at);
        if (wmf) {
            if (qFromLittleEndian<quint16>(bytes.constData() + at + 4) == from) {
                qToLittleEndian<quint16>(quint16(to), bytes.data() + at + 4);
                --count;
            }
            // WMF sizes count 16-bit words, hence the doubling; EMF sizes, four bytes into the
            // record, are in bytes already. Both include the record's own header, so adding the
            // size lands on the next record.
            at += qsizetype(words) * 2;
        } else {
            if (qFromLittleEndian<quint32>(bytes.constData() + at) == from) {
                qToLittleEndian<quint32>(to, bytes.data() + at);
                --count;
            }
            at += qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        }
    }
    return bytes;
}

}  // namespace

// Metafiles of a few bytes that would cost the readers gigabytes or minutes (made by
// fixtures/make-hostile-metafiles.py) are refused before any reader runs, saying which limit.
// One saved state fewer, each of the deep ones opens.
TEST(PictureFile, MetafilesAskingTooMuchAreRefusedNamingTheLimit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        QString name;
        QByteArray bytes;
        PictureFault fault;
        const char* says;  // in the message, after the file's name
    };
    const QByteArray deepWmf = fixture(QStringLiteral("deep-states.wmf"));
    const QByteArray deepEmf = fixture(QStringLiteral("deep-states.emf"));
    // The large frame made an A0 poster's (841 x 1189 mm, 3179 x 4494 pixels): within every reader's limit.
    QByteArray poster = fixture(QStringLiteral("large-frame.emf"));
    // Bytes 32 and 36 hold the right and bottom of the EMF frame in hundredths of a millimetre, so
    // 841 mm is written as 84100.
    qToLittleEndian<qint32>(84100, poster.data() + 32);
    qToLittleEndian<qint32>(118900, poster.data() + 36);
    // The 1414 is the diagonal of a 1000 x 1000 frame. 13989 x 13989 is about 195.7 million
    // pixels, below the 200 million allowed to other pictures, so drawings are held to a lower
    // limit of their own. Texts that break off after 最多 leave that limit's value unchecked. The
    // saved states are tried on both sides of the edge: 1000 opens, 1001 is refused.
    const Case cases[] = {
        {"a pen 32,767 wide in a 1000 x 1000 frame", "wide-pen.wmf", fixture(QStringLiteral("wide-pen.wmf")),
         PictureFault::PenTooWide, "：其中的线条宽 32767，超过了整幅图的对角线长度 1414，文件可能已损坏。"},
        {"a pen 100,000 wide in a 200 x 100 EMF", "wide-pen.emf", fixture(QStringLiteral("wide-pen.emf")),
         PictureFault::PenTooWide, "：其中的线条宽 100000，超过了整幅图的对角线长度 5917"},
        {"a WMF frame of 13,989 x 13,989", "large-frame.wmf", fixture(QStringLiteral("large-frame.wmf")),
         PictureFault::DrawingTooLarge, "太大（13989 × 13989 像素），无法打开：矢量图最多 "},
        {"an EMF frame of 14,000 x 14,000", "large-frame.emf", fixture(QStringLiteral("large-frame.emf")),
         PictureFault::DrawingTooLarge, "太大（14000 × 14000 像素），无法打开：矢量图最多 "},
        {"a 20,000 x 20,000 bitmap in 4 bytes", "large-bitmap.wmf", fixture(QStringLiteral("large-bitmap.wmf")),
         PictureFault::BitmapTooLarge, "：其中的位图太大（20000 × 20000 像素），图中的位图最多 "},
        {"1001 saved states in a WMF", "deep.wmf", deepWmf, PictureFault::TooManySavedStates,
         "：图中保存的绘图状态超过 1000 层。"},
        {"1001 saved states in an EMF", "deep.emf", deepEmf, PictureFault::TooManySavedStates,
         "：图中保存的绘图状态超过 1000 层。"},
        {"100,000 rectangles and a header", "many.emf", emfOfRectangles(100'000), PictureFault::TooManyRecords,
         "：图中的绘图记录超过 10 万条。"},
        // A SaveDC made a RealizePalette, which takes no more room.
        {"1000 saved states in a WMF", "deep-enough.wmf", withRecordsChanged(deepWmf, true, 0x001E, 0x0035, 1),
         PictureFault::None, ""},
        {"1000 saved states in an EMF", "deep-enough.emf", withRecordsChanged(deepEmf, false, 33, 52, 1),
         PictureFault::None, ""},
        {"an A0 poster", "poster.emf", poster, PictureFault::None, ""},
    };
    for (const Case& c : cases) {
        const QString path = writeFile(dir, c.name, c.bytes);
        const DecodedPicture picture = readPicture(path);
        EXPECT_EQ(picture.fault, c.fault) << c.what;
        if (c.fault == PictureFault::None) continue;
        EXPECT_TRUE(picture.image.isNull()) << c.what;
        const QString text = pictureFaultText(picture, path);
        // Joining the quoted path and the expected words checks that the reason follows the file
        // name directly.
        EXPECT_TRUE(
            text.contains(QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path)) + QString::fromUtf8(c.says)))
            << c.what << ": " << text.toStdString();
        // The amount found must lie strictly above the limit, so a drawing exactly at a limit
        // would not be refused with these figures.
        EXPECT_LT(picture.limit, picture.found) << c.what;
    }
}

// A decode whose result is no longer wanted stops and says so, whatever the kind of file.
TEST(PictureFile, AStoppedDecodeGivesNoPicture) {
    QTemporaryDir dir;
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    // Set before the decode starts, so the outcome does not depend on timing.
    const std::atomic<bool> stop{true};
    for (const QString& file : {kFixtures + QStringLiteral("/drawing.wmf"), kFixtures + QStringLiteral("/drawing.emf"),
                                writeFile(dir, QStringLiteral("photo.png"), encoded(photo, "png"))}) {
        const DecodedPicture picture = readPicture(file, &stop);
        EXPECT_EQ(picture.fault, PictureFault::Cancelled) << file.toStdString();
        EXPECT_TRUE(picture.image.isNull()) << file.toStdString();
        // A cancelled decode gives the same empty text as a successful one, so a caller has to
        // look at the fault to tell them apart.
        EXPECT_EQ(pictureFaultText(picture, file), QString()) << "nothing to tell";
    }
}
