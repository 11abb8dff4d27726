/*
 * Scales points and rectangles by a device pixel ratio, rounding rectangles outward so that no
 * partly covered pixel is lost. The desktop conversions first choose a screen, then scale only the
 * offset from its origin, which is the same in both systems. A ratio of 1 returns rectangles and
 * device points unchanged.
 */
#include "app/DevicePixels.h"

#include "app/Monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace kivo {

QRect deviceRect(const QScreen* screen) {
    return screen ? nativeRect(screen->geometry(), screen->devicePixelRatio()) : QRect();
}

QPoint toDevice(QPointF logical, qreal ratio) {
    // Qt divided a whole device position by the ratio: rounding undoes it exactly.
    return {qRound(logical.x() * ratio), qRound(logical.y() * ratio)};
}

QRect toDevice(const QRect& logical, qreal ratio) {
    if (ratio == 1) return logical;
    // The 1e-9 keeps floating-point error from pushing a whole edge onto the next pixel. At ratio
    // 1.5, x 1 with width 3 gives edges 1 and 6, so pixels 1 to 5.
    const int left = int(std::floor(logical.left() * ratio + 1e-9));
    const int top = int(std::floor(logical.top() * ratio + 1e-9));
    const int right = int(std::ceil((logical.left() + logical.width()) * ratio - 1e-9));
    const int bottom = int(std::ceil((logical.top() + logical.height()) * ratio - 1e-9));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect coveringLogical(const QRect& device, qreal ratio) {
    if (ratio == 1) return device;
    // Outward rounding would otherwise give an empty rectangle a size: at 1.5, left 1 and width 0
    // would become one pixel wide.
    if (device.isEmpty()) return {toLogical(device.topLeft(), ratio), QSize(0, 0)};
    const int left = int(std::floor(device.left() / ratio + 1e-9));
    const int top = int(std::floor(device.top() / ratio + 1e-9));
    const int right = int(std::ceil((device.left() + device.width()) / ratio - 1e-9));
    const int bottom = int(std::ceil((device.top() + device.height()) / ratio - 1e-9));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QPoint toLogical(QPoint device, qreal ratio) {
    if (ratio == 1) return device;
    // Floor, not truncation, keeps negative positions right: -1 at 1.5 gives -1, not 0.
    return {int(std::floor(device.x() / ratio + 1e-9)), int(std::floor(device.y() / ratio + 1e-9))};
}

namespace {
const QScreen* screenHoldingLogical(QPoint logical) {
    for (const QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(logical)) return s;
    return QGuiApplication::primaryScreen();
}
}  // namespace

QPoint desktopToLogical(QPoint device) {
    const QScreen* s = screenAtNative(device);
    if (!s) return device;
    const QPoint origin = s->geometry().topLeft();
    // With origin 1920 and ratio 2, device x 2020 becomes 1920 + 50 = 1970.
    return origin + toLogical(device - origin, s->devicePixelRatio());
}

QPoint logicalToDesktop(QPoint logical) {
    // A point on no screen uses the primary one here, while desktopToLogical takes the nearest.
    const QScreen* s = screenHoldingLogical(logical);
    if (!s) return logical;
    const QPoint origin = s->geometry().topLeft();
    return origin + toDevice(QPointF(logical - origin), s->devicePixelRatio());
}

}  // namespace kivo
