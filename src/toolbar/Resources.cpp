/*
 * Loads glyphs and the pencil cursor by resource path, as PNG or SVG depending on
 * KIVO_DRAWN_PICTURES at compile time; initResources has to run before either loader.
 */
#include "toolbar/Resources.h"

#include <QPainter>
#include <QtGlobal>
#ifndef KIVO_DRAWN_PICTURES
#include <QSvgRenderer>
#endif

// Kept outside the namespace because the macro declares a function that must resolve at global
// scope.
static void initKivoResources() { Q_INIT_RESOURCE(resources); }

namespace kivo {
void initResources() { initKivoResources(); }

#ifdef KIVO_DRAWN_PICTURES
QIcon glyphIcon(const char* name) {
    return QIcon(QStringLiteral(":/glyphs/%1.png").arg(QLatin1String(name)));  // picks up name@2x.png
}

QPixmap pencilCursorPicture(QSize size) {
    QPixmap picture(QStringLiteral(":/cursors/pencil3.png"));
    if (picture.isNull() || picture.size() == size) return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
#else
QIcon glyphIcon(const char* name) { return QIcon(QStringLiteral(":/glyphs/%1.svg").arg(QLatin1String(name))); }

QPixmap pencilCursorPicture(QSize size) {
    QSvgRenderer svg(QStringLiteral(":/cursors/pencil3.svg"));
    if (!svg.isValid()) return {};
    QPixmap picture(size);
    // A new pixmap's pixels are undefined until filled.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    svg.render(&p);
    // Painting must end before the pixmap is handed out.
    p.end();
    return picture;
}
#endif
}  // namespace kivo
