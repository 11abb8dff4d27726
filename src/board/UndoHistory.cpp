#include "board/UndoHistory.h"

#include <lz4.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace kivo {

namespace {

// A few threads kept for the big steps: a whole-page undo at 4K is memory bound, and one core
// alone cannot move a page in the time a user notices.
class Workers {
public:
    static Workers& instance() {
        static Workers workers;
        return workers;
    }

    // job(i) for every i below `count`, on the workers and the calling thread; returns when all
    // are done. Small jobs, or `parallel` false, stay on the calling thread.
    void run(std::size_t count, bool parallel, const std::function<void(std::size_t)>& job) {
        if (!parallel || count < 2 || threads() == 0) {
            for (std::size_t i = 0; i < count; ++i) job(i);
            return;
        }
        std::lock_guard one(runMutex_);  // histories on two threads take turns
        {
            std::unique_lock lock(mutex_);
            // A worker still holding the last job must let go of it before the next is set.
            idle_.wait(lock, [&] { return busy_ == 0; });
            job_ = &job;
            count_ = count;
            next_.store(0);
            ++generation_;
        }
        wake_.notify_all();
        work(job, count);
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return busy_ == 0 && next_.load() >= count; });
        job_ = nullptr;
    }

private:
    Workers() = default;
    ~Workers() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    std::size_t threads() {
        std::call_once(started_, [&] {
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            try {
                for (unsigned i = 1; i < std::min(cores, 8u); ++i) threads_.emplace_back([this] { loop(); });
            } catch (const std::system_error&) {
                // Fewer helpers, or none: the calling thread does the rest.
            }
        });
        return threads_.size();
    }

    void work(const std::function<void(std::size_t)>& job, std::size_t count) {
        for (std::size_t i; (i = next_.fetch_add(1)) < count;) job(i);
    }

    void loop() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (generation_ != seen && job_); });
            if (stop_) return;
            seen = generation_;
            const auto* job = job_;
            const std::size_t count = count_;
            ++busy_;
            lock.unlock();
            work(*job, count);
            lock.lock();
            if (--busy_ == 0) idle_.notify_all();
        }
    }

    std::once_flag started_;
    std::vector<std::thread> threads_;
    std::mutex runMutex_, mutex_;
    std::condition_variable wake_, idle_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::uint64_t generation_ = 0;
    int busy_ = 0;
    bool stop_ = false;
};

// Below this many bytes of pixels to write or read, waking the workers costs more than it saves.
constexpr std::size_t kParallelBytes = std::size_t(1) << 20;

