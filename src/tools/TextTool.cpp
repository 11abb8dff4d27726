#include "tools/TextTool.h"

#include <QFontInfo>

#include "board/BoardController.h"
#include "graphics/Graphics.h"

namespace kivo {

namespace {
// The face the box shows: its first family may be one this desktop lacks.
QFont shownFont(const QFont& font) {
    return gfx::makeFont(QFontInfo(font).family(), gfx::pagePoints(font), gfx::fontStyleOf(font));
}
}  // namespace

void TextTool::press(const MouseState& m) {
    BoardView* view = board_.view();
    if (!view) return;
    if (view->textBoxShown()) {
        view->hideTextBox();
        const BoardState& s = board_.state();
        board_.draw(*this, s.StartPoint, s.LastPoint, true, 0);
    } else {
        view->placeTextBox(m.pos);
    }
}

QRect TextTool::bounds(const Stroke&) const {
    const BoardView* view = board_.view();
    if (!view) return {};
    const BoardView::TextBox box = view->textBox();
    if (box.text.isEmpty()) return {};
    // Glyphs are filled, not stroked with the pen.
    return InkBounds(QPen(Qt::NoPen)).add(gfx::textBounds(box.topLeft, box.text, shownFont(box.font))).rect();
}

void TextTool::paint(QPainter& g, const Stroke& s) const {
    const BoardView* view = board_.view();
    if (!view) return;
    const BoardView::TextBox box = view->textBox();
    g.setRenderHint(QPainter::Antialiasing, true);
    gfx::drawText(g, box.topLeft, box.text, shownFont(box.font), s.colour);
}

}  // namespace kivo
