#include "board/PageStore.h"

#include <lz4frame.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace kivo {

namespace {

LZ4F_preferences_t packPreferences(std::int64_t contentSize) {
    LZ4F_preferences_t prefs = LZ4F_INIT_PREFERENCES;
    // Small independent blocks pack fastest; reading a file packs every page it holds.
    prefs.frameInfo.blockSizeID = LZ4F_max64KB;
    prefs.frameInfo.blockMode = LZ4F_blockIndependent;
    prefs.frameInfo.contentSize = static_cast<unsigned long long>(contentSize);
    prefs.compressionLevel = 0;  // the fast default
    return prefs;
}

// A packing context and its output buffer, kept between pages: a fresh one per page costs
// more in page faults than the packing itself. Only what a page's packed bytes touch of the
// buffer becomes resident.
struct PackScratch {
    LZ4F_cctx* ctx = nullptr;
    std::unique_ptr<char[]> out;
    size_t capacity = 0;
    PackScratch() {
        if (LZ4F_isError(LZ4F_createCompressionContext(&ctx, LZ4F_VERSION))) throw std::bad_alloc();
    }
    ~PackScratch() { LZ4F_freeCompressionContext(ctx); }
    PackScratch(const PackScratch&) = delete;
    PackScratch& operator=(const PackScratch&) = delete;
};

// The scratches not in use, for whichever thread packs next (the window's, a file job's, the
// recovery writer's). A pool rather than a thread_local: MinGW's runtime faults or hangs
// running a thread_local's destructor as a worker thread ends.
class ScratchPool {
public:
    std::unique_ptr<PackScratch> take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                auto s = std::move(free_.back());
                free_.pop_back();
                return s;
            }
        }
        return std::make_unique<PackScratch>();
    }
    void give(std::unique_ptr<PackScratch> s) {
        std::lock_guard lock(mutex_);
        if (free_.size() < 2) free_.push_back(std::move(s));  // the window's and one worker's
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<PackScratch>> free_;
};

ScratchPool& scratchPool() {
    static ScratchPool pool;
    return pool;
}

// Packs bytes handed over piece by piece into one LZ4 frame.
class Packer {
public:
    explicit Packer(std::int64_t contentSize)
        : prefs_(packPreferences(contentSize)), own_(scratchPool().take()), s_(*own_) {
        // Room for the worst case of the whole frame, and a block's slack for piecewise input.
        const size_t need = LZ4F_compressFrameBound(size_t(contentSize), &prefs_) + 2 * 65536 + LZ4F_HEADER_SIZE_MAX;
        if (s_.capacity < need) {
            s_.out.reset();
            s_.capacity = 0;
            s_.out = std::make_unique_for_overwrite<char[]>(need);
            s_.capacity = need;
        }
        used_ += check(LZ4F_compressBegin(s_.ctx, s_.out.get(), s_.capacity, &prefs_));
    }

    void write(const std::uint8_t* data, size_t n) {
        used_ += check(LZ4F_compressUpdate(s_.ctx, s_.out.get() + used_, s_.capacity - used_, data, n, nullptr));
    }

    ~Packer() { scratchPool().give(std::move(own_)); }
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    QByteArray finish() {
        used_ += check(LZ4F_compressEnd(s_.ctx, s_.out.get() + used_, s_.capacity - used_, nullptr));
        return QByteArray(s_.out.get(), qsizetype(used_));
    }

private:
    static size_t check(size_t r) {
        if (LZ4F_isError(r)) throw std::bad_alloc();  // only a lack of room can fail here
        return r;
    }

    LZ4F_preferences_t prefs_;
    std::unique_ptr<PackScratch> own_;
    PackScratch& s_;
    size_t used_ = 0;
};

// Reads an LZ4 frame back piece by piece.
class Unpacker {
public:
    explicit Unpacker(const QByteArray& packed)
        : src_(reinterpret_cast<const std::uint8_t*>(packed.constData())), left_(size_t(packed.size())) {
        if (LZ4F_isError(LZ4F_createDecompressionContext(&ctx_, LZ4F_VERSION))) ctx_ = nullptr;
    }
    ~Unpacker() { LZ4F_freeDecompressionContext(ctx_); }
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    bool read(std::uint8_t* dst, size_t n) {
        if (!ctx_) return false;
        while (n > 0) {
            size_t produced = n, taken = left_;
            if (LZ4F_isError(LZ4F_decompress(ctx_, dst, &produced, src_, &taken, nullptr))) return false;
            if (produced == 0 && taken == 0) return false;
            src_ += taken;
            left_ -= taken;
            dst += produced;
            n -= produced;
        }
        return true;
    }

    bool skip(size_t n) {
        std::uint8_t scratch[4096];
        while (n > 0) {
            const size_t part = std::min(n, sizeof scratch);
            if (!read(scratch, part)) return false;
            n -= part;
        }
        return true;
    }

private:
    LZ4F_dctx* ctx_ = nullptr;
    const std::uint8_t* src_;
    size_t left_;
};

constexpr std::int64_t kPiece = 256 * 1024;