// Runs `job` over `count` items in parallel, and throws on the caller's thread what a job threw.
template <typename Job>
void runAll(std::size_t count, bool parallel, Job job) {
    std::vector<std::exception_ptr> failed(count);
    Workers::instance().run(count, parallel, [&](std::size_t i) {
        try {
            job(i);
        } catch (...) {
            failed[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

// From this many bytes of pixels to write, a step's pixels would not stay in cache anyway.
constexpr std::size_t kStreamBytes = std::size_t(8) << 20;

// Kept between calls, one per thread: a band's block is unpacked or gathered here.
std::vector<char>& scratch(std::size_t size) {
    thread_local std::vector<char> buffer;
    if (buffer.size() < size) buffer.resize(size);
    return buffer;
}

// Writing a whole page, the pixels go past the cache: a page does not fit in it, and the
// screen reads them back from memory anyway. Streaming stores spare the read of every line
// before its write, a third of the traffic of a copy.
#if defined(__SSE2__)
constexpr bool kStreams = true;

void streamRow(std::uint32_t* p, const std::uint32_t* from, std::uint32_t colour, std::size_t n) {
    while (n > 0 && (reinterpret_cast<std::uintptr_t>(p) & 15)) {
        *p++ = from ? *from++ : colour;
        --n;
    }
    const __m128i fill = _mm_set1_epi32(int(colour));
    for (; n >= 16; n -= 16, p += 16) {
        auto* out = reinterpret_cast<__m128i*>(p);
        if (from) {
            const auto* in = reinterpret_cast<const __m128i*>(from);
            const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), c = _mm_loadu_si128(in + 2),
                          d = _mm_loadu_si128(in + 3);
            _mm_stream_si128(out, a), _mm_stream_si128(out + 1, b), _mm_stream_si128(out + 2, c),
                _mm_stream_si128(out + 3, d);
            from += 16;
        } else {
            _mm_stream_si128(out, fill), _mm_stream_si128(out + 1, fill), _mm_stream_si128(out + 2, fill),
                _mm_stream_si128(out + 3, fill);
        }
    }
    for (; n > 0; --n) *p++ = from ? *from++ : colour;
}

// Streamed stores are seen by other threads only after this.
void endStreaming() { _mm_sfence(); }
#else
constexpr bool kStreams = false;
void streamRow(std::uint32_t* p, const std::uint32_t* from, std::uint32_t colour, std::size_t n) {
    if (from)
        std::memcpy(p, from, n * 4);
    else
        std::fill_n(p, n, colour);
}
void endStreaming() {}
#endif

void fillRow(std::uint32_t* p, int n, std::uint32_t colour, bool stream) {
    if (stream) return streamRow(p, nullptr, colour, std::size_t(n));
    // White, black and greys have four equal bytes: memset is the fastest fill there is.
    const auto byte = std::uint8_t(colour);
    if (colour == std::uint32_t(byte) * 0x01010101u)
        std::memset(p, byte, std::size_t(n) * 4);
    else
        std::fill_n(p, n, colour);
}

void copyRow(void* to, const void* from, std::size_t bytes, bool stream) {
    if (stream)
        streamRow(static_cast<std::uint32_t*>(to), static_cast<const std::uint32_t*>(from), 0, bytes / 4);
    else
        std::memcpy(to, from, bytes);
}

// The one colour of a tile's pixels, if it has one. `row(y)` gives the tile's row y.
template <typename Row>
bool oneColour(const QRect& t, Row row, std::uint32_t& colour) {
    colour = row(0)[0];
    for (int y = 0; y < t.height(); ++y) {
        const std::uint32_t* p = row(y);
        for (int x = 0; x < t.width(); ++x)
            if (p[x] != colour) return false;
    }
    return true;
}

// Tiles [first, first + count) of `tiles`, one band: they share their top and their height.
struct BandRange {
    std::size_t first, count;
};

std::vector<BandRange> bandsOf(const std::vector<QRect>& tiles) {
    std::vector<BandRange> bands;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (i == 0 || tiles[i].top() != tiles[i - 1].top() || tiles[i].height() != tiles[i - 1].height())
            bands.push_back({i, 0});
        ++bands.back().count;
    }
    return bands;
}

// Rows of a band per block: about this many bytes, so that a block unpacked on its way to
// the page stays in a core's cache. LZ4 looks back 64 KiB at most, so little is lost.
constexpr std::size_t kBlockBytes = std::size_t(128) << 10;

// Pixels as runs: a 16-bit header, the top bit set for a run of one colour (then the colour)
// and clear for pixels as they are (then the pixels), the rest the count less one. Ink on a
// board is long runs of paper between short ones of ink: unpacked as runs, a page is written
// about as fast as it is filled, where LZ4 alone spends its time on the many short matches.
constexpr std::size_t kShortestRun = 4, kLongestCount = 0x8000;

// The runs of `n` pixels into `out`; at most 5 n + 16 bytes.
std::size_t encodeRuns(const std::uint32_t* px, std::size_t n, char* out) {
    char* const start = out;
    auto header = [&](std::size_t count, bool run) {
        const auto h = std::uint16_t((count - 1) | (run ? 0x8000u : 0u));
        std::memcpy(out, &h, 2);
        out += 2;
    };
    auto asTheyAre = [&](const std::uint32_t* from, std::size_t count) {
        while (count > 0) {
            const std::size_t k = std::min(count, kLongestCount);
            header(k, false);
            std::memcpy(out, from, k * 4);
            out += k * 4, from += k, count -= k;
        }
    };
    std::size_t pending = 0, i = 0;
    while (i < n) {
        std::size_t j = i + 1;
        while (j < n && px[j] == px[i]) ++j;
        if (j - i >= kShortestRun) {
            asTheyAre(px + pending, i - pending);
            for (std::size_t k = i; k < j;) {
                const std::size_t count = std::min(j - k, kLongestCount);
                header(count, true);
                std::memcpy(out, px + i, 4);
                out += 4, k += count;
            }
            pending = j;
        }
        i = j;
    }
    asTheyAre(px + pending, n - pending);
    return std::size_t(out - start);
}

// Reads runs back, any number of pixels at a time; false once the runs are damaged.
class RunReader {
public:
    RunReader(const char* begin, const char* end) : at_(begin), end_(end) {}

    // `to` has room for kSlack pixels more than `n`, and the runs are followed by kSlack pixels
    // more than their end: runs are filled and short stretches moved four pixels at a time.
    static constexpr std::size_t kSlack = 4;
    bool take(std::uint32_t* to, std::size_t n) {
        while (n > 0) {
            if (left_ == 0 && !next()) return false;
            const std::size_t k = std::min(n, left_);
            if (run_) {
#if defined(__SSE2__)
                const __m128i colour = _mm_set1_epi32(int(colour_));
                for (std::size_t i = 0; i < k; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), colour);
#else
                std::fill_n(to, k, colour_);
#endif
            } else {
#if defined(__SSE2__)
                // The few pixels between two runs: one move, the source too has slack.
                if (k <= 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(at_)));
                else
#endif
                    std::memcpy(to, at_, k * 4);
                at_ += k * 4;
            }
            to += k, n -= k, left_ -= k;
        }
        return true;
    }
    bool finished() const { return left_ == 0 && at_ == end_; }

private:
    bool next() {
        if (end_ - at_ < 2) return false;
        std::uint16_t h;
        std::memcpy(&h, at_, 2);
        at_ += 2;
        run_ = h & 0x8000u;
        left_ = std::size_t(h & 0x7fffu) + 1;
        if (run_) {
            if (end_ - at_ < 4) return false;
            std::memcpy(&colour_, at_, 4);
            at_ += 4;
        } else if (std::size_t(end_ - at_) < left_ * 4) {
            return false;
        }
        return true;
    }

    const char* at_;
    const char* end_;
    std::size_t left_ = 0;
    bool run_ = false;
    std::uint32_t colour_ = 0;
};

// One band of one side, packed: its blocks, with offsets into `bytes`.
struct PackedBand {
    QByteArray bytes;
    std::vector<TilePixels::Block> blocks;
};

// Packs one band of one side. `row(i, y)` gives row y of tile i; `whole`, when not null, holds
// the band's rows already side by side (the page itself, when the band spans all of it).
template <typename Row>
PackedBand packBand(const std::vector<QRect>& tiles, BandRange band, TilePixels& side, Row row,
                    const std::uint32_t* whole) {
    std::size_t rowBytes = 0, allBytes = 0;
    for (std::size_t i = band.first; i < band.first + band.count; ++i) {
        const QRect& t = tiles[i];
        side.solid[i] = oneColour(
                            t, [&](int y) { return row(i, y); }, side.colour[i])
                            ? 1
                            : 0;
        if (!side.solid[i]) rowBytes += std::size_t(t.width()) * 4;
        allBytes += std::size_t(t.width()) * 4;
    }
    const int height = tiles[band.first].height();
    TilePixels::Block block;
    block.firstTile = int(band.first);
    block.tileCount = int(band.count);
    PackedBand out;
    if (rowBytes == 0) {
        block.rows = height;
        out.blocks.push_back(block);
        return out;
    }
    const int rowsPerBlock = int(std::clamp<std::size_t>(kBlockBytes / rowBytes, 1, std::size_t(height)));
    const std::size_t most = rowBytes * std::size_t(rowsPerBlock);
    const std::size_t mostRuns = most / 4 * 5 + 16;
    if (mostRuns > std::size_t(LZ4_MAX_INPUT_SIZE)) throw std::bad_alloc();
    const int bound = LZ4_compressBound(int(mostRuns));
    thread_local std::vector<char> runs, packed;
    if (runs.size() < mostRuns) runs.resize(mostRuns);
    if (packed.size() < std::size_t(bound)) packed.resize(std::size_t(bound));
    for (int top = 0; top < height; top += rowsPerBlock) {
        const int rows = std::min(rowsPerBlock, height - top);
        const char* in = nullptr;
        if (whole && rowBytes == allBytes) {
            in = reinterpret_cast<const char*>(whole) + rowBytes * std::size_t(top);
        } else {
            char* gathered = scratch(most).data();
            in = gathered;
            for (int y = top; y < top + rows; ++y)
                for (std::size_t i = band.first; i < band.first + band.count; ++i) {
                    if (side.solid[i]) continue;
                    const std::size_t n = std::size_t(tiles[i].width()) * 4;
                    std::memcpy(gathered, row(i, y), n);
                    gathered += n;
                }
        }
        const std::size_t raw =
            encodeRuns(reinterpret_cast<const std::uint32_t*>(in), rowBytes / 4 * std::size_t(rows), runs.data());
        const int size = LZ4_compress_default(runs.data(), packed.data(), int(raw), bound);
        if (size <= 0) throw std::bad_alloc();
        const std::size_t pixels = rowBytes * std::size_t(rows);
        block.top = top;
        block.rows = rows;
        block.offset = int(out.bytes.size());
        // Noise does not shrink: kept as it is, it costs no more and comes back as a plain copy.
        block.stored = std::size_t(size) >= pixels;
        block.raw = int(block.stored ? pixels : raw);
        block.size = block.stored ? block.raw : size;
        out.bytes.append(block.stored ? in : packed.data(), block.size);
        out.blocks.push_back(block);
    }
    return out;
}

// Gathers the packed bands of one side into it.
void joinBands(TilePixels& side, std::vector<PackedBand>& bands) {
    qsizetype total = 0;
    std::size_t blocks = 0;
    for (const PackedBand& b : bands) {
        total += b.bytes.size();
        blocks += b.blocks.size();
    }
    if (total > std::numeric_limits<int>::max()) throw std::bad_alloc();
    side.packed.reserve(total);
    side.blocks.reserve(blocks);
    for (PackedBand& b : bands) {
        for (TilePixels::Block block : b.blocks) {
            block.offset += int(side.packed.size());
            side.packedRaw += block.raw;
            side.blocks.push_back(block);
        }
        side.packed.append(b.bytes);
        b = PackedBand();
    }
}

// A run of a band's row: tiles side by side of one colour, or taken from the unpacked block.
struct Run {
    int left, width;
    bool solid;
    std::uint32_t colour;
    std::size_t at;  // in a row of the unpacked block
};

// Writes one block of one side back into the page, whose pixels start at `bits`; the area
// written, empty when the block is damaged.
QRect restoreBlock(const std::vector<QRect>& tiles, const TilePixels& side, const TilePixels::Block& block, uchar* bits,
                   qsizetype stride, const QRect& pageRect, bool stream) {
    thread_local std::vector<Run> runs;  // kept: no allocation per block
    runs.clear();
    QRect changed;
    std::size_t rowBytes = 0;
    for (int i = block.firstTile; i < block.firstTile + block.tileCount; ++i) {
        const QRect& t = tiles[std::size_t(i)];
        const bool solid = side.solid[std::size_t(i)];
        const std::size_t at = rowBytes;
        if (!solid) rowBytes += std::size_t(t.width()) * 4;
        // A page that has since become smaller (never in practice) takes what still fits.
        if (!pageRect.contains(t)) continue;
        changed |= QRect(t.left(), t.top() + block.top, t.width(), block.rows);
        const std::uint32_t colour = solid ? side.colour[std::size_t(i)] : 0;
        if (!runs.empty()) {
            Run& l = runs.back();
            const bool joins = l.left + l.width == t.left() && l.solid == solid &&
                               (solid ? l.colour == colour : l.at + std::size_t(l.width) * 4 == at);
            if (joins) {
                l.width += t.width();
                continue;
            }
        }
        runs.push_back({t.left(), t.width(), solid, colour, at});
    }
    if (runs.empty()) return {};
    const QRect& first = tiles[std::size_t(block.firstTile)];
    if (block.top < 0 || block.rows <= 0 || block.top + block.rows > first.height()) return {};
    if ((block.raw > 0) != (rowBytes > 0) || (block.stored && block.size != block.raw)) return {};
    const char* packed = side.packed.constData() + block.offset;
    uchar* const rows = bits + stride * (first.top() + block.top);
    if (block.stored) {
        if (std::size_t(block.raw) != rowBytes * std::size_t(block.rows)) return {};
        for (int y = 0; y < block.rows; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(rows + stride * y);
            for (const Run& r : runs) {
                if (r.solid)
                    fillRow(row + r.left, r.width, r.colour, stream);
                else
                    copyRow(row + r.left, packed + rowBytes * std::size_t(y) + r.at, std::size_t(r.width) * 4, stream);
            }
        }
        return changed;
    }
    const char* in = nullptr;
    if (block.raw > 0) {
        char* raw = scratch(std::size_t(block.raw) + RunReader::kSlack * 4).data();
        if (LZ4_decompress_safe(packed, raw, block.size, block.raw) != block.raw) return {};
        in = raw;
    }
    RunReader reader(in, in + block.raw);
    // A row's pixels are unpacked here first, so that the page's rows are written whole.
    thread_local std::vector<std::uint32_t> unpacked;
    unpacked.resize(rowBytes / 4 + RunReader::kSlack);
    const char* const rowIn = reinterpret_cast<const char*>(unpacked.data());
    for (int y = 0; y < block.rows; ++y) {
        if (rowBytes > 0 && !reader.take(unpacked.data(), rowBytes / 4)) return {};
        auto* row = reinterpret_cast<std::uint32_t*>(rows + stride * y);
        for (const Run& r : runs) {
            if (r.solid)
                fillRow(row + r.left, r.width, r.colour, stream);
            else
                copyRow(row + r.left, rowIn + r.at, std::size_t(r.width) * 4, stream);
        }
    }
    return reader.finished() ? changed : QRect();
}

// Writes one side of a step back into the page, its blocks in parallel when there is much to do.
QRect scatter(const UndoStep& step, const TilePixels& side, QImage& page) {
    const std::size_t tiles = step.tiles.size();
    if (side.blocks.empty() || side.solid.size() != tiles || side.colour.size() != tiles) return {};
    for (const TilePixels::Block& b : side.blocks)
        if (b.firstTile < 0 || b.tileCount <= 0 || std::size_t(b.firstTile) + std::size_t(b.tileCount) > tiles ||
            b.offset < 0 || b.size < 0 || b.raw < 0 || qsizetype(b.offset) + b.size > side.packed.size())
            return {};
    // bits() once here: it may detach the page, which the blocks must not race to do.
    uchar* const bits = page.bits();
    const qsizetype stride = page.bytesPerLine();
    const QRect pageRect = page.rect();
    std::size_t bytes = 0;
    for (const QRect& t : step.tiles) bytes += std::size_t(t.width()) * std::size_t(t.height()) * 4;
    const bool stream = kStreams && bytes >= kStreamBytes;
    std::vector<QRect> changed(side.blocks.size());
    runAll(side.blocks.size(), bytes >= kParallelBytes, [&](std::size_t b) {
        changed[b] = restoreBlock(step.tiles, side, side.blocks[b], bits, stride, pageRect, stream);
        if (stream) endStreaming();
    });
    QRect all;
    for (const QRect& r : changed) all |= r;
    return all;
}

}  // namespace

