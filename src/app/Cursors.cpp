#include "app/Cursors.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kivo {

namespace {
QCursor& slotOne() {
    static QCursor cursor(Qt::ArrowCursor);
    return cursor;
}
}  // namespace

void installPencilCursor() {
    QSvgRenderer svg(QStringLiteral(":/cursors/pencil3.svg"));
    if (!svg.isValid()) {
        slotOne() = QCursor(Qt::ArrowCursor);
        return;
    }
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    svg.render(&p);
    p.end();
    slotOne() = QCursor(picture, 0, 0);  // the hot spot is the pencil's tip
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
