#pragma once
#include "tools/Tool.h"

namespace kivo {

// Bright ink on the overlay that stays while the pen moves and goes, all of it at once, a
// moment after the last pen lifts. It never reaches the page, the undo history or a file.
class LaserTool final : public Tool {
public:
    using Tool::Tool;
    void press(const MouseState& m) override;
    void drag(const MouseState& m) override;
    void release(const MouseState& m) override;
    void cancel() override;
    void idle() override { board_.clearOverlay(); }
    bool prepare(Stroke& s) override;
    bool drawsOnPage() const override { return false; }
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;

private:
    int delayMs_ = 0;
};

inline constexpr int kLaserWidth = 8;

}  // namespace kivo