namespace {
constexpr std::size_t kChunkTiles = 64;
constexpr std::size_t kTilePixels = std::size_t(ChangeRecorder::kTile) * ChangeRecorder::kTile;
// Chunks kept between gestures: a stroke's worth; a whole page's would hold 32 MB at 4K for good.
constexpr std::size_t kKeptChunks = 8;
}  // namespace

void ChangeRecorder::release() {
    for (const Kept& k : tiles_) {
        const int col = k.rect.left() / kTile, row = k.rect.top() / kTile;
        if (col < cols_ && row < rows_) kept_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)] = 0;
    }
    tiles_.clear();
    last_ = QRect();
    if (chunks_.size() > kKeptChunks) chunks_.resize(kKeptChunks);
}

void ChangeRecorder::begin() {
    release();
    active_ = true;
}

void ChangeRecorder::cancel() {
    release();
    active_ = false;
}

// A grid for a page of `size`; tiles kept for another size stay, where they still are.
void ChangeRecorder::regrid(QSize size) {
    size_ = size;
    cols_ = (size.width() + kTile - 1) / kTile;
    rows_ = (size.height() + kTile - 1) / kTile;
    kept_.assign(std::size_t(cols_) * std::size_t(rows_), 0);
    last_ = QRect();
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const int col = tiles_[i].rect.left() / kTile, row = tiles_[i].rect.top() / kTile;
        if (col < cols_ && row < rows_)
            kept_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)] = std::uint32_t(i + 1);
    }
}

