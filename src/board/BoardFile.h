#pragma once
// The board file (.wbf): RecordAreaLength (signed 32-bit, little-endian), then one zlib
// stream at level 9 holding the record area: for each page the tag "Bitmap", the picture's
// length (signed 32-bit) and the picture as a BMP file.
//
// Reading is all or nothing: a file that fails anywhere gives an error and no pages, so the
// caller changes nothing. Writing goes to a temporary file beside the target, renamed over it
// only once everything is on disk.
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

enum class BoardFileError {
    None,
    CannotRead,      // the file cannot be opened or read
    TooShort,        // fewer than 4 bytes
    BadLength,       // RecordAreaLength negative, or more than the data could ever hold
    BadStream,       // not a valid zlib stream
    StreamShort,     // the stream ends before RecordAreaLength bytes
    HeaderCut,       // fewer than 10 bytes left for a record header
    RecordPastEnd,   // a picture runs past the end of the record area
    BadPicture,      // a picture that is not a BMP the reader can decode
    PictureTooLarge, // a picture bigger than kMaxBmpPixels
    TooBig,          // pages that would not fit the 32-bit lengths
    OutOfMemory,
    CannotWrite,     // the temporary file cannot be made, written or renamed
};

struct BoardFileResult {
    BoardFileError error = BoardFileError::None;
    int record = 0;      // the record (from 1) a picture error is about
    QString detail;      // the system's reason for a write error
    bool ok() const { return error == BoardFileError::None; }
};

// The message for the user, naming the file; nothing for success.
QString boardFileMessage(const BoardFileResult& result, const QString& path, bool saving);

// The record area of `pages`: each page as "Bitmap", its length and its BMP bytes.
struct RecordArea {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t length = 0;
};
BoardFileResult buildRecordArea(const PageList& pages, RecordArea& area);

// RecordAreaLength and the zlib stream; a progress step (KiB of input taken) after each
// full block of 65,536 output bytes.
struct CompressedBoard {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int64_t length = 0;
};
BoardFileResult compressRecordArea(const RecordArea& area, CompressedBoard& out, FileProgress* progress);

// Saves every page of `pages` to `path`.
BoardFileResult SaveBoardFile(const QString& path, const PageList& pages, FileProgress* progress);

// The pages of a board file already in memory; `pages` is touched only on success.
BoardFileResult readBoardFile(const std::uint8_t* data, std::int64_t size, PageList& pages,
                              FileProgress* progress, std::int64_t maxPixels = kMaxBmpPixels);

// Reads the board file at `path`; `pages` is touched only on success.
BoardFileResult LoadBoardFile(const QString& path, PageList& pages, FileProgress* progress);

}  // namespace kivo
