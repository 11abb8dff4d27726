#pragma once
// The capture window's state and arithmetic, without widgets: the frame, its dragging, the
// zoom of the source picture and the choices of background replacement.
#include <QChar>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/Colors.h"

namespace kivo {

// Right and bottom are exclusive.
struct CaptureRectangle {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    friend bool operator==(const CaptureRectangle&, const CaptureRectangle&) = default;
};

// Kept for the program's lifetime: part of it outlives one opening of the window.
struct CaptureState {
    CaptureRectangle CaptureRect;
    bool FrameDragging = false;
    QPoint DragPoint;
    float ImageScale = 1.0f;
    bool SourceFromFile = true;
    int SourceWidth = 0;
    int SourceHeight = 0;
    // Background replacement.
    std::optional<TColor> ReplaceColor;
    QString BackgroundFile;
    float BackgroundScale = 1.0f;
    std::int16_t BackgroundOffsetX = 0;
    std::int16_t BackgroundOffsetY = 0;
};

// The one state of the program's capture window.
CaptureState& captureState();

// A w x h frame in the middle of the screen; the halves round toward zero.
CaptureRectangle centredCaptureRect(QSize screen, int w, int h);

// The red frame's corners: two pixels outside the rectangle on every side.
CaptureRectangle frameOutline(const CaptureRectangle& rect);

// Every coordinate of the frame stays within this (a typed size too), so the outline two
// pixels outside, the arrow keys and a side's length never leave the range of an int.
inline constexpr int kFrameCoordinateLimit = 1 << 29;

// The frame takes the size typed in the edits and keeps its top-left corner. A side that
// would reach past the coordinate limit stops there.
void resizeFrame(CaptureRectangle& rect, int w, int h);

// Moves the frame by the mouse's travel since the last point, kept on the layer: never past
// the left or top edge, and its right and bottom side not past the layer's when it fits.
void dragFrame(CaptureState& state, QPoint to, int w, int h, QSize layer);

// One pixel per arrow key, up to the coordinate limit; false for other keys.
bool moveFrameByArrow(CaptureRectangle& rect, int qtKey);

// The "=" and "-" zoom steps, each result stored as a 32-bit float.
float zoomIn(float scale);
float zoomOut(float scale);

// The zoom that lets a source of sourceW x sourceH just cover a w x h frame, plus 2 %; 1.0
// when the frame fits. Nothing when the source has no size.
std::optional<float> fitZoom(int w, int h, int sourceW, int sourceH);

// Trunc(scale x 100) and "%", from the stored 32-bit value.
QString zoomLabel(float scale);

// The largest side of a capture: as the board file's pictures. Beyond the screen a capture
// holds only black, and a 8192 x 8192 one already takes 192 MiB while the clipboard keeps it.
inline constexpr int kMaxCaptureSide = 8192;

enum class CaptureSizeProblem { None, Empty, TooLarge };

// Whether a picture of the frame's size can be made at all.
CaptureSizeProblem captureSizeProblem(const CaptureRectangle& rect);

// Number boxes take Backspace, Enter and the digits only.
bool numberBoxAccepts(QChar c);

// An icon's sides are to be equal, as typed, and at most 128.
bool iconSizeQuestionable(const QString& widthText, const QString& heightText, int w, int h);

}  // namespace kivo