std::uint32_t* ChangeRecorder::slot(std::size_t index) {
    const std::size_t chunk = index / kChunkTiles;
    // Left uninitialised: every pixel of a slot used is copied in before it is read.
    while (chunks_.size() <= chunk)
        chunks_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(kChunkTiles * kTilePixels));
    return chunks_[chunk].get() + index % kChunkTiles * kTilePixels;
}

void ChangeRecorder::aboutToChange(const QImage& page, const QRect& area) {
    if (!active_ || page.isNull() || page.depth() != 32) return;
    const QRect inside = area.intersected(page.rect());
    if (inside.isEmpty()) return;
    if (page.size() != size_) regrid(page.size());
    // Tiles as columns and rows.
    const QRect span(QPoint(inside.left() / kTile, inside.top() / kTile),
                     QPoint(inside.right() / kTile, inside.bottom() / kTile));
    // A stroke's segments mostly fall in the tiles of the one before.
    if (last_.contains(span)) return;
    const uchar* const bits = page.constBits();
    const qsizetype stride = page.bytesPerLine();
    for (int row = span.top(); row <= span.bottom(); ++row) {
        std::uint32_t* const kept = kept_.data() + std::size_t(row) * std::size_t(cols_);
        for (int col = span.left(); col <= span.right(); ++col) {
            if (kept[col] != 0) continue;
            const QRect tile = QRect(col * kTile, row * kTile, kTile, kTile).intersected(page.rect());
            std::uint32_t* const pixels = slot(tiles_.size());
            const uchar* from = bits + stride * tile.top() + qsizetype(tile.left()) * 4;
            std::uint32_t* to = pixels;
            for (int y = 0; y < tile.height(); ++y, from += stride, to += kTile)
                std::memcpy(to, from, std::size_t(tile.width()) * 4);
            tiles_.push_back({tile, pixels});
            kept[col] = std::uint32_t(tiles_.size());
        }
    }
    last_ = span;
}

