#pragma once
// The board file's record area and what a file's first bytes must say: for each page the tag
// "Bitmap", the picture's length (signed 32-bit, little-endian) and the picture as a BMP file.
// The format's rules, its limits and its errors are here, apart from the compression, so that
// reading and writing hold to the same ones; so is the pacing of a reader's progress steps,
// which the record walk shares with the inflating around it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "board/PageStore.h"

namespace kivo {

// Where a save or a load tells how far it is: the progress bar of the window that started it,
// told from the thread the file is read or written on.
class FileProgress {
public:
    virtual ~FileProgress() = default;
    virtual void begin(int maximumKiB) = 0;
    virtual void step(int positionKiB) = 0;
    virtual void end() = 0;
};

inline constexpr int kRecordHeaderSize = 10;

// What one board file may cost. A lesson never comes near: 80 pages at 3840 x 2160 are
// 664 million pixels, and the record area's 2 GiB ends 24-bit pages before 716 million.
inline constexpr int kMaxBoardPages = 10000;
inline constexpr std::int64_t kMaxBoardPixels = 800'000'000;
// Work between two progress steps while reading: bytes inflated or packed, or pages read.
inline constexpr std::int64_t kLoadStepBytes = 16 << 20;
inline constexpr int kLoadStepPages = 200;
// A record area up to this size may be inflated in one go: several times faster than zlib,
// but with no step while it inflates (a quarter of a second at most).
inline constexpr std::int64_t kWholeInflateBytes = 256 << 20;
// A file is read whole before it is inflated (so that it may be inflated in one go) only up to
// this size; a larger one is inflated as it is read, so that a stream that breaks is refused
// where it breaks, however long the file.
inline constexpr std::int64_t kWholeReadBytes = 64 << 20;

struct BoardLimits {
    int maxPages = kMaxBoardPages;
    std::int64_t maxPixels = kMaxBoardPixels;       // all pages together
    std::int64_t maxPicturePixels = kMaxBmpPixels;  // one page
    std::int64_t stepBytes = kLoadStepBytes;
    int stepPages = kLoadStepPages;
    std::int64_t wholeInflateBytes = kWholeInflateBytes;  // 0: always as a stream
};

enum class BoardFileError {
    None,
    CannotRead,       // the file cannot be opened or read
    TooShort,         // fewer than 4 bytes
    BadLength,        // RecordAreaLength negative
    Incomplete,       // the file ends before its zlib stream does
    BadStream,        // not a valid zlib stream
    StreamShort,      // the stream ends before RecordAreaLength bytes
    HeaderCut,        // fewer than 10 bytes left for a record header
    RecordPastEnd,    // a picture runs past the end of the record area
    BadPicture,       // a picture that is not a BMP the reader can decode
    PictureTooLarge,  // a picture bigger than kMaxBmpPixels
    NoPages,          // saving: no page at all
    TooManyPages,     // more than kMaxBoardPages records, empty ones too
    TooManyPixels,    // more than kMaxBoardPixels pixels in all
    TooBig,           // pages that would not fit the 32-bit lengths
    OutOfMemory,
    CannotWrite,   // the temporary file cannot be made, written or renamed
    ReadOnlyFile,  // the file to replace is read-only for us
};

struct BoardFileResult {
    BoardFileError error = BoardFileError::None;
    int record = 0;       // the record (from 1) a picture error is about
    int systemError = 0;  // errno of the call that failed to write
    bool ok() const { return error == BoardFileError::None; }
};

inline BoardFileResult boardFileFailure(BoardFileError e, int record = 0, int systemError = 0) {
    return {e, record, systemError};
}

// The file's lengths: signed 32-bit, little-endian.
inline std::int32_t i32At(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                        (std::uint32_t(p[3]) << 24));
}

inline void putI32(std::uint8_t* p, std::int64_t v) {
    const auto u = std::uint32_t(v);
    p[0] = std::uint8_t(u), p[1] = std::uint8_t(u >> 8), p[2] = std::uint8_t(u >> 16), p[3] = std::uint8_t(u >> 24);
}

