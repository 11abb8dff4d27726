#pragma once
#include "tools/Tool.h"

namespace kivo {

// Text typed into a box on the board, drawn onto the page by the next press.
class TextTool final : public Tool {
public:
    using Tool::Tool;
    void press(const MouseState& m) override;
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;
};

}  // namespace kivo
