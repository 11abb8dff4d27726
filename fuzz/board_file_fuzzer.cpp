// Feeds arbitrary bytes to the board file reader and to the BMP reader, as a damaged or
// hostile file would reach them, and checks what they accept round-trips.
#include <cstdint>
#include <cstdlib>

#include "board/BoardFile.h"
#include "imaging/BmpCodec.h"

using namespace kivo;

namespace {
// Small pictures keep each run quick; the bound itself is tested elsewhere.
constexpr std::int64_t kPixels = std::int64_t(1) << 16;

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
    if (!readBoardFile(data, std::int64_t(size), pages, nullptr, kPixels).ok()) {
        require(pages.empty());
        return 0;
    }
    for (const StoredPage& page : pages) {
        const QImage image = page.toImage();
        require(!image.isNull() && image.size() == page.size());
        const StoredPage again = StoredPage::fromImage(image);
        require(again.toImage() == image);
    }
    RecordArea area;
    require(buildRecordArea(pages, area).ok());
    return 0;
}
