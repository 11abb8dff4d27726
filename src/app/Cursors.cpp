#include "app/Cursors.h"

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
    const QPixmap picture = pencilCursorPicture(QSize(32, 32));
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
