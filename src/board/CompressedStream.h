#pragma once
// The board file's zlib stream (level 9) that holds the record area after RecordAreaLength.
// zlib and libdeflate are used here alone: reading inflates as a stream, or a small record area
// in one go, handing the bytes to a RecordWalk as they come; writing deflates on every core.
#include <cstdint>
#include <memory>

#include "board/BoardRecords.h"

class QIODevice;

namespace kivo {

// Reading hands over compressed bytes in blocks of this size, with a progress step before each.
inline constexpr int kZlibBlock = 65536;
// Saving deflates the record area in pieces of this size on a pool of threads, each piece
// primed with the 32 KiB before it, joined into one zlib stream.
inline constexpr std::int64_t kDeflatePiece = 256 << 10;

// Whether this build can inflate a small record area in one go (libdeflate).
bool wholeInflateBuiltIn();

// The board file `data` of `size` bytes, whose head checkBoardHead passed and whose record area
// is not empty, inflated in one go and walked into `pages` (touched only on success), the
// outcome in `result`. False when it cannot be read that way: not built in, more than
// limits.wholeInflateBytes, or anything short of a sound stream of exactly RecordAreaLength
// bytes; the streaming reader then tells what is wrong.
bool readWholeRecordArea(const std::uint8_t* data, std::int64_t size, Pacer& pace, const BoardLimits& limits,
                         BoardFileResult& result, PageList& pages);

// The compressed bytes after RecordAreaLength, handed over a block at a time, so that a stream
// that breaks is refused where it breaks, before the rest of the file is read.
class CompressedInput {
public:
    virtual ~CompressedInput() = default;
    // The next block of at most kZlibBlock bytes, valid until the next call: its size, 0 at the
    // end, -1 when it cannot be read.
    virtual std::int64_t next(const std::uint8_t*& block) = 0;
};

// The compressed bytes of a board file already in memory (`data` of `size` bytes, from its head).
class CompressedBytes final : public CompressedInput {
public:
    CompressedBytes(const std::uint8_t* data, std::int64_t size) : data_(data), size_(size) {}
    std::int64_t next(const std::uint8_t*& block) override;

private:
    const std::uint8_t* data_;
    std::int64_t size_;
    std::int64_t at_ = 4;
};

// The record area of `length` bytes (not empty) inflated as a stream through a window of at
// most pace.piece() bytes, with a progress step before each block of compressed bytes.
BoardFileResult readStreamedRecordArea(CompressedInput& in, std::int64_t length, Pacer& pace, const BoardLimits& limits,
                                       PageList& pages);

// RecordAreaLength and the zlib stream (level 9, header 0x78 0xDA), deflated in pieces of
// kDeflatePiece on `threads` threads (0: as many as the machine has cores); a progress step
// (KiB of input taken) for each full block of 65,536 output bytes, as the pieces are joined.
struct CompressedBoard {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t length = 0;
};
BoardFileResult compressRecordArea(const RecordArea& area, CompressedBoard& out, FileProgress* progress,
                                   unsigned threads = 0);

// Whether `file` holds what a board save leaves when it is killed before its rename: nothing
// yet, or the start of a board file (a positive length, then 0x78 0xDA) no longer than that
// length packs to, whose stream breaks off. A whole board file is not: beside its target it is
// most likely a copy the user made.
bool holdsAnUnfinishedSave(QIODevice& file);

}  // namespace kivo
