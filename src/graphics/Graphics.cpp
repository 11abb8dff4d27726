#include "graphics/Graphics.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace kivo::gfx {

QPen roundPen(const QColor& color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    return pen;
}

void makeDotted(QPen& pen) {
    // Round caps would grow every dot into its gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({1.0, 1.0});
}

PenReach penReach(const QPen& pen) {
    if (pen.style() == Qt::NoPen) return {};
    const qreal w = pen.widthF() > 0 ? pen.widthF() : 1;  // 0: a cosmetic pen, one pixel wide
    PenReach reach;
    reach.ends = pen.capStyle() == Qt::SquareCap ? w * M_SQRT1_2 : w / 2;
    reach.corners = reach.ends;
    // Where an outline turns back on itself (a box dragged a pixel or two) Qt runs the miter
    // out to miterLimit widths along the edge before cutting it, half a width to the side.
    const Qt::PenJoinStyle join = pen.joinStyle();
    if (join == Qt::MiterJoin || join == Qt::SvgMiterJoin)
        reach.corners = std::max(reach.corners, w * std::sqrt(pen.miterLimit() * pen.miterLimit() + 0.25));
    return reach;
}

FontStyle fontStyleOf(const QFont& f) {
    if (f.bold() && f.italic()) return FontStyle::BoldItalic;
    if (f.strikeOut()) return FontStyle::Strikeout;
    if (f.underline()) return FontStyle::Underline;
    if (f.italic()) return FontStyle::Italic;
    if (f.bold()) return FontStyle::Bold;
    return FontStyle::Regular;
}

qreal pagePoints(const QFont& font) {
    return font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
}

QFont inPagePixels(const QFont& font) {
    QFont f = font;
    if (font.pointSizeF() > 0) f.setPixelSize(std::max(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
    return f;
}

QFont makeFont(const QString& family, qreal points, FontStyle style) {
    QFont font;
    if (QFontDatabase::hasFamily(family)) {
        font.setFamily(family);
    } else {
        font.setStyleHint(QFont::SansSerif);
        font.setFamily(QStringLiteral("Sans Serif"));
    }
    font.setPointSizeF(points > 0 ? points : 1);
    font.setBold(style == FontStyle::Bold || style == FontStyle::BoldItalic);
    font.setItalic(style == FontStyle::Italic || style == FontStyle::BoldItalic);
    font.setUnderline(style == FontStyle::Underline);
    font.setStrikeOut(style == FontStyle::Strikeout);
    return font;
}

namespace {
QRectF layoutRect(const QPointF& topLeft) { return QRectF(topLeft, QSizeF(1e6, 1e6)); }
}  // namespace

void drawText(QPainter& painter, const QPointF& topLeft, const QString& text, const QFont& font, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(layoutRect(topLeft), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

QRect textBounds(const QPointF& topLeft, const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    QRectF r = metrics.boundingRect(layoutRect(topLeft), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    // The metrics know advances, not ink: italics and swashes reach past them. The glyphs'
    // outlines, laid out as drawText lays out the line (fallback fonts and their ascent too).
    QString line = text;  // one line, as TextSingleLine makes it
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
    QTextLayout layout(line, font);
    layout.beginLayout();
    layout.createLine().setPosition(QPointF(0, 0));
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont glyphs = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i)
            r |= glyphs.pathForGlyph(indexes[i]).boundingRect().translated(topLeft + positions[i]);
    }
    return r.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void drawImage(QPainter& painter, const QImage& image, const QRectF& destination, const QRectF& source) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(destination, image, source);
    painter.restore();
}

}  // namespace kivo::gfx
