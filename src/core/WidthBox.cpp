#include "core/WidthBox.h"

#include <Qt>
#include <algorithm>
#include <cstdint>

namespace kivo {

namespace {
int bounded(std::int64_t v) { return int(std::clamp<std::int64_t>(v, -kLargestUsefulSide, kLargestUsefulSide)); }
}  // namespace

bool widthBoxAcceptsKey(int key, const QString& text) {
    if (text.isEmpty() || key == Qt::Key_Delete) return true;
    const QChar c = text.at(0);
    return c == QChar(8) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

int drawablePenWidth(int width) { return bounded(width); }

int eraserSide(int width) { return bounded(std::int64_t(width) * 10); }

int magnifiedSide(int zoom) { return zoom > 0 ? std::min(zoom, 10) * 100 : 0; }

}  // namespace kivo
