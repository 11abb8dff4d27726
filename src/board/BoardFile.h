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
//
// Here the steps are put together; each is done in a part of its own, included here so that
// callers need this header alone:
//   board/BoardRecords       the record area, the head check, the limits and the errors
//   board/CompressedStream   inflating (as a stream or in one go) and the parallel deflate
//   board/BoardFileMessages  the messages for the user
//   core/AtomicFile          the write through a temporary file, and its leftovers
#include <QString>
#include <cstdint>

#include "board/BoardFileMessages.h"
#include "board/BoardRecords.h"
#include "board/CompressedStream.h"
#include "board/PageStore.h"
#include "core/AtomicFile.h"

namespace kivo {

// Saves every page of `pages` to `path`. An existing file that is read-only for us is not
// replaced. Once the file is saved, what interrupted saves of the same target left beside it
// is removed: files of ours with the temporary name isLeftoverOfSave knows that hold the start
// of a board file whose stream breaks off (or nothing). No other file is touched.
BoardFileResult SaveBoardFile(const QString& path, const PageList& pages, FileProgress* progress);

// The pages of a board file already in memory; `pages` is touched only on success. Besides
// the step before each block of compressed bytes, a step comes at the latest after
// limits.stepBytes bytes inflated or packed, or limits.stepPages pages. A record area of at
// most limits.wholeInflateBytes may be inflated in one go where that is built in: one step
// before it, then the steps of packing; whatever it cannot read is read again as a stream, so
// the failures are the same either way.
BoardFileResult readBoardFile(const std::uint8_t* data, std::int64_t size, PageList& pages, FileProgress* progress,
                              const BoardLimits& limits = {});

// Reads the board file at `path`; `pages` is touched only on success. A file of at most 64 MiB
// is read whole first (so that it may be inflated in one go); a longer one is inflated as it is
// read, and one whose stream breaks is refused there, without reading the rest.
BoardFileResult LoadBoardFile(const QString& path, PageList& pages, FileProgress* progress,
                              const BoardLimits& limits = {});

}  // namespace kivo
