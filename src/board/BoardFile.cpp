/*
 * Writes the pages to a board file and reads them back, as a chain of steps that each hand on a
 * BoardFileResult. Saving builds the record area, deflates it, then writes the bytes atomically.
 * Loading checks the first six bytes, then either streams the file through CompressedFile or reads
 * it into memory for readRecordArea, which readBoardFile shares. A failed step ends the chain with
 * its own error, and an allocation failure becomes OutOfMemory.
 */
#include "board/BoardFile.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace kivo {

namespace {

// The file is read in pieces of this size, with a progress step between them.
constexpr std::int64_t kReadPiece = 8 << 20;

// Inflates the record area and walks it; the bar is already up.
BoardFileResult readRecordArea(const std::uint8_t* data, std::int64_t size, PageList& pages, ProgressScope& bar,
                               const BoardLimits& limits) {
    // Checked again because LoadBoardFile has so far judged only the first six bytes and the size
    // the file reported; this sees the bytes really held.
    if (const auto r = checkBoardHead(data, size); !r.ok()) return r;
    const std::int64_t length = i32At(data);
    // An empty record area is a valid board without pages, so success must still empty the
    // caller's list.
    if (length == 0) {
        pages.clear();
        return {};
    }
    Pacer pace(bar, limits);
    // True means `r` is the final answer; false falls through to the stream, which starts over
    // from the same bytes.
    if (BoardFileResult r; readWholeRecordArea(data, size, pace, limits, r, pages)) return r;
    CompressedBytes in(data, size);
    return readStreamedRecordArea(in, length, pace, limits, pages);
}

// The compressed bytes read from the file as the stream needs them.
class CompressedFile final : public CompressedInput {
public:
    explicit CompressedFile(QFile& file) : file_(file) {}
    std::int64_t next(const std::uint8_t*& block) override {
        std::int64_t got = 0;
        // A read may return less than asked, so it repeats until the block is full or the file
        // ends. The result is 0 at the end and -1 on an error; the next call overwrites the block.
        while (got < kZlibBlock) {
            const qint64 n = file_.read(reinterpret_cast<char*>(buffer_.get()) + got, kZlibBlock - got);
            if (n < 0 || file_.error() != QFileDevice::NoError) return -1;
            if (n == 0) break;
            got += n;
        }
        block = buffer_.get();
        return got;
    }

private:
    QFile& file_;
    std::unique_ptr<std::uint8_t[]> buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kZlibBlock);
};

}  // namespace

BoardFileResult SaveBoardFile(const QString& path, const PageList& pages, FileProgress* progress) {
    try {
        CompressedBoard file;
        RecordArea area;
        if (const auto r = buildRecordArea(pages, area); !r.ok()) return r;
        ProgressScope bar(progress, area.length);
        if (const auto r = compressRecordArea(area, file, progress); !r.ok()) return r;
        // Drops the record area before the write, which needs only the compressed bytes.
        area = {};
        const AtomicWriteResult written =
            writeFileAtomically(path, file.bytes.get(), file.length, holdsAnUnfinishedSave);
        if (written.readOnly) return boardFileFailure(BoardFileError::ReadOnlyFile, 0, written.systemError);
        if (!written.ok()) return boardFileFailure(BoardFileError::CannotWrite, 0, written.systemError);
        return {};
    } catch (const std::bad_alloc&) {
        return boardFileFailure(BoardFileError::OutOfMemory);
    }
}

BoardFileResult readBoardFile(const std::uint8_t* data, std::int64_t size, PageList& pages, FileProgress* progress,
                              const BoardLimits& limits) {
    try {
        if (const auto r = checkBoardHead(data, size); !r.ok()) return r;
        ProgressScope bar(progress, i32At(data));
        return readRecordArea(data, size, pages, bar, limits);
    } catch (const std::bad_alloc&) {
        return boardFileFailure(BoardFileError::OutOfMemory);
    }
}

BoardFileResult LoadBoardFile(const QString& path, PageList& pages, FileProgress* progress, const BoardLimits& limits) {
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return boardFileFailure(BoardFileError::CannotRead);
        // The head first: a file of something else is refused before more of it is read.
        std::uint8_t head[6];
        std::int64_t got = 0;
        while (got < 6) {
            const qint64 n = file.read(reinterpret_cast<char*>(head) + got, 6 - got);
            if (n < 0 || file.error() != QFileDevice::NoError) return boardFileFailure(BoardFileError::CannotRead);
            if (n == 0) break;
            got += n;
        }
        // A file of three bytes gives size 3; from six bytes on, a reported size smaller than what
        // was read is not believed.
        const std::int64_t size = got < 6 ? got : std::max<std::int64_t>(file.size(), got);
        if (const auto r = checkBoardHead(head, size); !r.ok()) return r;
        const std::int64_t length = i32At(head);
        ProgressScope bar(progress, length);
        if (length > 0 && (!wholeInflateBuiltIn() || length > limits.wholeInflateBytes || size > kWholeReadBytes)) {
            Pacer pace(bar, limits);
            CompressedFile in(file);
            // The head read went two bytes into the zlib stream, which starts right after the
            // 4-byte length.
            if (!file.seek(4)) return boardFileFailure(BoardFileError::CannotRead);
            return readStreamedRecordArea(in, length, pace, limits, pages);
        }
        // No sound stream for `length` bytes is longer than this: the rest is not read.
        const std::int64_t enough = 2 * length + 65536;
        // For a length of 1000, `enough` is 67536, so a file of 1 MB gets a buffer of 67540 bytes.
        QByteArray data(qsizetype(4 + std::min(size - 4, enough)), Qt::Uninitialized);
        std::memcpy(data.data(), head, size_t(got));
        while (got < data.size()) {
            if (got > 6) bar.step(0);
            const qint64 n = file.read(data.data() + got, std::min<std::int64_t>(kReadPiece, data.size() - got));
            if (n < 0 || file.error() != QFileDevice::NoError) return boardFileFailure(BoardFileError::CannotRead);
            if (n == 0) break;
            got += n;
        }
        // If the file ended early, the uninitialized tail is cut off before parsing.
        data.resize(qsizetype(got));
        file.close();
        return readRecordArea(reinterpret_cast<const std::uint8_t*>(data.constData()), data.size(), pages, bar, limits);
    } catch (const std::bad_alloc&) {
        return boardFileFailure(BoardFileError::OutOfMemory);
    }
}

}  // namespace kivo
