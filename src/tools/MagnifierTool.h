#pragma once
#include "tools/Tool.h"

namespace kivo {

// A view of the frozen desktop under the mouse, enlarged by the pen width (at most ten times).
class MagnifierTool final : public Tool {
public:
    using Tool::Tool;
    void press(const MouseState& m) override;
    bool hover(const MouseState& m) override;
    bool prepare(Stroke& s) override;
    bool drawsOnPage() const override { return false; }
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;
};

}  // namespace kivo
