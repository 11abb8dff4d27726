#include "board/BoardRecords.h"

#include <cstring>

namespace kivo {

namespace {

constexpr std::int64_t kMaxLength = 0x7FFFFFFF;
// Deflate never packs more than 1032 bytes into one byte (258 per 2 bits).
constexpr std::int64_t kMaxInflateRatio = 1032;

// A zlib header inflate can use: deflate, a window it knows, the check bits right and no
// preset dictionary.
bool zlibHeaderUsable(const std::uint8_t* p) {
    return (p[0] & 0x0F) == 8 && (p[0] >> 4) <= 7 && (p[0] * 256 + p[1]) % 31 == 0 && (p[1] & 0x20) == 0;
}

}  // namespace

BoardFileResult checkBoardHead(const std::uint8_t* head, std::int64_t size) {
    if (size < 4) return boardFileFailure(BoardFileError::TooShort);
    const std::int64_t length = i32At(head);
    if (length < 0) return boardFileFailure(BoardFileError::BadLength);
    // No record at all: a board without a page, whatever follows.
    if (length == 0) return {};
    if (size < 6) return boardFileFailure(BoardFileError::Incomplete);
    if (!zlibHeaderUsable(head + 4)) return boardFileFailure(BoardFileError::BadStream);
    // More than the data could ever hold: the file was cut short.
    if (length > (size - 4 + 16) * kMaxInflateRatio) return boardFileFailure(BoardFileError::Incomplete);
    return {};
}

BoardFileResult RecordWalk::feed(const std::uint8_t* p, std::int64_t n) {
    while (n > 0 && start_ < length_) {
        switch (state_) {
            case State::Header: {
                const std::int64_t k = std::min<std::int64_t>(n, kRecordHeaderSize - have_);
                std::memcpy(header_ + have_, p, size_t(k));
                have_ += k, fed_ += k, p += k, n -= k;
                if (have_ < kRecordHeaderSize) break;
                if (const auto r = header(); !r.ok()) return r;
                break;
            }
            case State::Head: {
                const std::int64_t k = std::min<std::int64_t>(n, headWant_ - have_);
                std::memcpy(head_.get() + have_, p, size_t(k));
                have_ += k, fed_ += k, p += k, n -= k;
                if (have_ < headWant_) break;
                inspect();
                if (assembly_) add(head_.get(), headWant_);
                left_ = bytes_ - headWant_;
                state_ = State::Body;
                if (left_ == 0)
                    if (const auto r = complete(); !r.ok()) return r;
                break;
            }
            case State::Body: {
                const std::int64_t k = std::min(n, left_);
                if (assembly_) add(p, k);
                left_ -= k, fed_ += k, p += k, n -= k;
                if (left_ == 0)
                    if (const auto r = complete(); !r.ok()) return r;
                break;
            }
        }
    }
    fed_ += n;  // past the record area: ignored
    if (fed_ >= length_ && start_ < length_) return boardFileFailure(BoardFileError::HeaderCut, record_);
    return {};
}

BoardFileResult RecordWalk::header() {
    // A real file has no more records than pages; counting the bare ones too keeps a
    // stream of empty headers from walking on for hundreds of millions of records.
    if (record_ > limits_.maxPages) return boardFileFailure(BoardFileError::TooManyPages, record_);
    bytes_ = i32At(header_ + 6);
    have_ = 0;
    if (bytes_ <= 0) {
        start_ += kRecordHeaderSize;
        ++record_;
        return {};
    }
    if (bytes_ > length_ - start_ - kRecordHeaderSize) return boardFileFailure(BoardFileError::RecordPastEnd, record_);
    headWant_ = std::min<std::int64_t>(bytes_, kBmpHeadBytes);
    head_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(headWant_));
    state_ = State::Head;
    return {};
}

void RecordWalk::inspect() {
    BmpLayout layout;
    const BmpError e = inspectBmp(head_.get(), bytes_, layout, limits_.maxPicturePixels);
    if (e == BmpError::TooLarge) {
        wrong_ = BoardFileError::PictureTooLarge;
    } else if (e != BmpError::None) {
        wrong_ = BoardFileError::BadPicture;
    } else if ((pixels_ += std::int64_t(layout.width) * layout.height) > limits_.maxPixels) {
        wrong_ = BoardFileError::TooManyPixels;
    } else {
        assembly_.emplace(bytes_, layout);
    }
}

void RecordWalk::add(const std::uint8_t* p, std::int64_t n) {
    const std::int64_t piece = pace_.piece();
    for (std::int64_t at = 0; at < n;) {
        const std::int64_t k = std::min(piece, n - at);
        assembly_->add(p + at, k);
        at += k;
        pace_.bytes(k);
    }
}

BoardFileResult RecordWalk::complete() {
    if (wrong_ != BoardFileError::None) return boardFileFailure(wrong_, record_);
    pages.push_back(assembly_->finish());
    assembly_.reset();
    pace_.page();
    start_ += kRecordHeaderSize + bytes_;
    ++record_;
    have_ = 0;
    state_ = State::Header;
    return {};
}

BoardFileResult buildRecordArea(const PageList& pages, RecordArea& area, const BoardLimits& limits) {
    std::int64_t total = 0, pixels = 0;
    // Empty pages are written too (a record without a picture each); no page at all is no board.
    if (pages.empty()) return boardFileFailure(BoardFileError::NoPages);
    // An empty page is a record too, and the reader counts records.
    if (std::int64_t(pages.size()) > limits.maxPages) return boardFileFailure(BoardFileError::TooManyPages);
    for (const StoredPage& page : pages) {
        total += kRecordHeaderSize + page.bmpSize();
        if (total > kMaxLength) return boardFileFailure(BoardFileError::TooBig);
        if (page.isEmpty()) continue;
        pixels += std::int64_t(page.size().width()) * page.size().height();
        if (pixels > limits.maxPixels) return boardFileFailure(BoardFileError::TooManyPixels);
    }
    area.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(total));
    area.length = total;
    std::uint8_t* p = area.bytes.get();
    for (const StoredPage& page : pages) {
        std::memcpy(p, "Bitmap", 6);
        putI32(p + 6, page.bmpSize());
        p += kRecordHeaderSize;
        if (!page.writeBmp(p)) return boardFileFailure(BoardFileError::OutOfMemory);
        p += page.bmpSize();
    }
    return {};
}

}  // namespace kivo
