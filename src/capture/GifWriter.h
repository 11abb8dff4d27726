#pragma once
// GIF files hold at most 256 colours: pictures are reduced to a palette of their own first.
#include <QImage>
#include <QString>

namespace kivo {

// An 8-bit indexed copy of `picture` with at most 256 colours: its own colours when it has no
// more, otherwise a median-cut palette with every pixel mapped to its nearest entry.
QImage quantizeTo256(const QImage& picture);

// Writes `picture` as a GIF file; false when the file could not be written.
bool writeGif(const QImage& picture, const QString& path);

}  // namespace kivo
