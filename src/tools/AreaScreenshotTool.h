#pragma once
#include "tools/Tool.h"

namespace kivo {

// A frame dragged over the frozen desktop; on release that area goes to the clipboard.
class AreaScreenshotTool final : public Tool {
public:
    using Tool::Tool;
    void drag(const MouseState& m) override;
    void release(const MouseState& m) override;
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;
};

}  // namespace kivo
