/*
 * Filters what may be typed into the two number boxes and turns their values into bounded sizes or
 * a delay.
 */
#include "core/WidthBox.h"

#include <Qt>
#include <algorithm>
#include <cstdint>

namespace kivo {

namespace {
int bounded(std::int64_t v) { return int(std::clamp<std::int64_t>(v, -kLargestUsefulSide, kLargestUsefulSide)); }
}  // namespace

bool widthBoxAcceptsKey(int key, const QString& text) {
    // Delete is matched by key because its text can be a control character rather than empty.
    if (text.isEmpty() || key == Qt::Key_Delete) return true;
    const QChar c = text.at(0);
    return c == QChar(8) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

int laserDelayMs(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.count(QLatin1Char('.')) > 1) return -1;
    for (const QChar c : t)
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return -1;
    // A lone "." passes the loop above and is refused by the conversion.
    bool ok = false;
    const double seconds = t.toDouble(&ok);
    if (!ok) return -1;
    // Rounded to the millisecond before it is bounded, so "1e9" and a long run of digits are safe.
    return int(std::clamp(seconds * 1000.0, double(kShortestLaserDelayMs), double(kLongestLaserDelayMs)) + 0.5);
}

bool laserBoxAcceptsKey(int key, const QString& text, const QString& boxText) {
    // A second point is refused by looking at the text already in the box.
    if (!text.isEmpty() && text.at(0) == QLatin1Char('.')) return !boxText.contains(QLatin1Char('.'));
    return widthBoxAcceptsKey(key, text);
}

int drawablePenWidth(int width) { return bounded(width); }

// Widened before multiplying, so a large int cannot overflow ahead of the clamp.
int highlighterWidth(int width) { return bounded(std::int64_t(width) * 3); }

int eraserSide(int width) { return bounded(std::int64_t(width) * 10); }

int magnifiedSide(int zoom) { return zoom > 0 ? std::min(zoom, 10) * 100 : 0; }

}  // namespace kivo
