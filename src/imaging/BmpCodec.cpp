/*
 * Reads BMP data into 32-bit images and writes images as 24-bit BMP. Decoding starts with
 * inspectBmp, which checks the headers against the data's size and fills a BmpLayout; decodeBmp
 * then loads the palette and either expands run-length data in one pass or converts stored rows
 * one at a time. The row decoders do no bounds checks of their own, so they depend on that
 * inspection having succeeded. Encoding writes a fixed header and then padded rows, bottom row
 * first.
 */
#include "imaging/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace kivo {

namespace {

// Values are assembled byte by byte, so neither the alignment of p nor the host's byte order
// matters.
std::uint32_t u16At(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t u32At(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::int32_t i32At(const std::uint8_t* p) { return std::int32_t(u32At(p)); }

// The pointer is taken by reference and moves past what was written, so successive calls lay
// fields end to end.
void put16(std::uint8_t*& p, std::uint32_t v) {
    *p++ = std::uint8_t(v);
    *p++ = std::uint8_t(v >> 8);
}
void put32(std::uint8_t*& p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p, v >> 16);
}

bool contiguous(std::uint32_t mask) {
    if (mask == 0) return true;  // that channel reads as 0
    // With the trailing zeros gone, an unbroken run of ones plus one shares no bit with itself:
    // 0x1F & 0x20 is 0, while 0x5 & 0x6 is 4 and fails. A full 32-bit mask wraps to 0 and passes.
    const std::uint32_t m = mask >> std::countr_zero(mask);
    return (m & (m + 1)) == 0;
}

// One colour channel out of a bit-field pixel, widened to 8 bits by repeating its bits.
struct Channel {
    int shift = 0;
    // Zero marks a channel the mask leaves out.
    int bits = 0;

    explicit Channel(std::uint32_t mask) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
    }
    std::uint32_t operator()(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        // Shifting a 32-bit value by 32 is undefined, so a full-width mask is handled apart.
        const std::uint32_t v = (pixel >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
        if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
        std::uint32_t out = 0;
        // Copies of the value are placed from the top bit down until the byte is full. Five bits
        // 10110 (22) give 22 << 3 = 176, then 22 >> 2 = 5, together 181; the largest value thus
        // becomes 255 and zero stays 0.
        for (int pos = 8 - bits;; pos -= bits) {
            out |= pos >= 0 ? (v << pos) : (v >> -pos);
            if (pos <= 0) break;
        }
        return out & 0xFF;
    }
};

struct MaskReader {
    Channel r, g, b;
    explicit MaskReader(const BmpLayout& l) : r(l.masks[0]), g(l.masks[1]), b(l.masks[2]) {}
    QRgb operator()(std::uint32_t v) const { return qRgb(int(r(v)), int(g(v)), int(b(v))); }
};

void readPalette(const std::uint8_t* data, const BmpLayout& l, QRgb colours[256]) {
    // Entries the file does not supply stay black, so a pixel index beyond the palette still reads
    // a defined colour.
    std::fill(colours, colours + 256, qRgb(0, 0, 0));
    for (int i = 0; i < l.paletteCount && i < 256; ++i) {
        const std::uint8_t* e = data + l.paletteOffset + std::int64_t(i) * l.paletteEntrySize;
        // Entries are stored blue, green, red.
        colours[i] = qRgb(e[2], e[1], e[0]);
    }
}

// Converts one stored row to l.width pixels. In the packed depths the leftmost pixel sits in the
// highest bits: at 1 bit, x = 10 is byte 1 shifted right by 5.
void decodeRow(const BmpLayout& l, const QRgb* colours, const MaskReader& masks, const std::uint8_t* row, QRgb* out) {
    const int w = l.width;
    switch (l.bitCount) {
        case 1:
            for (int x = 0; x < w; ++x) out[x] = colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < w; ++x) out[x] = colours[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
            break;
        case 8:
            for (int x = 0; x < w; ++x) out[x] = colours[row[x]];
            break;
        case 16:
            for (int x = 0; x < w; ++x) out[x] = masks(u16At(row + 2 * x));
            break;
        case 24:
            readBmp24Row(row, w, out);
            break;
        case 32:
            // The usual mask layout already matches QRgb, so the pixel is copied whole and its top
            // byte forced opaque.
            if (l.masks[0] == 0xFF0000u && l.masks[1] == 0xFF00u && l.masks[2] == 0xFFu) {
                for (int x = 0; x < w; ++x) out[x] = 0xFF000000u | (u32At(row + 4 * x) & 0xFFFFFFu);
            } else {
                for (int x = 0; x < w; ++x) out[x] = masks(u32At(row + 4 * x));
            }
            break;
        default:
            break;
    }
}

// RLE4 and RLE8: runs, literal groups, end of line, end of picture and jumps, bottom row
// first. Whatever the data leaves out keeps colour 0; whatever falls outside is dropped.
void decodeRle(const std::uint8_t* data, std::int64_t size, const BmpLayout& l, const QRgb* colours, QImage& image) {
    const bool four = l.compression == kBiRle4;
    const int w = l.width, h = l.height;
    image.fill(colours[0]);
    int x = 0, row = 0;  // row counts from the bottom
    // Writes one pixel and advances. At the right edge x stays at w, so surplus pixels neither
    // wrap nor spill into the next row.
    auto put = [&](int index) {
        if (x < w && row < h) reinterpret_cast<QRgb*>(image.scanLine(h - 1 - row))[x] = colours[index];
        if (x < w) ++x;
    };
    std::int64_t pos = l.pixelOffset;
    // Each step needs two bytes, so data that ends early simply ends the picture and keeps what
    // was drawn.
    while (pos + 2 <= size && row < h) {
        const int count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // An RLE4 run alternates the two nibbles of its byte: count 5 with value 0x12 draws 1,
            // 2, 1, 2, 1.
            for (int k = 0; k < count && x < w; ++k) put(four ? ((k & 1) ? value & 0xF : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // jump right and up
            if (pos + 2 > size) break;
            // Capped at w to keep the column in range; a jump past the top row is caught by the
            // loop condition.
            x = std::min(w, x + data[pos]);
            row += data[pos + 1];
            pos += 2;
        } else {  // a literal group of `value` pixels, padded to a 16-bit boundary
            const std::int64_t bytes = four ? (value + 1) / 2 : value;
            // A group cut off by the end of the data yields the pixels that are present.
            const std::int64_t have = std::min<std::int64_t>(bytes, size - pos);
            for (int k = 0; k < value; ++k) {
                const std::int64_t at = four ? k / 2 : k;
                if (at >= have) break;
                const int b = data[pos + at];
                put(four ? ((k & 1) ? b & 0xF : b >> 4) : b);
            }
            // Five RLE4 pixels take 3 bytes plus 1 of padding. This can step beyond size, which
            // the loop condition then catches.
            pos += bytes + (bytes & 1);
        }
    }
}

}  // namespace

// Validates in dependency order: each size test comes before the reads it covers. The layout is
// filled along the way, so after an error it may be half set and must not be used.
BmpError inspectBmp(const std::uint8_t* d, std::int64_t size, BmpLayout& l, std::int64_t maxPixels) {
    l = BmpLayout{};
    if (size < 2 || d[0] != 'B' || d[1] != 'M') return BmpError::NotBmp;
    // 14 bytes of file header plus the 4-byte info header size read next.
    if (size < 18) return BmpError::Truncated;
    const std::uint32_t offBits = u32At(d + 10);
    const std::uint32_t infoSize = u32At(d + 14);
    const bool core = infoSize == 12;
    if (!core && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return BmpError::Unsupported;  // OS/2 2.x and unknown headers
    if (size < 14 + std::int64_t(infoSize)) return BmpError::Truncated;

    std::int64_t width, height;
    std::uint32_t clrUsed = 0;
    if (core) {
        width = u16At(d + 18);
        height = u16At(d + 20);
        l.bitCount = int(u16At(d + 24));
        l.compression = kBiRgb;
        l.paletteEntrySize = 3;
    } else {
        width = i32At(d + 18);
        height = i32At(d + 22);
        l.bitCount = int(u16At(d + 28));
        l.compression = u32At(d + 30);
        clrUsed = u32At(d + 46);
    }
    if (width <= 0 || height == 0) return BmpError::BadHeader;
    // A negative height means the top row is stored first.
    l.topDown = height < 0;
    height = height < 0 ? -height : height;  // 64-bit: INT_MIN negates safely
    // The sides are tested before the product, which therefore stays small enough for 64 bits.
    if (width > kMaxBmpSide || height > kMaxBmpSide || width * height > maxPixels) return BmpError::TooLarge;
    l.width = int(width);
    l.height = int(height);

    const std::uint32_t c = l.compression;
    // Offset just past the headers, and past the masks when they follow separately; the palette
    // starts here.
    std::int64_t tables = 14 + std::int64_t(infoSize);
    switch (l.bitCount) {
        case 1:
        case 4:
        case 8:
            if (!(c == kBiRgb || (c == kBiRle8 && l.bitCount == 8) || (c == kBiRle4 && l.bitCount == 4)))
                return BmpError::Unsupported;
            break;
        case 24:
            if (c != kBiRgb) return BmpError::Unsupported;
            break;
        case 16:
        case 32:
            if (c == kBiRgb) {
                if (l.bitCount == 16) {
                    // Without masks of its own, a 16-bit pixel is 5 bits per channel with the top
                    // bit unused.
                    l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
                } else {
                    l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF;
                }
            } else if (c == kBiBitfields || c == kBiAlphaBitfields) {
                // The masks follow the 40-byte header, inside the header when it is longer.
                const std::int64_t maskBytes = c == kBiBitfields ? 12 : 16;
                if (size < 14 + 40 + maskBytes) return BmpError::Truncated;
                for (int i = 0; i < 3; ++i) l.masks[i] = u32At(d + 54 + 4 * i);
                if (infoSize == 40) tables += maskBytes;
                // A 16-bit pixel has no bits above 15 for a mask to select.
                const std::uint32_t widest = l.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
                for (std::uint32_t m : l.masks)
                    if ((m & ~widest) != 0 || !contiguous(m)) return BmpError::BadHeader;
            } else {
                return BmpError::Unsupported;
            }
            break;
        default:
            return BmpError::Unsupported;  // 0 (JPEG, PNG), 2, 48, 64
    }
    // Run-length data is accepted bottom-up only, the order decodeRle assumes.
    if ((c == kBiRle4 || c == kBiRle8) && l.topDown) return BmpError::BadHeader;

    l.paletteOffset = tables;
    l.pixelOffset = offBits;
    if (l.bitCount <= 8) {
        const std::int64_t full = std::int64_t(1) << l.bitCount;
        // Zero, or more than the depth can index, means a full palette. For a 4-bit file with the
        // 12-byte header and no pixel offset, that is 16 entries of 3 bytes after byte 26, so
        // pixels start at 74.
        std::int64_t count = (clrUsed == 0 || clrUsed > full) ? full : clrUsed;
        if (l.pixelOffset == 0) l.pixelOffset = tables + count * l.paletteEntrySize;
        // Some writers leave out unused entries; the pixels begin where the file says.
        if (l.pixelOffset > tables) count = std::min(count, (l.pixelOffset - tables) / l.paletteEntrySize);
        // Reached when the gap before the pixels is too small for a single entry.
        if (count <= 0) return BmpError::BadHeader;
        if (tables + count * l.paletteEntrySize > size) return BmpError::Truncated;
        l.paletteCount = int(count);
    } else if (l.pixelOffset == 0) {
        l.pixelOffset = tables;
    }
    if (l.pixelOffset < tables) return BmpError::BadHeader;
    if (l.pixelOffset > size) return BmpError::Truncated;

    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, giving a stride of 12.
    l.stride = ((std::int64_t(l.width) * l.bitCount + 31) / 32) * 4;
    // Run-length data has no size that can be computed beforehand; decodeRle checks its position
    // as it goes.
    if (c == kBiRgb || c == kBiBitfields || c == kBiAlphaBitfields) {
        // The last row needs its pixels, not its padding.
        const std::int64_t lastRow = (std::int64_t(l.width) * l.bitCount + 7) / 8;
        if (l.pixelOffset + l.stride * (l.height - 1) + lastRow > size) return BmpError::Truncated;
    }
    return BmpError::None;
}

// Returns a null image when inspection or allocation fails. Damaged run-length data can still give
// a partly filled picture.
QImage decodeBmp(const std::uint8_t* data, std::int64_t size, std::int64_t maxPixels) {
    BmpLayout l;
    if (inspectBmp(data, size, l, maxPixels) != BmpError::None) return {};
    // Each scan line of this format is an array of QRgb, which the casts below rely on.
    QImage image(l.width, l.height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    QRgb colours[256];
    readPalette(data, l, colours);
    if (l.compression == kBiRle4 || l.compression == kBiRle8) {
        decodeRle(data, size, l, colours, image);
        return image;
    }
    const MaskReader masks(l);
    for (int i = 0; i < l.height; ++i) {
        const std::uint8_t* row = data + l.pixelOffset + std::int64_t(i) * l.stride;
        // Stored row 0 is the bottom of the picture unless the file is top-down.
        const int y = l.topDown ? i : l.height - 1 - i;
        decodeRow(l, colours, masks, row, reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
    return image;
}

// Input bytes run blue, green, red; the caller must supply 3 * width of them, and padding is not
// read.
void readBmp24Row(const std::uint8_t* in, int width, QRgb* out) {
    for (int x = 0; x < width; ++x, in += 3) out[x] = 0xFF000000u | (QRgb(in[2]) << 16) | (QRgb(in[1]) << 8) | in[0];
}

// Rounds up to a multiple of 4: width 5 needs 15 bytes and takes 16.
std::int64_t bmp24RowBytes(int width) { return (std::int64_t(width) * 3 + 3) & ~std::int64_t(3); }

std::int64_t bmp24FileSize(int width, int height) { return kBmp24HeaderSize + bmp24RowBytes(width) * height; }

// The caller provides the room. The fields must stay in this order, as each put call continues
// where the last one stopped.
void writeBmp24Header(std::uint8_t* out, int width, int height) {
    std::uint8_t* p = out;
    *p++ = 'B';
    *p++ = 'M';
    put32(p, std::uint32_t(bmp24FileSize(width, height)));
    put16(p, 0);
    put16(p, 0);
    put32(p, kBmp24HeaderSize);
    put32(p, 40);
    put32(p, std::uint32_t(width));
    put32(p, std::uint32_t(height));  // positive: bottom row first
    put16(p, 1);
    put16(p, 24);
    put32(p, kBiRgb);
    put32(p, std::uint32_t(bmp24RowBytes(width) * height));
    put32(p, 0);  // no resolution
    put32(p, 0);
    put32(p, 0);  // no colour table
    put32(p, 0);
}

// Writes bmp24RowBytes(width) bytes, padding included. The low byte of a QRgb is blue, so shifting
// upwards gives the file's order; alpha is dropped.
void writeBmp24Row(const QRgb* pixels, int width, std::uint8_t* out) {
    std::uint8_t* p = out;
    for (int x = 0; x < width; ++x) {
        const QRgb c = pixels[x];
        *p++ = std::uint8_t(c);
        *p++ = std::uint8_t(c >> 8);
        *p++ = std::uint8_t(c >> 16);
    }
    const std::int64_t pad = bmp24RowBytes(width) - std::int64_t(width) * 3;
    // encodeBmp24 hands over uninitialised memory, so padding left unwritten would put arbitrary
    // bytes in the output.
    std::memset(p, 0, size_t(pad));
}

QByteArray encodeBmp24(const QImage& source) {
    if (source.isNull()) return {};
    // Both formats hold a QRgb per pixel and can be read directly; others are converted first.
    const QImage image = (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // Left uninitialised because the header and the padded rows together cover the whole buffer.
    QByteArray out(qsizetype(bmp24FileSize(w, h)), Qt::Uninitialized);
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    writeBmp24Header(p, w, h);
    const std::int64_t stride = bmp24RowBytes(w);
    // Row i of the file comes from image line h - 1 - i, matching the positive height in the
    // header.
    for (int i = 0; i < h; ++i)
        writeBmp24Row(reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - i)), w,
                      p + kBmp24HeaderSize + std::int64_t(i) * stride);
    return out;
}

}  // namespace kivo
