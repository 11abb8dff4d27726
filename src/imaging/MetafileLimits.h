#pragma once
// What a metafile may ask of the readers, read off its records before any reader runs: a file
// of a few hundred bytes can otherwise claim a frame of hundreds of millions of pixels, a pen
// wider than the whole picture or a hundred thousand nested saved states, and cost gigabytes
// or minutes. The same checks for every system's readers.
#include <QByteArray>
#include <QSize>
#include <cstdint>
#include <optional>

#include "imaging/PictureFile.h"

namespace kivo::picture {

// The memory a metafile's pixels may take while they are drawn. An A0 poster's frame is 14
// million pixels at 96 dpi; each reader's limit, this divided by what it keeps for a pixel,
// stays above twice that.
inline constexpr std::int64_t kMetafilePixelMemory = 480'000'000;
// Saved drawing states held at once. Drawing programs nest a handful; libwmf walks all of
// them for each new one, so a hundred thousand cost half a minute.
inline constexpr int kMaxMetafileSavedStates = 1000;
// Records in one file. A detailed drawing has some thousands; each costs libemf2svg and the
// SVG renderer about 1.3 KB and 25 to 90 microseconds, so these take up to about 130 MB and
// a few seconds.
inline constexpr std::int64_t kMaxMetafileRecords = 100'000;

enum class MetafileKind { Emf, Wmf };

// The most pixels a reader that keeps `bytesPerPixel` bytes for each pixel may draw.
constexpr std::int64_t metafilePixelLimit(int bytesPerPixel) { return kMetafilePixelMemory / bytesPerPixel; }

// Why `data` must not be drawn at `frame` pixels by a reader keeping `bytesPerPixel` bytes a
// pixel; none when it may. Without a frame (a plain WMF's, known only once libwmf has scanned
// it) all but the frame is checked; the reader asks again once it knows the frame.
std::optional<DecodedPicture> refuseMetafile(const QByteArray& data, MetafileKind kind, std::optional<QSize> frame,
                                             int bytesPerPixel);

}  // namespace kivo::picture
