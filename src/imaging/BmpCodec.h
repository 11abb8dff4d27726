#pragma once
// Windows BMP pictures: the 24-bit form the board writes, and a reader for the variants that
// Windows programs write (1, 4, 8, 16, 24 and 32 bits; bottom-up and top-down; uncompressed,
// RLE4, RLE8 and bit fields), decoded into opaque 32-bit images.
#include <QByteArray>
#include <QImage>
#include <cstdint>

namespace kivo {

// The largest picture the reader accepts: once decoded a picture costs 4 bytes a pixel, so
// 8192 x 8192 is 256 MiB. No real screen comes near it; a damaged header asking for more is
// refused before anything is allocated.
inline constexpr std::int64_t kMaxBmpPixels = std::int64_t(8192) * 8192;
inline constexpr int kMaxBmpSide = 32767;

enum class BmpError { None, NotBmp, BadHeader, Unsupported, Truncated, TooLarge };

inline constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Where everything lies in one BMP file, as the headers say and the checks allow.
struct BmpLayout {
    int width = 0;
    int height = 0;  // always positive; topDown tells the row order
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::int64_t pixelOffset = 0;
    std::int64_t stride = 0;  // bytes per row of uncompressed data
    std::int64_t paletteOffset = 0;
    int paletteCount = 0;
    int paletteEntrySize = 4;
    std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue for 16 and 32 bits
};

// Checks the headers of the BMP file in data[0, size): everything the decoder will read lies
// inside it and makes sense. Pixels are not looked at. The decoder cannot fail on a picture
// that passes, except for want of memory.
BmpError inspectBmp(const std::uint8_t* data, std::int64_t size, BmpLayout& layout,
                    std::int64_t maxPixels = kMaxBmpPixels);

// The picture as a Format_RGB32 image of its own size; a null image when inspectBmp fails or
// memory runs out. RLE data that ends early or skips pixels leaves them in palette colour 0.
QImage decodeBmp(const std::uint8_t* data, std::int64_t size, std::int64_t maxPixels = kMaxBmpPixels);

// One row of a 24-bit picture as it lies in the file, into opaque 32-bit pixels.
void readBmp24Row(const std::uint8_t* in, int width, QRgb* out);

// The 24-bit form: a 14-byte file header, a 40-byte information header, then the rows from
// the bottom up, each padded with zeros to a multiple of 4 bytes.
inline constexpr int kBmp24HeaderSize = 54;
std::int64_t bmp24RowBytes(int width);
std::int64_t bmp24FileSize(int width, int height);
void writeBmp24Header(std::uint8_t* out, int width, int height);
void writeBmp24Row(const QRgb* pixels, int width, std::uint8_t* out);
QByteArray encodeBmp24(const QImage& image);

}  // namespace kivo
