#include "board/CompressedStream.h"

#include <QIODevice>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(KIVO_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif
#if defined(KIVO_HAVE_LIBDEFLATE) && defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace kivo {

namespace {

#if defined(KIVO_HAVE_LIBDEFLATE)
// The whole record area in one go: true only when the stream holds exactly `length` bytes and
// its check value is right. Anything else is left to the streaming reader to tell.
bool inflateWhole(const std::uint8_t* in, std::int64_t size, std::uint8_t* out, std::int64_t length) {
    // A smaller window than zlib's own lets zlib refuse distances that libdeflate would take.
    if (size < 2 || in[0] != 0x78) return false;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return false;
    size_t taken = 0, produced = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, in, size_t(size), out, size_t(length), &taken, &produced);
    libdeflate_free_decompressor(d);
    return r == LIBDEFLATE_SUCCESS && std::int64_t(produced) == length;
}
#endif

#if defined(KIVO_HAVE_LIBDEFLATE)
// The record area inflated in one go. A fresh buffer's page faults cost more than libdeflate's
// inflating, so on Linux it asks for huge pages, where the kernel gives them.
class WholeArea {
public:
    explicit WholeArea(std::int64_t length) {
#if defined(Q_OS_LINUX)
        constexpr std::int64_t kHuge = 2 << 20;
        mapped_ = size_t((length + kHuge - 1) & ~(kHuge - 1));
        void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            madvise(p, mapped_, MADV_HUGEPAGE);
            bytes_ = static_cast<std::uint8_t*>(p);
            return;
        }
        mapped_ = 0;
#endif
        owned_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(length));
        bytes_ = owned_.get();
    }
    ~WholeArea() {
#if defined(Q_OS_LINUX)
        if (mapped_) munmap(bytes_, mapped_);
#endif
    }
    WholeArea(const WholeArea&) = delete;
    WholeArea& operator=(const WholeArea&) = delete;
    std::uint8_t* get() const { return bytes_; }

private:
    std::unique_ptr<std::uint8_t[]> owned_;
    std::uint8_t* bytes_ = nullptr;
    size_t mapped_ = 0;
};
#endif

// Deflates pieces of the record area on a pool of threads. Each piece is raw deflate at level
// 9 primed with the 32 KiB before it, ended by a sync flush (the last one by the stream's end),
// so that the pieces joined in order are one deflate stream; each keeps its Adler-32.
class PieceDeflater {
public:
    PieceDeflater(const RecordArea& area, unsigned threads)
        : area_(area),
          count_((area.length + kDeflatePiece - 1) / kDeflatePiece),
          threads_(std::clamp<std::int64_t>(threads ? threads : std::thread::hardware_concurrency(), 1, count_)),
          pieces_(size_t(count_)) {
        // The calling thread waits for the pieces in order and joins them; the pool works.
        if (threads_ > 1)
            for (std::int64_t i = 0; i < threads_; ++i) workers_.emplace_back([this] { work(); });
    }
    ~PieceDeflater() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    std::int64_t count() const { return count_; }

    struct Piece {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::int64_t size = 0;
        uLong adler = 1;
        bool done = false;
        bool failed = false;
    };

    // Piece i, waiting for it; the pieces are taken in order and each only once.
    Piece take(std::int64_t i) {
        if (threads_ == 1) {
            Piece p;
            Stream z;
            deflatePiece(z, i, p);
            return p;
        }
        std::unique_lock lock(mutex_);
        taken_ = i;
        changed_.notify_all();
        changed_.wait(lock, [&] { return pieces_[size_t(i)].done; });
        return std::move(pieces_[size_t(i)]);
    }

private:
    struct Stream {
        z_stream z{};
        bool ready = false;
        Stream() {
            // Raw deflate: the joined stream gets one zlib header and trailer.
            ready = deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        }
        ~Stream() {
            if (ready) deflateEnd(&z);
        }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
    };

