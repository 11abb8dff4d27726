#pragma once
#include "tools/Tool.h"

namespace kivo {

enum class TwoPointShape { Line, Arrow, Rectangle, Ellipse, FilledRectangle, FilledEllipse };

// A shape dragged from one point to another: previewed while the button is held, drawn for
// good on release. Ctrl (and for the line, Alt) picks the shape's other forms.
class TwoPointTool final : public Tool {
public:
    TwoPointTool(ToolContext& board, TwoPointShape shape) : Tool(board), shape_(shape) {}
    void drag(const MouseState& m) override;
    void release(const MouseState& m) override;
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;

private:
    TwoPointShape shape_;
};

}  // namespace kivo
