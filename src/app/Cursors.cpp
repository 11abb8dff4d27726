#include "app/Cursors.h"

#include <QGuiApplication>
#include <QPixmap>

#include "toolbar/Resources.h"

namespace kivo {

namespace {
QCursor& slotOne() {
    static QCursor cursor(Qt::ArrowCursor);
    return cursor;
}
}  // namespace

void installPencilCursor() {
    // Drawn at the screen's own pixels, so it is crisp at any desktop scale.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap picture = pencilCursorPicture(QSize(32, 32) * ratio);
    picture.setDevicePixelRatio(ratio);
    // The hot spot is the pencil's tip.
    slotOne() = picture.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(picture, 0, 0);
}

QCursor cursorFor(TCursor value) {
    switch (value) {
        case crPencil:
            return slotOne();
        case crIBeam:
            return QCursor(Qt::IBeamCursor);
        case crDrag:
            return QCursor(Qt::DragCopyCursor);
        case crSizeAll:
            return QCursor(Qt::SizeAllCursor);
        default:
            return QCursor(Qt::ArrowCursor);
    }
}

}  // namespace kivo
