/*
 * Decodes a picture file into an image, or into a fault that says why it can't be used. The file's
 * first bytes choose the path: an EMF or WMF signature sends the whole file, read into memory, to
 * the metafile readers, and other content goes to QImageReader by file name. The byte-level
 * helpers before that work on data already in memory, deriving a metafile's size in pixels and
 * walking a WMF's records to check the bitmaps inside. Faults travel as values in DecodedPicture,
 * and pictureFaultText later words them for the user.
 */
#include "imaging/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include "imaging/PictureDecoding.h"

namespace kivo {

using namespace picture;

namespace picture {

// The 88 bytes asked for up front cover the last field read, four bytes at offset 84, so the reads
// below need no checks of their own.
std::optional<QSize> emfFrameSize(const QByteArray& data) {
    constexpr qsizetype kHeaderSize = 88;
    if (data.size() < kHeaderSize) return std::nullopt;
    // One operand is made a double before subtracting, since the difference of two extreme 32-bit
    // values would overflow an int.
    const double frameW = double(i32(data, 32)) - i32(data, 24);
    const double frameH = double(i32(data, 36)) - i32(data, 28);
    // 2540 hundredths of a millimetre make an inch: a frame 21000 wide gives 21000 / 2540 * 96 =
    // 793.7, so 794 pixels. An empty or reversed frame falls below the half pixel that pixels()
    // accepts and yields nothing.
    auto w = pixels(frameW / 2540.0 * kScreenDpi);
    auto h = pixels(frameH / 2540.0 * kScreenDpi);
    // One unusable side replaces both, so that the result never mixes a frame's width with a
    // height from the bounds.
    if (!w || !h) {
        // No frame: the bounds, in pixels of the reference device, at that device's resolution.
        const double deviceW = i32(data, 72), deviceH = i32(data, 76);
        const double mmW = i32(data, 80), mmH = i32(data, 84);
        if (deviceW <= 0 || deviceH <= 0 || mmW <= 0 || mmH <= 0) return std::nullopt;
        // The bounds include their last pixel, hence the + 1: 0 to 1919 on a device 1920 pixels
        // and 508 mm wide is 1920 pixels, 20 inches, and so 1920 pixels at 96 dpi.
        w = pixels((double(i32(data, 16)) - i32(data, 8) + 1) * mmW / deviceW / 25.4 * kScreenDpi);
        h = pixels((double(i32(data, 20)) - i32(data, 12) + 1) * mmH / deviceH / 25.4 * kScreenDpi);
        if (!w || !h) return std::nullopt;
    }
    return QSize(*w, *h);
}

std::optional<QSize> placeableWmfSize(const QByteArray& data) {
    if (data.size() < kPlaceableSize || u32(data, 0) != kPlaceableKey) return std::nullopt;
    const double inch = u16(data, 14);
    if (inch <= 0) return std::nullopt;
    // The absolute value accepts a frame with swapped corners. A width of 1440 units at 1440 to
    // the inch gives 96 pixels.
    const auto w = pixels(std::abs(double(i16(data, 10)) - i16(data, 6)) / inch * kScreenDpi);
    const auto h = pixels(std::abs(double(i16(data, 12)) - i16(data, 8)) / inch * kScreenDpi);
    if (!w || !h) return std::nullopt;
    return QSize(*w, *h);
}

qsizetype firstWmfRecord(const QByteArray& data) {
    const qsizetype base = data.size() >= kPlaceableSize && u32(data, 0) == kPlaceableKey ? kPlaceableSize : 0;
    // Too short for a plain header: the end of the data is returned, so a walk over the records
    // finds none.
    if (data.size() < base + 18) return data.size();
    // The header gives its own length in 16-bit words: 9 words put the first record at byte 18, or
    // at 40 after a placeable header.
    return base + qsizetype(u16(data, base + 2)) * 2;
}

std::optional<WmfRecord> wmfRecordAt(const QByteArray& data, qsizetype at) {
    if (at < 0 || at + 6 > data.size()) return std::nullopt;
    const std::uint32_t words = u32(data, at);
    // Compared in words against what is left, so a huge claimed size cannot overflow a
    // multiplication. The minimum of 3 also guarantees that a walk adding the record's length
    // moves forward.
    if (words < 3 || words > std::uint32_t((data.size() - at) / 2)) return std::nullopt;
    return WmfRecord{at, qsizetype(words) * 2, u16(data, at + 4)};
}

namespace {

// Whether a packed bitmap (header, colour table, pixels) of `length` bytes at `at` is whole and sane.
// `paletteIndices`: the colour table holds 16-bit palette indices rather than colours.
bool wholeDib(const QByteArray& data, qsizetype at, qsizetype length, bool paletteIndices) {
    // The caller vouches that `length` bytes exist at `at`; 12 is the smallest header, and the
    // longer ones are measured against `length` before their fields are read.
    if (length < 12) return false;
    const std::uint32_t headerSize = u32(data, at);
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, bits = 0, compression = 0, used = 0, imageSize = 0;
    if (headerSize == 12) {
        width = u16(data, at + 4);
        height = u16(data, at + 6);
        planes = u16(data, at + 8);
        bits = u16(data, at + 10);
    } else if (headerSize >= 40 && headerSize <= 124 && headerSize <= length) {
        width = i32(data, at + 4);
        // Signed here: a negative height means rows stored from the top down.
        height = i32(data, at + 8);
        planes = u16(data, at + 12);
        bits = u16(data, at + 14);
        compression = u32(data, at + 16);
        imageSize = u32(data, at + 20);
        used = u32(data, at + 32);
    } else {
        return false;
    }
    if (width <= 0 || height == 0 || planes != 1) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // Plain, run-length coded (8 or 4 bits) or masked (16 or 32 bits): what libwmf knows to read.
    switch (compression) {
        case 0:
            break;
        case 1:
            if (bits != 8 || height < 0) return false;
            break;
        case 2:
            if (bits != 4 || height < 0) return false;
            break;
        case 3:
            if (bits != 16 && bits != 32) return false;
            break;
        default:
            return false;
    }
    if (bits <= 8 && used > (1u << bits)) return false;
    // A count of 0 stands for a full table at 8 bits or fewer, 256 entries at 8 bits. Deeper
    // bitmaps have a table only if they declare one.
    const std::int64_t colours = used ? used : bits <= 8 ? std::int64_t(1) << bits : 0;
    const std::int64_t entry = paletteIndices ? 2 : headerSize == 12 ? 3 : 4;
    // Only the 40-byte header is followed by three separate 4-byte masks; longer ones hold them
    // inside.
    const std::int64_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
    const std::int64_t left = std::int64_t(length) - headerSize - masks - colours * entry;
    if (left < 0) return false;
    // The length of run-length data does not follow from the dimensions, so the header has to
    // state it.
    if (compression == 1 || compression == 2) return imageSize > 0 && imageSize <= left;
    // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, stored in 32 bytes.
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    const std::int64_t rows = height < 0 ? -height : height;
    // Dividing avoids the product of stride and rows, which could overflow 64 bits. The stride is
    // at least 4 because the width is positive.
    return stride <= left && rows <= left / stride;
}

}  // namespace

// Both offsets count from the record's start, including its 6 bytes of size and function, which
// leaves 0 free to mean none.
qsizetype wmfBitmapOffset(const QByteArray& data, const WmfRecord& record, qsizetype* usageAt) {
    qsizetype usage = 0;  // where its colour usage is given, 0: colours
    qsizetype dib = 0;
    switch (record.function) {
        case 0x0142:  // DIBCREATEPATTERNBRUSH: style, colour usage, bitmap
            dib = 10;
            if (record.bytes >= 10 && u16(data, record.at + 6) != 3) usage = 8;  // a pattern always has colours
            break;
        case 0x0940:
            dib = record.bytes / 2 == 12 ? 0 : 22;
            break;  // DIBBITBLT; 12 words: no bitmap, a pattern fill
        case 0x0B41:
            dib = 26;
            break;  // DIBSTRETCHBLT (libwmf always reads one)
        case 0x0F43:
            dib = 28;
            usage = 10;
            break;  // STRETCHDIB
        case 0x0D33:
            dib = 24;
            usage = 6;
            break;  // SETDIBTODEV
        default:
            break;
    }
    if (usageAt) *usageAt = usage;
    return dib;
}

// Whether every record lies whole inside the file, up to the end-of-file record, and every bitmap
// is whole: libwmf's bitmap reader never returns from one cut short or with a nonsensical header,
// and GDI plays what there is of a file cut short.
bool wellFormedWmf(const QByteArray& data) {
    qsizetype at = firstWmfRecord(data);
    while (at < data.size()) {
        const auto record = wmfRecordAt(data, at);
        if (!record) return false;
        if (record->function == 0x0000) return true;  // end of file
        qsizetype usageAt = 0;
        if (const qsizetype dib = wmfBitmapOffset(data, *record, &usageAt)) {
            // Keeps the usage field inside the record too, as it lies before the bitmap in the
            // records that have one.
            if (record->bytes < dib) return false;
            const bool indices = usageAt && u16(data, at + usageAt) == 1;
            if (!wholeDib(data, at + dib, record->bytes - dib, indices)) return false;
        }
        at += record->bytes;
    }
    return false;  // no end-of-file record: the file is cut short
}

}  // namespace picture

namespace {

DecodedPicture readRaster(const QString& file, const std::atomic<bool>* stop) {
    QImageReader reader(file);
    reader.setAutoTransform(false);  // pixels as stored, as the Windows loader gives them
    raiseAllocationLimit(reader);
    // The size comes from the file's header where the format allows, so an oversized picture is
    // refused before its pixels are decoded. The check after reading covers formats that give no
    // size beforehand.
    const QSize claimed = reader.size();
    if (claimed.isValid() && !withinLimits(claimed)) return fault(PictureFault::TooLarge, claimed);
    // The flag is looked at only here; a stop that arrives during the read does not interrupt it.
    if (stopped(stop)) return fault(PictureFault::Cancelled);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fault(PictureFault::Damaged, claimed.isValid() ? claimed : QSize());
    if (!withinLimits(image.size())) return fault(PictureFault::TooLarge, image.size());
    toWorkingFormat(image);
    // A conversion that finds no memory leaves the image null, so the size reported is the one
    // claimed earlier.
    if (image.isNull()) return fault(PictureFault::OutOfMemory, claimed);
    return fine(std::move(image));
}

}  // namespace

DecodedPicture readPicture(const QString& file, const std::atomic<bool>* stop) {
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) return fault(PictureFault::Unreadable);
    // Peeking leaves the position at the start, so readAll below still returns the file from its
    // first byte.
    const QByteArray head = in.peek(64);
    if (isEmf(head) || isWmf(head)) {
        QByteArray data = in.readAll();
        // readAll has no failure result of its own and may return partial data, so the device's
        // error is asked for.
        if (in.error() != QFileDevice::NoError) return fault(PictureFault::Unreadable);
        return isEmf(head) ? readEmf(std::move(data), stop) : readWmf(std::move(data), stop);
    }
    in.close();
    return readRaster(file, stop);
}

