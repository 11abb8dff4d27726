// Feeds arbitrary bytes to the board file reader and to the BMP reader, as a damaged or
// hostile file would reach them, and checks what they accept round-trips. The board file is
// read both ways, as a stream and in one go, which must agree on everything.
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "board/BoardFile.h"
#include "imaging/BmpCodec.h"

using namespace kivo;

namespace {
// Small pictures and small limits keep each run quick and reach every bound; the real limits
// are tested elsewhere.
constexpr std::int64_t kPixels = std::int64_t(1) << 16;

BoardLimits fuzzLimits() {
    BoardLimits l;
    l.maxPages = 8;
    l.maxPixels = 4 * kPixels;
    l.maxPicturePixels = kPixels;
    l.stepBytes = 4096;
    l.stepPages = 2;
    return l;
}

// Checks the bar is shown once, hidden once, and moves only forward within its range.
struct CheckedProgress final : FileProgress {
    int maximum = -1, last = 0, begins = 0, ends = 0;
    void begin(int m) override {
        maximum = m;
        ++begins;
    }
    void step(int p) override {
        if (begins != 1 || ends != 0 || p < last || p > maximum) __builtin_trap();
        last = p;
    }
    void end() override { ++ends; }
};

void require(bool ok) {
    if (!ok) __builtin_trap();
}

// The record area, all of it read by libdeflate with the right check value, where zlib stops
// with an error before its end.
bool libdeflateReadsWhatZlibRefuses(const std::uint8_t* data, std::int64_t size) {
    if (size < 6) return false;
    const std::int64_t length =
        std::int64_t(data[0]) | std::int64_t(data[1]) << 8 | std::int64_t(data[2]) << 16 | std::int64_t(data[3]) << 24;
    std::vector<std::uint8_t> out(size_t(length) + 1);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t taken = 0, produced = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, data + 4, size_t(size - 4), out.data(), size_t(length), &taken, &produced);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS || std::int64_t(produced) != length) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<std::uint8_t*>(data + 4);
    z.avail_in = uInt(size - 4);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int zr = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return zr == Z_DATA_ERROR && std::int64_t(z.total_out) < length;
}

void roundTrip(const QImage& image) {
    const QByteArray bmp = encodeBmp24(image);
    const QImage back = decodeBmp(reinterpret_cast<const std::uint8_t*>(bmp.constData()), bmp.size());
    require(back == image.convertToFormat(QImage::Format_RGB32));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    BmpLayout layout;
    const bool valid = inspectBmp(data, std::int64_t(size), layout, kPixels) == BmpError::None;
    const QImage picture = decodeBmp(data, std::int64_t(size), kPixels);
    require(valid == !picture.isNull());
    if (valid) {
        require(picture.width() == layout.width && picture.height() == layout.height);
        roundTrip(picture);
    }

    PageList pages;
    CheckedProgress progress;
    const BoardLimits limits = fuzzLimits();
    BoardLimits streamed = limits;
    streamed.wholeInflateBytes = 0;
    const BoardFileResult read = readBoardFile(data, std::int64_t(size), pages, &progress, streamed);
    require(progress.begins == progress.ends && progress.begins <= 1);
    require(!boardFileMessage(read, QStringLiteral("x.wbf"), false).isEmpty() == !read.ok());
    if (!read.ok()) require(pages.empty());
    // Read in one go where that is built in: the same outcome, the same pages.
    if (wholeInflateBuiltIn()) {
        PageList again;
        CheckedProgress second;
        const BoardFileResult other = readBoardFile(data, std::int64_t(size), again, &second, limits);
        require(second.begins == second.ends && second.begins <= 1);
        if (other.error != read.error || other.record != read.record) {
            // The one way they may differ: a stream zlib refuses that libdeflate reads whole
            // with the right check value (it takes the forbidden length codes 286 and 287).
            require(read.error == BoardFileError::BadStream && other.error != BoardFileError::BadStream);
            require(libdeflateReadsWhatZlibRefuses(data, std::int64_t(size)));
        } else {
            require(again.size() == pages.size());
            for (size_t i = 0; i < pages.size(); ++i)
                require(again[i].bmpSize() == pages[i].bmpSize() && again[i].toImage() == pages[i].toImage());
        }
    }
    if (!read.ok()) return 0;
    require(std::int64_t(pages.size()) <= limits.maxPages);
    // A file without a picture reads as an empty board: nothing to save again.
    if (pages.empty()) return 0;
    for (const StoredPage& page : pages) {
        const QImage image = page.toImage();
        require(!image.isNull() && image.size() == page.size());
        const StoredPage again = StoredPage::fromImage(image);
        require(again.toImage() == image);
    }
    // What was read can be saved again under the same limits, deflated in pieces on two
    // threads, and reads back as the same pages.
    RecordArea area;
    require(buildRecordArea(pages, area, limits).ok());
    CompressedBoard saved;
    require(compressRecordArea(area, saved, nullptr, 2).ok());
    PageList back;
    require(readBoardFile(saved.bytes.get(), saved.length, back, nullptr, streamed).ok());
    require(back.size() == pages.size());
    for (size_t i = 0; i < pages.size(); ++i) require(back[i].toImage() == pages[i].toImage());
    return 0;
}
