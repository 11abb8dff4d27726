// Feeds arbitrary bytes to the board file reader and to the BMP reader, as a damaged or
// hostile file would reach them, and checks what they accept round-trips.
#include <cstdint>
#include <cstdlib>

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
    const BoardFileResult read = readBoardFile(data, std::int64_t(size), pages, &progress, limits);
    require(progress.begins == progress.ends && progress.begins <= 1);
    require(!boardFileMessage(read, QStringLiteral("x.wbf"), false).isEmpty() == !read.ok());
    if (!read.ok()) {
        require(pages.empty());
        return 0;
    }
    require(!pages.empty() && std::int64_t(pages.size()) <= limits.maxPages);
    for (const StoredPage& page : pages) {
        const QImage image = page.toImage();
        require(!image.isNull() && image.size() == page.size());
        const StoredPage again = StoredPage::fromImage(image);
        require(again.toImage() == image);
    }
    // What was read can be saved again under the same limits.
    RecordArea area;
    require(buildRecordArea(pages, area, limits).ok());
    return 0;
}
