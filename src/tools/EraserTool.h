#pragma once
#include "tools/Tool.h"

namespace kivo {

// A square the size of ten pen widths that follows the mouse and whitens what it is dragged over.
class EraserTool final : public Tool {
public:
    using Tool::Tool;
    bool hover(const MouseState& m) override;
    void drag(const MouseState& m) override;
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;
};

}  // namespace kivo