// The row as a file keeps it: translucent ink (a highlighter's, see Composition.h) laid over
// white. The row itself when it holds none, as almost every row.
const QRgb* overWhite(const QRgb* in, int width, std::vector<QRgb>& out) {
    int x = 0;
    while (x < width && (in[x] >> 24) == 0xFFu) ++x;
    if (x == width) return in;
    out.assign(in, in + width);
    for (; x < width; ++x) {
        const QRgb p = in[x];
        const QRgb a = p >> 24;
        if (a == 0xFFu) continue;
        const auto mix = [&](int shift) { return ((((p >> shift) & 0xFFu) * a + 255 * (255 - a) + 127) / 255) << shift; };
        out[size_t(x)] = 0xFF000000u | mix(16) | mix(8) | mix(0);
    }
    return out.data();
}

}  // namespace

StoredPage StoredPage::fromImage(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return {};
    const QImage image = (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    StoredPage page;
    page.bmpSize_ = bmp24FileSize(w, h);
    Packer packer(page.bmpSize_);
    std::uint8_t header[kBmp24HeaderSize];
    writeBmp24Header(header, w, h);
    packer.write(header, sizeof header);
    // Rows go bottom-up, a few at a time, through a buffer that stays in cache.
    const std::int64_t stride = bmp24RowBytes(w);
    const int rowsPerPiece = int(std::max<std::int64_t>(1, kPiece / stride));
    std::vector<std::uint8_t> piece(size_t(stride) * size_t(rowsPerPiece));
    std::vector<QRgb> row;
    for (int i = 0; i < h;) {
        const int n = std::min(rowsPerPiece, h - i);
        for (int k = 0; k < n; ++k)
            writeBmp24Row(overWhite(reinterpret_cast<const QRgb*>(image.constScanLine(h - 1 - (i + k))), w, row), w,
                          piece.data() + std::int64_t(k) * stride);
        packer.write(piece.data(), size_t(stride) * size_t(n));
        i += n;
    }
    page.packed_ = packer.finish();
    BmpLayout& l = page.layout_;
    l.width = w;
    l.height = h;
    l.bitCount = 24;
    l.pixelOffset = kBmp24HeaderSize;
    l.stride = stride;
    return page;
}

StoredPage StoredPage::fromBmp(const std::uint8_t* bmp, std::int64_t size, BmpError& error, std::int64_t maxPixels,
                               const std::function<void(std::int64_t)>& packed, std::int64_t piece) {
    StoredPage page;
    error = inspectBmp(bmp, size, page.layout_, maxPixels);
    if (error != BmpError::None) return {};
    page.bmpSize_ = size;
    Packer packer(size);
    for (std::int64_t at = 0; at < size;) {
        const std::int64_t n = packed ? std::min(std::max<std::int64_t>(piece, 1), size - at) : size - at;
        packer.write(bmp + at, size_t(n));
        at += n;
        if (packed) packed(n);
    }
    page.packed_ = packer.finish();
    return page;
}

struct StoredPage::Assembly::Impl {
    Impl(std::int64_t bytes, const BmpLayout& headers) : packer(bytes), size(bytes), layout(headers) {}
    Packer packer;
    std::int64_t size;
    BmpLayout layout;
};

StoredPage::Assembly::Assembly(std::int64_t size, const BmpLayout& layout)
    : impl_(std::make_unique<Impl>(size, layout)) {}

StoredPage::Assembly::~Assembly() = default;

void StoredPage::Assembly::add(const std::uint8_t* bytes, std::int64_t n) { impl_->packer.write(bytes, size_t(n)); }

StoredPage StoredPage::Assembly::finish() {
    StoredPage page;
    page.bmpSize_ = impl_->size;
    page.layout_ = impl_->layout;
    page.packed_ = impl_->packer.finish();
    return page;
}

bool StoredPage::writeBmp(std::uint8_t* out) const {
    if (isEmpty()) return true;
    Unpacker in(packed_);
    return in.read(out, size_t(bmpSize_));
}

QImage StoredPage::toImage(QImage reuse) const {
    if (isEmpty()) return {};
    const BmpLayout& l = layout_;
    if (l.bitCount == 24 && l.compression == kBiRgb) {
        // The board's own form: rows stream straight into the picture.
        QImage image = (reuse.size() == size() && reuse.format() == QImage::Format_RGB32 && reuse.isDetached())
                           ? std::move(reuse)
                           : QImage(size(), QImage::Format_RGB32);
        if (image.isNull()) return {};
        Unpacker in(packed_);
        if (!in.skip(size_t(l.pixelOffset))) return {};
        std::vector<std::uint8_t> row(size_t(l.stride));
        for (int i = 0; i < l.height; ++i) {
            // The last row may come without its padding.
            const std::int64_t at = l.pixelOffset + std::int64_t(i) * l.stride;
            const size_t n = size_t(std::min(l.stride, bmpSize_ - at));
            if (!in.read(row.data(), n)) return {};
            const int y = l.topDown ? i : l.height - 1 - i;
            readBmp24Row(row.data(), l.width, reinterpret_cast<QRgb*>(image.scanLine(y)));
        }
        return image;
    }
    QByteArray bmp(qsizetype(bmpSize_), Qt::Uninitialized);
    if (!writeBmp(reinterpret_cast<std::uint8_t*>(bmp.data()))) return {};
    return decodeBmp(reinterpret_cast<const std::uint8_t*>(bmp.constData()), bmpSize_);
}

}  // namespace kivo