    void deflatePiece(Stream& s, std::int64_t i, Piece& p) const {
        const std::int64_t from = i * kDeflatePiece;
        const std::int64_t n = std::min(kDeflatePiece, area_.length - from);
        const bool last = i == count_ - 1;
        const std::uint8_t* in = area_.bytes.get() + from;
        p.failed = true;
        if (!s.ready || deflateReset(&s.z) != Z_OK) return;
        if (from > 0) {
            const std::int64_t window = std::min<std::int64_t>(from, 32 << 10);
            if (deflateSetDictionary(&s.z, in - window, uInt(window)) != Z_OK) return;
        }
        // A sync flush adds an empty stored block: 5 bytes, and a few bits before it.
        const std::int64_t room = std::int64_t(deflateBound(&s.z, uLong(n))) + 16;
        p.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(room));
        s.z.next_in = const_cast<std::uint8_t*>(in);
        s.z.avail_in = uInt(n);
        s.z.next_out = p.bytes.get();
        s.z.avail_out = uInt(room);
        const int r = deflate(&s.z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if (r != (last ? Z_STREAM_END : Z_OK) || s.z.avail_in != 0 || s.z.avail_out == 0) return;
        p.size = room - std::int64_t(s.z.avail_out);
        p.adler = adler32(adler32(0, nullptr, 0), in, uInt(n));
        p.failed = false;
    }

    void work() {
        Stream s;
        // Only a few pieces ahead of the one being joined: finished pieces wait in memory.
        const std::int64_t ahead = 4 * threads_;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || (next_ < count_ && next_ < taken_ + ahead); });
            if (stop_) return;
            const std::int64_t i = next_++;
            lock.unlock();
            Piece p;
            try {
                deflatePiece(s, i, p);
            } catch (const std::bad_alloc&) {
                p = Piece{};
                p.failed = true;
            }
            lock.lock();
            p.done = true;
            pieces_[size_t(i)] = std::move(p);
            changed_.notify_all();
        }
    }

    const RecordArea& area_;
    const std::int64_t count_;
    const std::int64_t threads_;
    std::vector<Piece> pieces_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t next_ = 0;
    std::int64_t taken_ = 0;
    bool stop_ = false;
};

}  // namespace

bool wholeInflateBuiltIn() {
#if defined(KIVO_HAVE_LIBDEFLATE)
    return true;
#else
    return false;
#endif
}

bool readWholeRecordArea(const std::uint8_t* data, std::int64_t size, Pacer& pace, const BoardLimits& limits,
                         BoardFileResult& result, PageList& pages) {
#if defined(KIVO_HAVE_LIBDEFLATE)
    const std::int64_t length = i32At(data);
    if (length > limits.wholeInflateBytes) return false;
    pace.position = 0;
    pace.step();
    const WholeArea area(length);
    if (!inflateWhole(data + 4, size - 4, area.get(), length)) return false;
    pace.position = length;
    pace.bytes(length);
    RecordWalk walk(length, limits, pace);
    result = walk.feed(area.get(), length);
    if (result.ok()) pages = std::move(walk.pages);
    return true;
#else
    (void)data, (void)size, (void)pace, (void)limits, (void)result, (void)pages;
    return false;
#endif
}

std::int64_t CompressedBytes::next(const std::uint8_t*& block) {
    const std::int64_t n = std::clamp<std::int64_t>(size_ - at_, 0, kZlibBlock);
    block = data_ + at_;
    at_ += n;
    return n;
}

BoardFileResult readStreamedRecordArea(CompressedInput& in, std::int64_t length, Pacer& pace, const BoardLimits& limits,
                                       PageList& pages) {
    RecordWalk walk(length, limits, pace);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return boardFileFailure(BoardFileError::OutOfMemory);
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    // Each call of inflate fills at most this window, walked before the next call.
    const std::int64_t chunk = pace.piece();
    const auto window = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(std::min(chunk, length)));
    std::int64_t out = 0;
    bool ended = false;
    // Blocks of compressed bytes until the record area is full; what follows is ignored.
    while (out < length) {
        if (ended) return boardFileFailure(BoardFileError::StreamShort);
        const std::uint8_t* data = nullptr;
        const std::int64_t block = in.next(data);
        if (block < 0) return boardFileFailure(BoardFileError::CannotRead);
        if (block == 0) return boardFileFailure(BoardFileError::Incomplete);
        pace.position = out;
        pace.step();
        z.next_in = const_cast<std::uint8_t*>(data);
        z.avail_in = uInt(block);
        while (z.avail_in > 0 && out < length && !ended) {
            const std::int64_t room = std::min(chunk, length - out);
            z.next_out = window.get();
            z.avail_out = uInt(room);
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_MEM_ERROR) return boardFileFailure(BoardFileError::OutOfMemory);
            if (r != Z_OK && r != Z_STREAM_END) return boardFileFailure(BoardFileError::BadStream);
            ended = r == Z_STREAM_END;
            const std::int64_t produced = room - std::int64_t(z.avail_out);
            out += produced;
            pace.position = out;
            pace.bytes(produced);
            if (auto r2 = walk.feed(window.get(), produced); !r2.ok()) return r2;
        }
    }
    pages = std::move(walk.pages);
    return {};
}

