#include "tools/TextTool.h"

#include <QFontInfo>

#include "graphics/Graphics.h"

namespace kivo {

namespace {
// The face the box shows: its first family may be one this desktop lacks.
QFont shownFont(const QFont& font) {
    return gfx::makeFont(QFontInfo(font).family(), gfx::pagePoints(font), gfx::fontStyleOf(font));
}
}  // namespace

void TextTool::press(const MouseState& m) {
    if (board_.textBoxShown()) {
        board_.hideTextBox();
        board_.draw(*this, board_.gestureStart(), board_.gestureLast(), true, 0);
    } else {
        board_.placeTextBox(m.pos);
    }
}

QRect TextTool::bounds(const Stroke&) const {
    const std::optional<BoardView::TextBox> box = board_.textBox();
    if (!box || box->text.isEmpty()) return {};
    // Glyphs are filled, not stroked with the pen.
    return InkBounds(QPen(Qt::NoPen)).add(gfx::textBounds(box->topLeft, box->text, shownFont(box->font))).rect();
}

void TextTool::paint(QPainter& g, const Stroke& s) const {
    const std::optional<BoardView::TextBox> box = board_.textBox();
    if (!box) return;
    g.setRenderHint(QPainter::Antialiasing, true);
    gfx::drawText(g, box->topLeft, box->text, shownFont(box->font), s.colour);
}

}  // namespace kivo
