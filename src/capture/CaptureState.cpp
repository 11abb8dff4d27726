/*
 * Places the capture frame as it is centred, typed, dragged or moved by arrow keys, and steps,
 * fits and prints the source picture's zoom. The functions work on the rectangle or scale handed
 * to them; dragFrame also reads and updates the drag point in the state, which must hold the
 * starting position before the first move. Resizing and moving add in long long and clamp before
 * going back to int.
 */
#include "capture/CaptureState.h"

#include <Qt>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo {

CaptureState& captureState() {
    static CaptureState state;
    return state;
}

// Right and bottom come from the rounded left and top, so the size stays exactly w x h: w = 200 on
// a screen 801 wide gives 300 to 500.
CaptureRectangle centredCaptureRect(QSize screen, int w, int h) {
    CaptureRectangle r;
    r.left = (screen.width() - w) / 2;
    r.top = (screen.height() - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

CaptureRectangle frameOutline(const CaptureRectangle& rect) {
    return {rect.left - 2, rect.top - 2, rect.right + 2, rect.bottom + 2};
}

namespace {
int bounded(long long v) { return int(std::clamp<long long>(v, -kFrameCoordinateLimit, kFrameCoordinateLimit)); }
}  // namespace

void resizeFrame(CaptureRectangle& rect, int w, int h) {
    rect.right = bounded(static_cast<long long>(rect.left) + bounded(w));
    rect.bottom = bounded(static_cast<long long>(rect.top) + bounded(h));
}

void dragFrame(CaptureState& state, QPoint to, int w, int h, QSize layer) {
    CaptureRectangle& r = state.CaptureRect;
    const long long width = bounded(w), height = bounded(h);
    long long left = static_cast<long long>(r.left) + to.x() - state.DragPoint.x();
    if (left < 0) left = 0;
    if (left + width > layer.width()) left = layer.width() - width;
    long long top = static_cast<long long>(r.top) + to.y() - state.DragPoint.y();
    if (top < 0) top = 0;
    if (top + height > layer.height()) top = layer.height() - height;
    r.left = bounded(left);
    r.top = bounded(top);
    r.right = bounded(left + width);
    r.bottom = bounded(top + height);
    // Stored even when an edge stopped the frame, so travel beyond the edge is not saved up and
    // the frame follows at once when the mouse turns back.
    state.DragPoint = to;
}

bool moveFrameByArrow(CaptureRectangle& rect, int qtKey) {
    int dx = 0, dy = 0;
    switch (qtKey) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        default:
            return false;
    }
    rect.left = bounded(static_cast<long long>(rect.left) + dx),
    rect.right = bounded(static_cast<long long>(rect.right) + dx);
    rect.top = bounded(static_cast<long long>(rect.top) + dy),
    rect.bottom = bounded(static_cast<long long>(rect.bottom) + dy);
    return true;
}

float zoomIn(float scale) { return float(double(scale) + 0.01); }

// From 0.01f the step lands a hair below zero, as that float is slightly less than 0.01, and the
// result goes back to 0.01f.
float zoomOut(float scale) {
    const float s = float(double(scale) - 0.01);
    return s < 0 ? 0.01f : s;
}

std::optional<float> fitZoom(int w, int h, int sourceW, int sourceH) {
    if (sourceW <= 0 || sourceH <= 0) return std::nullopt;
    // The larger ratio covers both sides: 300 x 100 over a 200 x 100 source gives 1.5 + 0.02 =
    // 1.52.
    if (w > sourceW || h > sourceH) return float(std::max(double(w) / sourceW, double(h) / sourceH) + 0.02);
    return 1.0f;
}

QString zoomLabel(float scale) {
    return QString::number(static_cast<long long>(std::trunc(double(scale) * 100))) + QLatin1Char('%');
}

CaptureSizeProblem captureSizeProblem(const CaptureRectangle& rect) {
    const long long w = static_cast<long long>(rect.right) - rect.left;
    const long long h = static_cast<long long>(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0) return CaptureSizeProblem::Empty;
    if (w > kMaxCaptureSide || h > kMaxCaptureSide) return CaptureSizeProblem::TooLarge;
    return CaptureSizeProblem::None;
}

bool numberBoxAccepts(QChar c) { return c == QChar(8) || c == QChar(13) || (c >= u'0' && c <= u'9'); }

// The texts are compared as typed, so 032 against 32 is questionable though the numbers are equal.
bool iconSizeQuestionable(const QString& widthText, const QString& heightText, int w, int h) {
    return widthText != heightText || w > 128 || h > 128;
}

}  // namespace kivo
