#pragma once
// Windows are laid out in Qt's logical pixels, which the desktop's scale multiplies; the board's
// model, pages and snapshots, pen widths and the capture window's pictures are in the screen's
// device pixels. These convert between the two.
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace kivo {

// A screen in device pixels: Qt keeps a screen's origin in device pixels and divides only its size.
QRect deviceRect(const QScreen* screen);

// Within a window that starts on a whole device pixel (the full-screen ones do), for a device
// pixel ratio `ratio`. A position Qt reports (logical, fractional) names the device pixel it
// came from.
QPoint toDevice(QPointF logical, qreal ratio);
// The device pixels a logical rectangle covers.
QRect toDevice(const QRect& logical, qreal ratio);
// The smallest logical rectangle that covers a device rectangle.
QRect coveringLogical(const QRect& device, qreal ratio);
// The logical pixel that holds a device pixel.
QPoint toLogical(QPoint device, qreal ratio);

// Desktop positions (the platform's, in device pixels) to and from Qt's global logical ones,
// by the screen that holds them.
QPoint desktopToLogical(QPoint device);
QPoint logicalToDesktop(QPoint logical);

}  // namespace kivo