bool ChangeRecorder::keepsAny(const QRect& area) const {
    if (tiles_.empty()) return false;
    const QRect inside = area.intersected(QRect(QPoint(0, 0), size_));
    if (inside.isEmpty()) return false;
    for (int row = inside.top() / kTile; row <= inside.bottom() / kTile; ++row)
        for (int col = inside.left() / kTile; col <= inside.right() / kTile; ++col)
            if (kept_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)] != 0) return true;
    return false;
}

void ChangeRecorder::absorb(ChangeRecorder& other) {
    if (&other == this) return;
    if (size_.isEmpty()) regrid(other.size_);
    for (const Kept& k : other.tiles_) {
        const int col = k.rect.left() / kTile, row = k.rect.top() / kTile;
        // Both keeping one tile means they joined too late to tell which was first: this one's stays.
        if (col < cols_ && row < rows_ && kept_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)] != 0)
            continue;
        std::uint32_t* const pixels = slot(tiles_.size());
        std::memcpy(pixels, k.pixels, kTilePixels * 4);
        tiles_.push_back({k.rect, pixels});
        if (col < cols_ && row < rows_)
            kept_[std::size_t(row) * std::size_t(cols_) + std::size_t(col)] = std::uint32_t(tiles_.size());
    }
    last_ = QRect();
    other.cancel();
}

