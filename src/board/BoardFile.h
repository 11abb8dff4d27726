#pragma once
// The board file (.wbf): RecordAreaLength (signed 32-bit, little-endian), then one zlib
// stream at level 9 holding the record area: for each page the tag "Bitmap", the picture's
// length (signed 32-bit) and the picture as a BMP file.
//
// Reading is all or nothing: a file that fails anywhere gives an error and no pages, so the
// caller changes nothing. The record area is inflated as a stream and each page packed as soon
// as its record is whole, so a load holds about one page unpacked besides the packed pages; a
// small record area may be inflated in one go instead (libdeflate, where it is built in).
// Writing deflates the record area on every core and goes to a temporary file beside the
// target, renamed over it only once everything is on disk.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "board/PageStore.h"

namespace kivo {

// The progress bar and the event pump of the window that saves or loads.
class FileProgress {
public:
    virtual ~FileProgress() = default;
    virtual void begin(int maximumKiB) = 0;
    // Sets the position and lets pending events run once.
    virtual void step(int positionKiB) = 0;
    virtual void end() = 0;
};

inline constexpr int kZlibBlock = 65536;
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
// Saving deflates the record area in pieces of this size on a pool of threads, each piece
// primed with the 32 KiB before it, joined into one zlib stream.
inline constexpr std::int64_t kDeflatePiece = 256 << 10;

struct BoardLimits {
    int maxPages = kMaxBoardPages;
    std::int64_t maxPixels = kMaxBoardPixels;       // all pages together
    std::int64_t maxPicturePixels = kMaxBmpPixels;  // one page
    std::int64_t stepBytes = kLoadStepBytes;
    int stepPages = kLoadStepPages;
    std::int64_t wholeInflateBytes = kWholeInflateBytes;  // 0: always as a stream
};

// Whether this build can inflate a small record area in one go (libdeflate).
bool wholeInflateBuiltIn();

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

// The message for the user, naming the file; nothing for success.
QString boardFileMessage(const BoardFileResult& result, const QString& path, bool saving);

// The record area of `pages`: each page as "Bitmap", its length and its BMP bytes. Pages
// that a reader would refuse in number or pixels are refused here too. Empty pages are records
// without a picture; a file of them alone opens as an empty board.
struct RecordArea {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t length = 0;
};
BoardFileResult buildRecordArea(const PageList& pages, RecordArea& area, const BoardLimits& limits = {});

// RecordAreaLength and the zlib stream (level 9, header 0x78 0xDA), deflated in pieces of
// kDeflatePiece on `threads` threads (0: as many as the machine has cores); a progress step
// (KiB of input taken) for each full block of 65,536 output bytes, as the pieces are joined.
struct CompressedBoard {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t length = 0;
};
BoardFileResult compressRecordArea(const RecordArea& area, CompressedBoard& out, FileProgress* progress,
                                   unsigned threads = 0);

// Saves every page of `pages` to `path`. An existing file that is read-only for us is not
// replaced. Once the file is saved, what interrupted saves of the same target left beside it
// is removed: files of ours with the name below that hold the start of a board file whose
// stream breaks off (or nothing).
BoardFileResult SaveBoardFile(const QString& path, const PageList& pages, FileProgress* progress);

// The name a save gives its temporary file when the file system cannot make an unnamed one:
// the target's name, a dot and six ASCII letters. The name alone does not make a file ours.
bool isLeftoverOfSave(const QByteArray& entry, const QByteArray& target);

// As on file systems without unnamed temporary files (vfat, exFAT, network shares): every
// save then goes through a named temporary file. For tests.
void setUnnamedTemporaryFiles(bool allowed);

// The pages of a board file already in memory; `pages` is touched only on success. Besides
// the step before each block of compressed bytes, a step comes at the latest after
// limits.stepBytes bytes inflated or packed, or limits.stepPages pages. A record area of at
// most limits.wholeInflateBytes may be inflated in one go where that is built in: one step
// before it, then the steps of packing; whatever it cannot read is read again as a stream, so
// the failures are the same either way.
BoardFileResult readBoardFile(const std::uint8_t* data, std::int64_t size, PageList& pages, FileProgress* progress,
                              const BoardLimits& limits = {});

// Reads the board file at `path`; `pages` is touched only on success.
BoardFileResult LoadBoardFile(const QString& path, PageList& pages, FileProgress* progress);

}  // namespace kivo
