#pragma once
// Swapping the plain backdrop of the opened picture for a colour or another picture.
// The source is read from the picture layer where it was drawn, at (50, 50); the result is drawn
// beside it, at (screen width / 2, 50). Every pixel close enough to the colour of the source's
// pixel (10, 10) takes the replacement's pixel.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

#include "core/Colors.h"

namespace kivo::capture {

inline constexpr int kSourceLeft = 50;
inline constexpr int kSourceTop = 50;
inline constexpr int kReferenceX = 10;
inline constexpr int kReferenceY = 10;

// The red-mean colour distance, the plain way: a real mean of the reds, a square root.
// From 0 to about 765.
double colorDistance(QRgb pixel, QRgb reference);

// Decides `tolerance > colorDistance(pixel, reference)` without the square root.
// 512 d² is a whole number (the weights are multiples of 1/512), and a double square root of
// it is never rounded up onto the next whole number below 1024, so the test is exactly
// 512 d² < 512 t² in integers.
class ColorMatch {
public:
    ColorMatch(QRgb reference, int tolerance);

    // 512 × the squared distance, exactly.
    static std::uint32_t scaledSquare(QRgb pixel, QRgb reference);

    bool operator()(QRgb pixel) const { return scaledSquare(pixel, reference_) < limit_; }

    QRgb reference() const { return reference_; }
    std::uint32_t limit() const { return limit_; }

private:
    QRgb reference_;
    std::uint32_t limit_;  // 512 t², 0 when nothing can match
};

// Where the background picture sits behind the source: its zoom, and the pixel of the zoomed
// picture that lies behind the source's top-left pixel.
struct BackgroundPlacement {
    float scale = 1.0f;
    std::int16_t offsetX = 0;
    std::int16_t offsetY = 0;
};

// Draws into `out` the part of `picture` zoomed by `scale` (a half or more) whose top-left pixel
// is `origin`, smoothly (bilinear). Any part drawn on its own equals that part of the whole.
// The weights are worked out once per row and column; the loops use SSE2 where there is.
void zoomInto(const QImage& picture, double scale, QImage& out, QPoint origin);

// The same with plain loops, one pixel at a time: the yardstick for the vector loops.
void zoomIntoPlain(const QImage& picture, double scale, QImage& out, QPoint origin);

// The keys that move and zoom the background picture (M, N, A, D, W, S as virtual keys).
// Returns false, changing nothing, for any other key.
bool applyPlacementKey(int virtualKey, BackgroundPlacement& placement);

// The composition's area: the opened picture's size at the source's zoom, truncated.
QSize composedArea(QSize pictureSize, float imageScale);

// True when `picture` has fewer pixels than `source`: such a background is refused.
bool backgroundTooSmall(QSize picture, QSize source);

// What the composition replaces the backdrop with.
struct Replacement {
    const QImage* picture = nullptr;  // wins when not null; decoded, any format
    BackgroundPlacement placement;
    QRgb color = 0xFF000000;
};

enum class ComposeOutcome {
    NothingChosen,   // no source file, or neither a colour nor a picture
    SourceTooSmall,  // the area has no pixel (10, 10): nothing is drawn
    Composed,
};

// Runs one composition. A zoomed background picture is sampled row by row where it shows, in the
// same pass as the colour test; only one averaged down (below half size) is kept from one
// composition to the next. It reads no files: the pictures come decoded, as they were when they
// were chosen.
class BackgroundReplacer {
public:
    struct Request {
        QSize sourceSize;  // the opened picture as it was decoded; empty: nothing happens
        float imageScale = 1.0f;
        const QImage* background = nullptr;  // decoded and opaque; wins over the colour while set
        std::optional<TColor> color;
        BackgroundPlacement placement;
        int tolerance = 200;
        int screenWidth = 0;
        QPoint source{kSourceLeft, kSourceTop};  // where the source lies on the layer
    };

    // ComposeBackground: reads the area from `layer` at the source's place (50, 50 at scale 1),
    // draws the result at (screenWidth / 2, the same row). `layer` is made 32-bit if it is not.
    ComposeOutcome compose(QImage& layer, const Request& request);

    // The same once the inputs are known. `area` is W x H; `resultLeft` the result's left edge.
    ComposeOutcome composeArea(QImage& layer, QSize area, const Replacement& replacement, int tolerance,
                               int resultLeft, QPoint source = {kSourceLeft, kSourceTop});

    // Pixels of a picture averaged down worth keeping whole; a larger one is sampled where it
    // shows, as a zoom of a half or more.
    void setWholeZoomLimit(qint64 pixels) { wholeZoomLimit_ = pixels; }

private:
    qint64 wholeZoomLimit_ = qint64(24) << 20;  // 96 MB

    // A picture averaged down whole, when that is not too large.
    qint64 zoomedKey_ = 0;
    float zoomedScale_ = 0;
    QImage zoomed_;
};

}  // namespace kivo::capture
