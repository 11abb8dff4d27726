#pragma once
#include <QImage>
#include <memory>
#include <unordered_map>

#include "tools/Tool.h"

namespace kivo {

// Translucent ink three times as wide as the pen, laid stroke by stroke: a stroke tints each
// pixel once, however often it crosses itself, and what lies under the page reads through.
class HighlighterTool final : public Tool {
public:
    using Tool::Tool;
    void press(const MouseState& m) override;
    void drag(const MouseState& m) override;
    void release(const MouseState&) override { before_.clear(); }
    void cancel() override { before_.clear(); }
    bool prepare(Stroke& s) override;
    bool translucentInk() const override { return true; }
    QRect bounds(const Stroke& s) const override;
    void paint(QPainter& g, const Stroke& s) const override;

private:
    // The page as it was before this stroke first reached each 64 x 64 tile.
    static constexpr int kTile = 64;
    const QRgb* tileBefore(const QImage& page, int tx, int ty) const;
    mutable std::unordered_map<quint64, std::unique_ptr<QRgb[]>> before_;
    mutable QImage mask_;  // the segment's pixels, a scratch
};

// The highlighter's tint laid over a page pixel. Pixels of the page whose alpha byte is below
// 0xFF hold translucent ink: its colour, unpremultiplied, and how opaque it is; the board
// composes them over what lies below (Composition.h), a file keeps them laid over white.
QRgb tintedPixel(QRgb below, QRgb colour, int alpha);
inline constexpr int kHighlighterAlpha = 102;  // 40 %

}  // namespace kivo
