/*
 * Finds the screen for a device-pixel position. Each screen's area keeps its origin and has its
 * size scaled, and the point goes to the area that holds it or else to the nearest.
 */
#include "app/Monitors.h"

#include "app/DevicePixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo {

QRect nativeRect(const QRect& geometry, qreal devicePixelRatio) {
    // A 1280 x 720 geometry at ratio 1.5 becomes 1920 x 1080.
    const QSize size(int(std::lround(geometry.width() * devicePixelRatio)),
                     int(std::lround(geometry.height() * devicePixelRatio)));
    return QRect(geometry.topLeft(), size);
}

int monitorAt(const QList<QRect>& areas, QPoint point) {
    int nearest = -1;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int i = 0; i < areas.size(); ++i) {
        const QRect& a = areas[i];
        if (a.contains(point)) return i;
        // Zero when the point lies within the area's horizontal span; 64 bits keep the squares
        // from overflowing.
        const qint64 dx = point.x() < a.left() ? a.left() - point.x() : std::max(0, point.x() - a.right());
        const qint64 dy = point.y() < a.top() ? a.top() - point.y() : std::max(0, point.y() - a.bottom());
        // Strictly less, so the earlier area wins a tie.
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = i;
        }
    }
    return nearest;
}

QScreen* screenAtNative(QPoint nativePoint) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> areas;
    for (const QScreen* s : screens) areas.append(deviceRect(s));
    const int index = monitorAt(areas, nativePoint);
    // The index is negative only when there are no screens, so callers must expect null.
    return index < 0 ? QGuiApplication::primaryScreen() : screens[index];
}

}  // namespace kivo
