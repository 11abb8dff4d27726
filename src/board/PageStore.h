#pragma once
// Pages off the board. Each stored page is kept as the BMP file that a board file holds for
// it, compressed with LZ4, so that a stored page costs about what its ink costs and saving
// only has to unpack it into place. A stored page never changes: copies share its bytes.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/BmpCodec.h"

namespace kivo {

class StoredPage {
public:
    // A page stored empty: 0 x 0 pixels, no bytes in a board file.
    StoredPage() = default;

    // The page as a 24-bit BMP. An image with no pixels gives an empty page.
    static StoredPage fromImage(const QImage& page);

    // A BMP file as read from a board file, kept byte for byte. Headers that the decoder
    // cannot use give an empty page and the reason in `error`. `packed`, when given, is
    // told the bytes taken after each piece of at most `piece` bytes.
    static StoredPage fromBmp(const std::uint8_t* bmp, std::int64_t size, BmpError& error,
                              std::int64_t maxPixels = kMaxBmpPixels,
                              const std::function<void(std::int64_t)>& packed = {}, std::int64_t piece = 1 << 20);

    // A BMP file of `size` bytes handed over piece by piece, as a board file inflates, so that
    // no more than a piece of it is ever held unpacked. `layout` is what inspectBmp found in
    // its headers. The page is the one fromBmp makes of the whole file.
    class Assembly {
    public:
        Assembly(std::int64_t size, const BmpLayout& layout);
        ~Assembly();
        Assembly(const Assembly&) = delete;
        Assembly& operator=(const Assembly&) = delete;
        void add(const std::uint8_t* bytes, std::int64_t n);
        // Once all `size` bytes were added.
        StoredPage finish();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    bool isEmpty() const { return bmpSize_ == 0; }
    QSize size() const { return {layout_.width, layout_.height}; }
    // Bytes of the picture in a board file: 0 for an empty page.
    std::int64_t bmpSize() const { return bmpSize_; }
    std::int64_t compressedSize() const { return packed_.size(); }
    // Whether `other` is this page or a copy of it (they share their bytes).
    bool isSameAs(const StoredPage& other) const {
        return bmpSize_ == other.bmpSize_ && packed_.constData() == other.packed_.constData();
    }

    // Unpacks the BMP file into out[0, bmpSize()). False only when memory runs out.
    bool writeBmp(std::uint8_t* out) const;

    // The picture as a Format_RGB32 image of its own size; `reuse` lends its pixels when it
    // has that size and nothing else shares them. Null for an empty page or without memory.
    QImage toImage(QImage reuse = {}) const;

private:
    QByteArray packed_;  // an LZ4 frame of the BMP file
    std::int64_t bmpSize_ = 0;
    BmpLayout layout_;
};

using PageList = std::vector<StoredPage>;

}  // namespace kivo