UndoStep ChangeRecorder::finish(const QImage& page) {
    UndoStep step;
    active_ = false;
    if (tiles_.empty() || page.isNull()) {
        release();
        return step;
    }
    // Row by row, each from the left.
    std::vector<const Kept*> order;
    order.reserve(tiles_.size());
    for (const Kept& k : tiles_) order.push_back(&k);
    std::sort(order.begin(), order.end(), [](const Kept* a, const Kept* b) {
        return a->rect.top() != b->rect.top() ? a->rect.top() < b->rect.top() : a->rect.left() < b->rect.left();
    });
    std::vector<QRect> touched;
    std::vector<const std::uint32_t*> pixels;
    touched.reserve(order.size());
    pixels.reserve(order.size());
    for (const Kept* k : order) {
        if (!page.rect().contains(k->rect)) continue;
        touched.push_back(k->rect);
        pixels.push_back(k->pixels);
    }
    auto pageRow = [&](const QRect& t, int y) {
        return reinterpret_cast<const std::uint32_t*>(page.constScanLine(t.top() + y)) + t.left();
    };
    const bool parallel = touched.size() * std::size_t(kTile * kTile * 4) >= kParallelBytes;

    // A tile drawn back to what it was (white ink on white) changed nothing.
    std::vector<std::uint8_t> changed(touched.size());
    const std::vector<BandRange> touchedBands = bandsOf(touched);
    runAll(touchedBands.size(), parallel, [&](std::size_t b) {
        for (std::size_t i = touchedBands[b].first; i < touchedBands[b].first + touchedBands[b].count; ++i) {
            const QRect& t = touched[i];
            bool same = true;
            for (int y = 0; y < t.height() && same; ++y)
                same = std::memcmp(pixels[i] + y * kTile, pageRow(t, y), std::size_t(t.width()) * 4) == 0;
            changed[i] = !same;
        }
    });
    std::vector<const std::uint32_t*> kept;
    for (std::size_t i = 0; i < touched.size(); ++i) {
        if (!changed[i]) continue;
        step.tiles.push_back(touched[i]);
        step.bounds |= touched[i];
        kept.push_back(pixels[i]);
    }
    if (!step.tiles.empty()) {
        const std::vector<BandRange> ranges = bandsOf(step.tiles);
        for (TilePixels* side : {&step.before, &step.after}) {
            side->colour.resize(step.tiles.size());
            side->solid.resize(step.tiles.size());
        }
        std::vector<PackedBand> before(ranges.size()), after(ranges.size());
        const bool rowsWhole = page.bytesPerLine() == qsizetype(page.width()) * 4;
        runAll(ranges.size(), parallel, [&](std::size_t b) {
            before[b] = packBand(
                step.tiles, ranges[b], step.before, [&](std::size_t i, int y) { return kept[i] + y * kTile; }, nullptr);
            // Disjoint tiles of one row as wide together as the page cover it.
            const QRect& first = step.tiles[ranges[b].first];
            int width = 0;
            for (std::size_t i = ranges[b].first; i < ranges[b].first + ranges[b].count; ++i)
                width += step.tiles[i].width();
            const bool spansPage = rowsWhole && width == page.width();
            after[b] = packBand(
                step.tiles, ranges[b], step.after, [&](std::size_t i, int y) { return pageRow(step.tiles[i], y); },
                spansPage ? pageRow(first, 0) : nullptr);
        });
        joinBands(step.before, before);
        joinBands(step.after, after);
    }
    release();
    return step;
}

