#pragma once
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace kivo {
// Glyphs and the pencil cursor live in a static library: make sure they are registered.
void initResources();

// A toolbar glyph by its name, e.g. "pencil": drawn from SVG where Qt draws SVG, else from
// PNG files made at build time (1× and @2x).
QIcon glyphIcon(const char* name);

// The pencil cursor's picture at `size` device pixels; null when it cannot be had.
QPixmap pencilCursorPicture(QSize size);
}  // namespace kivo
