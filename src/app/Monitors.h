#pragma once
// The desktop's monitors as the board sees them. The board, its snapshot and the platform's
// points (the cursor, a synthetic click) are in device pixels; window geometry given to Qt is
// logical (app/DevicePixels converts). Qt keeps a screen's origin in device pixels and divides
// only its size.
#include <QList>
#include <QPoint>
#include <QRect>

class QScreen;

namespace kivo {

// A screen's area in device pixels, from its logical geometry and device pixel ratio.
QRect nativeRect(const QRect& geometry, qreal devicePixelRatio);

// The index of the area holding `point`; when none does (a gap between monitors), the nearest
// one; -1 when there are no areas.
int monitorAt(const QList<QRect>& areas, QPoint point);

// The screen holding a point in device pixels, as monitorAt picks it; the primary when there
// are no screens.
QScreen* screenAtNative(QPoint nativePoint);

}  // namespace kivo
