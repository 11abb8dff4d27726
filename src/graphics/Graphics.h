#pragma once
// The drawing operations the renderer and the capture code use, over QPainter on QImage.
// Everything made here lives for one call: pens, brushes and fonts are values.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>

#include "core/Colors.h"

namespace kivo::gfx {

// A colour as the drawing code takes it: opaque, from a TColor.
inline QColor argb(TColor color) { return QColor::fromRgb(toRgb(color)); }

// A pen of floating-point width with round start and end caps.
QPen roundPen(const QColor& color, qreal width);

// A dotted pen: dots and gaps as long as the pen is wide.
void makeDotted(QPen& pen);

// How far ink stroked with a pen reaches beyond the path, in pixels before smoothing: past
// the ends of a line (its caps), and past the corners of an outline (its joins).
struct PenReach {
    qreal ends = 0;
    qreal corners = 0;
};
PenReach penReach(const QPen& pen);

// One of the five text styles; the others are lost.
enum class FontStyle { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3, Underline = 4, Strikeout = 8 };
FontStyle fontStyleOf(const QFont& font);

// Text is drawn on pages of 96 dots per inch. A font's size in points there, and the font
// with that size given in pixels, so that a text box shows it as drawn at any desktop scaling.
qreal pagePoints(const QFont& font);
QFont inPagePixels(const QFont& font);

// A font by family name in points; an unknown family falls back to the generic sans-serif one.
QFont makeFont(const QString& family, qreal points, FontStyle style);

// Draws text with its top-left corner at `topLeft`, anti-aliased.
void drawText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font, const QColor& color);

// The area text drawn that way covers, glyphs that lean or hang past their advance included.
QRect textBounds(const QPointF& topLeft, const QString& text, const QFont& font);

// Draws a source rectangle of an image into a real-valued destination, scaled smoothly.
void drawImage(QPainter& painter, const QImage& image, const QRectF& destination, const QRectF& source);

}  // namespace kivo::gfx
