#pragma once
#include "tools/Tool.h"

namespace kivo {

// Freehand ink, segment by segment as the mouse moves; Ctrl turns the rest into a straight line.
class PencilTool final : public Tool {
public:
    using Tool::Tool;
    void drag(const MouseState& m) override;
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;
};

}  // namespace kivo
