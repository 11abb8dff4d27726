#pragma once
#include "tools/Tool.h"

namespace kivo {

// Corners placed one press at a time; the outline is drawn when the polygon is finished.
class PolygonTool final : public Tool {
public:
    using Tool::Tool;
    bool startsGesture(const MouseState& m) const override { return m.left; }
    // A right press finishes the polygon.
    bool rightPress() override;
    void press(const MouseState& m) override;
    void committed() override;
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;
};

}  // namespace kivo