BoardFileResult compressRecordArea(const RecordArea& area, CompressedBoard& out, FileProgress* progress,
                                   unsigned threads) {
    if (area.length <= 0) return boardFileFailure(BoardFileError::NoPages);
    const std::int64_t count = (area.length + kDeflatePiece - 1) / kDeflatePiece;
    // Room for the worst case; only the pages actually written become resident.
    const std::int64_t capacity = 4 + 2 + std::int64_t(compressBound(uLong(area.length))) + 32 * count + 4;
    out.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(capacity));
    std::uint8_t* o = out.bytes.get();
    putI32(o, area.length);
    // Level 9 with the standard window, memory level and strategy.
    o[4] = 0x78, o[5] = 0xDA;
    std::int64_t used = 6, taken = 0, steps = 0;
    uLong adler = adler32(0, nullptr, 0);
    PieceDeflater deflater(area, threads);
    for (std::int64_t i = 0; i < count; ++i) {
        PieceDeflater::Piece p = deflater.take(i);
        if (p.failed || used + p.size + 4 > capacity) return boardFileFailure(BoardFileError::OutOfMemory);
        const std::int64_t n = std::min(kDeflatePiece, area.length - taken);
        std::memcpy(o + used, p.bytes.get(), size_t(p.size));
        used += p.size;
        taken += n;
        adler = adler32_combine(adler, p.adler, z_off_t(n));
        // A step for each block of 65,536 stream bytes filled, none for the block the stream
        // ends in (its last 4 bytes are the check value).
        const std::int64_t stream = used - 4;
        const std::int64_t full = i == count - 1 ? (stream + 4 - 1) / kZlibBlock : stream / kZlibBlock;
        for (; steps < full; ++steps)
            if (progress) progress->step(int(taken / 1024));
    }
    o[used] = std::uint8_t(adler >> 24), o[used + 1] = std::uint8_t(adler >> 16);
    o[used + 2] = std::uint8_t(adler >> 8), o[used + 3] = std::uint8_t(adler);
    out.length = used + 4;
    return {};
}

bool holdsAnUnfinishedSave(QIODevice& file) {
    const std::int64_t size = file.size();
    if (size == 0) return true;
    std::uint8_t head[6];
    const std::int64_t want = std::min<std::int64_t>(size, 6);
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(head), want) != want) return false;
    if (want < 4) return true;  // a prefix of some positive length
    const std::int64_t length = i32At(head);
    if (length <= 0) return false;
    if ((want > 4 && head[4] != 0x78) || (want > 5 && head[5] != 0xDA)) return false;
    if (size > 4 + std::int64_t(compressBound(uLong(length))) + 1024) return false;
    if (want < 6) return true;
    // Inflates it, output discarded: a stream that runs out of input is an unfinished save; one
    // that ends, fails or gives more than its length is not ours.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::vector<std::uint8_t> in(kZlibBlock), out(kZlibBlock);
    std::int64_t inflated = 0;
    if (!file.seek(4)) return false;
    for (;;) {
        const qint64 n = file.read(reinterpret_cast<char*>(in.data()), qint64(in.size()));
        if (n < 0) return false;
        if (n == 0) return true;
        z.next_in = in.data();
        z.avail_in = uInt(n);
        do {  // until it wants more input
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            inflated += std::int64_t(out.size() - z.avail_out);
            if ((r != Z_OK && r != Z_BUF_ERROR) || inflated > length) return false;
        } while (z.avail_in > 0 || z.avail_out == 0);
    }
}

}  // namespace kivo