void UndoHistory::record(int page, UndoStep step) {
    if (step.tiles.empty()) return;
    PageHistory& h = pages_[page];
    drop(h.redo);
    if (step.cost() > budget_) {
        // It cannot be kept, and the steps before it no longer lead to the page as it is.
        std::vector<Entry> old(std::make_move_iterator(h.undo.begin()), std::make_move_iterator(h.undo.end()));
        h.undo.clear();
        drop(old);
        return;
    }
    bytes_ += step.cost();
    h.undo.push_back(Entry{std::move(step), nextAge_++});
    trim();
}

void UndoHistory::drop(std::vector<Entry>& entries) {
    for (const Entry& e : entries) bytes_ -= e.step.cost();
    entries.clear();
}

void UndoHistory::trim() {
    while (bytes_ > budget_) {
        // The oldest step of all pages goes first; a page's redo steps only when no page has
        // an undo step left, from the far end.
        PageHistory* oldest = nullptr;
        for (auto& [index, h] : pages_)
            if (!h.undo.empty() && (!oldest || h.undo.front().age < oldest->undo.front().age)) oldest = &h;
        if (oldest) {
            bytes_ -= oldest->undo.front().step.cost();
            oldest->undo.pop_front();
            continue;
        }
        bool dropped = false;
        for (auto& [index, h] : pages_)
            if (!h.redo.empty()) {
                bytes_ -= h.redo.front().step.cost();
                h.redo.erase(h.redo.begin());
                dropped = true;
                break;
            }
        if (!dropped) break;
    }
}

