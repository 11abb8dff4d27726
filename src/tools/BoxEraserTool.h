#pragma once
#include "tools/Tool.h"

namespace kivo {

// A box dragged open from its top-left corner; on release what it covers is whitened.
class BoxEraserTool final : public Tool {
public:
    using Tool::Tool;
    void press(const MouseState& m) override;
    void drag(const MouseState& m) override;
    void release(const MouseState& m) override;
    void cancel() override;
    // Draws nothing itself: the box is the window's outline.
    QRect bounds(const Stroke&) const override { return {}; }
    void paint(QPainter&, const Stroke&) const override {}

private:
    QPoint origin_;  // where the press was: the box's top-left corner
};

}  // namespace kivo
