#pragma once
// Opening a picture file for the capture window: PNG, JPEG, GIF, BMP, TIFF and ICO through Qt's
// readers; EMF converted to SVG by libemf2svg and drawn by Qt Svg, WMF drawn by libwmf, both at the
// picture's own size. A file that cannot be used comes back with the reason in the user's words.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>

namespace kivo {

// The largest picture opened. Decoded, a picture costs 4 bytes a pixel and the capture window
// keeps the opened one and a background one, so 200 million pixels (a 200 MP phone photo, 800 MB)
// is the most it holds.
inline constexpr std::int64_t kMaxPicturePixels = 200'000'000;

enum class PictureFault {
    None,
    Unreadable,   // no such file, or it cannot be read
    Damaged,      // not a picture of a kind we read, or a damaged one
    TooLarge,     // beyond the limit above
    OutOfMemory,  // within the limits, but there was no memory for it
    // A metafile asking more than its reader may give (MetafileLimits): `found` against `limit`.
    DrawingTooLarge,     // its frame, in pixels (size: the frame)
    BitmapTooLarge,      // a bitmap in it, in pixels (size: the bitmap's)
    PenTooWide,          // a pen, against the picture's diagonal, in the file's units
    TooManySavedStates,  // saved drawing states held at once
    TooManyRecords,      // records
    Cancelled,           // stopped before its end: nothing to tell
};

struct DecodedPicture {
    QImage image;  // null unless fault is None; see-through parts are kept
    PictureFault fault = PictureFault::None;
    QSize size;              // the picture's size in pixels, when the file tells it (also when too large)
    std::int64_t found = 0;  // for the metafile faults: what the file asks
    std::int64_t limit = 0;  // and the most it may

    bool ok() const { return fault == PictureFault::None; }
};

// Reads and decodes `file`. Metafiles are drawn at their frame's size at 96 dots per inch.
// Once `stop` is set the reader stops where it can and the result is Cancelled.
DecodedPicture readPicture(const QString& file, const std::atomic<bool>* stop = nullptr);

// Why `picture`, read from `file`, cannot be used: one Chinese sentence naming the file.
QString pictureFaultText(const DecodedPicture& picture, const QString& file);

// `picture` laid over `under`: see-through parts take that colour. Opaque 32-bit.
QImage flattenOver(const QImage& picture, QColor under);

}  // namespace kivo