QString pictureFaultText(const DecodedPicture& picture, const QString& path) {
    const QString file = QDir::toNativeSeparators(path);  // as the system writes paths
    switch (picture.fault) {
        case PictureFault::None:
            return {};
        case PictureFault::Unreadable:
            return QStringLiteral("无法读取文件“%1”：文件不存在，或者没有读取它的权限。").arg(file);
        case PictureFault::Damaged:
            return QStringLiteral("无法打开图片“%1”：文件已损坏，或者是不支持的格式。").arg(file);
        case PictureFault::TooLarge:
            // The limit is told in units of a hundred million: 200,000,000 pixels read as 2.
            return QStringLiteral("图片“%1”太大（%2 × %3 像素），无法打开：图片最多 %4 亿像素。")
                .arg(file)
                .arg(picture.size.width())
                .arg(picture.size.height())
                .arg(double(kMaxPicturePixels) / 1e8);
        case PictureFault::OutOfMemory:
            return QStringLiteral("图片“%1”太大（%2 × %3 像素），内存不足，无法打开。")
                .arg(file)
                .arg(picture.size.width())
                .arg(picture.size.height());
        case PictureFault::DrawingTooLarge:
            return QStringLiteral("图片“%1”太大（%2 × %3 像素），无法打开：矢量图最多 %4 万像素。")
                .arg(file)
                .arg(picture.size.width())
                .arg(picture.size.height())
                .arg(picture.limit / 10'000);
        case PictureFault::BitmapTooLarge:
            return QStringLiteral("无法打开图片“%1”：其中的位图太大（%2 × %3 像素），图中的位图最多 %4 万像素。")
                .arg(file)
                .arg(picture.size.width())
                .arg(picture.size.height())
                .arg(picture.limit / 10'000);
        case PictureFault::PenTooWide:
            return QStringLiteral("无法打开图片“%1”：其中的线条宽 %2，超过了整幅图的对角线长度 %3，文件可能已损坏。")
                .arg(file)
                .arg(picture.found)
                .arg(picture.limit);
        case PictureFault::TooManySavedStates:
            return QStringLiteral("无法打开图片“%1”：图中保存的绘图状态超过 %2 层。").arg(file).arg(picture.limit);
        case PictureFault::TooManyRecords:
            return QStringLiteral("无法打开图片“%1”：图中的绘图记录超过 %2 万条。")
                .arg(file)
                .arg(picture.limit / 10'000);
        case PictureFault::Cancelled:
            return {};
    }
    return {};
}

QImage flattenOver(const QImage& picture, QColor under) {
    if (picture.isNull()) return {};
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
    QImage flat(picture.size(), QImage::Format_RGB32);
    // Null also when there is no memory for the copy, so callers need to check the result even for
    // a valid picture.
    if (flat.isNull()) return {};
    // A new QImage holds uninitialised pixels, so the colour must be laid down before the picture
    // is blended over it.
    flat.fill(under);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    // Ends painting before the image is returned, since the painter itself is destroyed only
    // afterwards.
    painter.end();
    return flat;
}

}  // namespace kivo