// What the first bytes alone tell of a file of `size` bytes; `head` holds its first
// min(size, 6) bytes: RecordAreaLength and the zlib header.
BoardFileResult checkBoardHead(const std::uint8_t* head, std::int64_t size);

// Shows the bar for as long as it lives.
class ProgressScope {
public:
    ProgressScope(FileProgress* p, std::int64_t maximumBytes) : p_(p) {
        if (p_) p_->begin(int(maximumBytes / 1024));
    }
    ~ProgressScope() { close(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    void close() {
        if (p_) p_->end();
        p_ = nullptr;
    }
    void step(std::int64_t bytes) {
        if (p_) p_->step(int(bytes / 1024));
    }

private:
    FileProgress* p_;
};

// A progress step at the latest after a bounded amount of the reader's work, so that the
// window keeps answering however the file is made.
class Pacer {
public:
    // The most output one call of inflate or the packer may make: a block of 64 KiB can inflate
    // to 66 MB, a picture can hold 2 GB.
    static constexpr std::int64_t kWorkPiece = 1 << 20;

    Pacer(ProgressScope& bar, const BoardLimits& limits) : bar_(bar), limits_(limits) {}
    void step() {
        bar_.step(position);
        bytes_ = 0;
        pages_ = 0;
    }
    void bytes(std::int64_t n) {
        bytes_ += n;
        if (bytes_ >= limits_.stepBytes) step();
    }
    void page() {
        if (++pages_ >= limits_.stepPages) step();
    }
    // The most work done at once between two looks at the budget.
    std::int64_t piece() const { return std::clamp<std::int64_t>(limits_.stepBytes, 1, kWorkPiece); }
    std::int64_t position = 0;  // bytes inflated so far

private:
    ProgressScope& bar_;
    const BoardLimits& limits_;
    std::int64_t bytes_ = 0;
    int pages_ = 0;
};

// The record walk, fed the record area as it inflates, so that a file that breaks a limit is
// refused before the rest of it is inflated. The tag is not compared; a length of 0 or less
// is a bare header. A picture is packed piece by piece as it comes; what is wrong with it is
// known from its headers, but told only once all of it has come, as a whole record area would
// tell it: a stream that breaks off inside it is told as such.
class RecordWalk {
public:
    RecordWalk(std::int64_t length, const BoardLimits& limits, Pacer& pace)
        : length_(length), limits_(limits), pace_(pace) {}

    // Takes the next n bytes of the record area.
    BoardFileResult feed(const std::uint8_t* p, std::int64_t n);

    PageList pages;

private:
    enum class State { Header, Head, Body };

    BoardFileResult header();
    // The picture's headers are here: whether it can be read, and if so a page to pack it into.
    void inspect();
    void add(const std::uint8_t* p, std::int64_t n);
    BoardFileResult complete();

    // inspectBmp looks at nothing past the headers: 14 + 124 bytes and the bit masks.
    static constexpr std::int64_t kBmpHeadBytes = 4096;

    const std::int64_t length_;
    const BoardLimits& limits_;
    Pacer& pace_;
    State state_ = State::Header;
    std::int64_t start_ = 0;  // where the record being read starts
    std::int64_t fed_ = 0;
    std::uint8_t header_[kRecordHeaderSize] = {};
    std::unique_ptr<std::uint8_t[]> head_;  // the picture's first bytes, no more
    std::int64_t have_ = 0;                 // of the header, or of the picture's head
    std::int64_t bytes_ = 0;                // of the picture
    std::int64_t headWant_ = 0;             // of the picture's head
    std::int64_t left_ = 0;                 // of the picture after its head
    BoardFileError wrong_ = BoardFileError::None;
    std::optional<StoredPage::Assembly> assembly_;
    std::int64_t pixels_ = 0;
    int record_ = 1;
};

// The record area of `pages`: each page as "Bitmap", its length and its BMP bytes. Pages
// that a reader would refuse in number or pixels are refused here too. Empty pages are records
// without a picture; a file of them alone opens as an empty board.
struct RecordArea {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t length = 0;
};
BoardFileResult buildRecordArea(const PageList& pages, RecordArea& area, const BoardLimits& limits = {});

}  // namespace kivo