bool UndoHistory::canUndo(int page) const {
    const auto it = pages_.find(page);
    return it != pages_.end() && !it->second.undo.empty();
}

bool UndoHistory::canRedo(int page) const {
    const auto it = pages_.find(page);
    return it != pages_.end() && !it->second.redo.empty();
}

std::size_t UndoHistory::undoDepth(int page) const {
    const auto it = pages_.find(page);
    return it == pages_.end() ? 0 : it->second.undo.size();
}

std::size_t UndoHistory::redoDepth(int page) const {
    const auto it = pages_.find(page);
    return it == pages_.end() ? 0 : it->second.redo.size();
}

QRect UndoHistory::undo(int page, QImage& image) {
    const auto it = pages_.find(page);
    if (it == pages_.end() || it->second.undo.empty() || image.depth() != 32) return {};
    Entry e = std::move(it->second.undo.back());
    it->second.undo.pop_back();
    const QRect changed = scatter(e.step, e.step.before, image);
    it->second.redo.push_back(std::move(e));
    return changed;
}

QRect UndoHistory::redo(int page, QImage& image) {
    const auto it = pages_.find(page);
    if (it == pages_.end() || it->second.redo.empty() || image.depth() != 32) return {};
    Entry e = std::move(it->second.redo.back());
    it->second.redo.pop_back();
    const QRect changed = scatter(e.step, e.step.after, image);
    it->second.undo.push_back(std::move(e));
    return changed;
}

void UndoHistory::clear() {
    pages_.clear();
    bytes_ = 0;
}

}  // namespace kivo
