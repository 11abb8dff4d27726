#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/BoardController.h"
#include "core/WidthBox.h"
#include "graphics/Graphics.h"
#include "support/FakePlatform.h"
#include "support/QuietBoardView.h"
#include "support/ScriptedPrompts.h"

using namespace kivo;
using namespace kivo::test;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr int kSide = 400;               // the scratch page
const QPoint kAt(kSide / 2, kSide / 2);  // where each short drag starts

// One drawing as the controller would ask a tool for it, with what the tool reads besides.
struct Drawing {
    std::string what;
    std::function<void()> setUp;
    Stroke stroke;
};

struct ToolBounds : ::testing::Test {
    FakePlatform platform;
    ScriptedPrompts prompts;
    QuietBoardView view;
    BoardController controller{QSize(kSide, kSide), platform, prompts};
    QImage scratch{kSide, kSide, QImage::Format_RGB32};
    QImage clipped{kSide, kSide, QImage::Format_RGB32};

    ToolBounds() { controller.setView(&view); }

    Stroke stroke(QPoint p1, QPoint p2, int variant, int width) {
        return penStroke(p1, p2, variant, width, QColor(Qt::red));
    }

    // The drawings a drag of `off` from kAt makes with the tool: every form of it.
    std::vector<Drawing> drawings(ToolId id, QPoint off, int width) {
        const QPoint to = kAt + off;
        const auto plain = [](const char* what) { return std::string(what); };
        std::vector<Drawing> all;
        switch (id) {
            case ToolId::Pencil:
            case ToolId::Highlighter:
            case ToolId::Laser:
                all.push_back({plain("segment"), {}, stroke(kAt, to, 0, width)});
                break;
            case ToolId::Line:
                for (int v : {0, 1, 2}) all.push_back({"variant " + std::to_string(v), {}, stroke(kAt, to, v, width)});
                break;
            case ToolId::Arrow:
            case ToolId::Rectangle:
            case ToolId::Ellipse:
            case ToolId::FilledRectangle:
            case ToolId::FilledEllipse:
                for (int v : {0, 1}) all.push_back({"variant " + std::to_string(v), {}, stroke(kAt, to, v, width)});
                break;
            case ToolId::AreaScreenshot:
                all.push_back({plain("frame"), {}, stroke(kAt, to, 0, width)});
                break;
            case ToolId::Polygon: {
                const QList<QPoint> twoCorners{kAt, to};
                const QList<QPoint> sliver{kAt, to, kAt + QPoint(60, 1)};  // two sharp corners
                for (const auto& corners : {twoCorners, sliver})
                    all.push_back({std::to_string(corners.size()) + " corners",
                                   [this, corners] { controller.state().PolygonPoints = corners; },
                                   stroke(QPoint(0, 0), QPoint(0, 0), 0, width)});
                break;
            }
            case ToolId::Eraser:  // as its hover shows it
                all.push_back({plain("square"), {}, stroke(to, QPoint(eraserSide(width), 0), 1, width)});
                break;
            case ToolId::Magnifier:  // as its hover shows it
                all.push_back({plain("view"), {}, stroke(to - QPoint(2, 2), to + QPoint(102, 102), 0, width)});
                break;
            case ToolId::Text:  // the box, wherever the drag went
                if (!off.isNull()) break;
                // Large italics lean past their advances; other scripts come from fallback fonts.
                for (auto style : {gfx::FontStyle::Regular, gfx::FontStyle::BoldItalic, gfx::FontStyle::Underline}) {
                    const QFont font = gfx::makeFont(QStringLiteral("Serif"), 120, style);
                    for (const QString& text : {QStringLiteral("fjfj"), QStringLiteral("ƒ写∫")})
                        all.push_back({"style " + std::to_string(int(style)) + " " + text.toStdString(),
                                       [this, font, text, to] {
                                           view.text = {text, to - QPoint(150, 80), font};
                                       },
                                       stroke(kAt, kAt, 0, width)});
                }
                break;
            case ToolId::BoxEraser:
                all.push_back({plain("nothing"), {}, stroke(kAt, to, 0, width)});
                break;
            case ToolId::None:
                break;
        }
        return all;
    }
};

// How many pixels outside `bounds` are not white, and the first of them.
struct Stray {
    int count = 0;
    QPoint first;
};
Stray strayInk(const QImage& image, const QRect& bounds) {
    Stray stray;
    const std::vector<QRgb> white(std::size_t(image.width()), kWhite);
    const auto check = [&](const QRgb* row, int y, int from, int to) {  // columns [from, to)
        if (from >= to || std::memcmp(row + from, white.data(), sizeof(QRgb) * std::size_t(to - from)) == 0) return;
        for (int x = from; x < to; ++x)
            if (row[x] != kWhite && stray.count++ == 0) stray.first = QPoint(x, y);
    };
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (y < bounds.top() || y > bounds.bottom()) {
            check(row, y, 0, image.width());
        } else {
            check(row, y, 0, std::clamp(bounds.left(), 0, image.width()));
            check(row, y, std::clamp(bounds.right() + 1, 0, image.width()), image.width());
        }
    }
    return stray;
}

std::string describe(const QRect& r) {
    return std::to_string(r.left()) + "," + std::to_string(r.top()) + " to " + std::to_string(r.right()) + "," +
           std::to_string(r.bottom());
}

}  // namespace

// Undo keeps and the window repaints only what a tool's bounds say its paint touches: ink
// outside them stays after undo. Short drags are where outlines fold back on themselves.
TEST_F(ToolBounds, EveryToolPaintsOnlyWithinItsBounds) {
    const int widths[] = {-3, 0, 1, 2, 4, 12, 30, 60, kLargestUsefulSide};
    // Every drag within two pixels, and long thin ones.
    std::vector<QPoint> drags;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) drags.emplace_back(dx, dy);
    for (const QPoint thin : {QPoint(1, 40), QPoint(40, -1), QPoint(0, -40), QPoint(-40, 0), QPoint(2, 40)})
        drags.push_back(thin);
    std::vector<std::string> failures;
    int painted = 0;
    for (const ToolInfo& info : kTools) {
        const std::unique_ptr<Tool> tool = info.make(controller);
        for (const int width : widths) {
            for (const QPoint drag : drags)
                for (Drawing& d : drawings(info.id, drag, width)) {
                    if (d.setUp) d.setUp();
                    Stroke& s = d.stroke;
                    if (!tool->prepare(s)) continue;
                    const QRect bounds = tool->bounds(s);
                    // Bounds over the whole page leave nothing to check (a pen as wide as the board).
                    if (bounds.contains(scratch.rect())) continue;
                    scratch.fill(kWhite);
                    QPainter g(&scratch);
                    tool->paint(g, s);
                    g.end();
                    ++painted;
                    const Stray stray = strayInk(scratch, bounds);
                    if (stray.count == 0) {
                        // The board paints clipped to the bounds: that must change no pixel.
                        clipped.fill(kWhite);
                        QPainter c(&clipped);
                        c.setClipRect(bounds);
                        tool->paint(c, s);
                        c.end();
                        if (clipped != scratch)
                            failures.push_back(std::string(info.name) + " width " + std::to_string(width) + " " +
                                               d.what + ": painted otherwise when clipped to its bounds");
                        continue;
                    }
                    failures.push_back(std::string(info.name) + " width " + std::to_string(width) + " drag " +
                                       std::to_string(drag.x()) + "," + std::to_string(drag.y()) + " " + d.what + ": " +
                                       std::to_string(stray.count) + " pixels outside " + describe(bounds) +
                                       ", first at " + std::to_string(stray.first.x()) + "," +
                                       std::to_string(stray.first.y()));
                }
        }
    }
    EXPECT_GT(painted, 2000) << "the cases must reach the painting";
    EXPECT_TRUE(failures.empty()) << failures.size() << " drawings put ink outside their bounds, first:\n"
                                  << (failures.empty() ? "" : failures.front()) << "\n"
                                  << (failures.size() > 1 ? failures[1] : "") << "\n"
                                  << (failures.size() > 2 ? failures.back() : "");
}

// How far the board's pen reaches, as Qt strokes it: a miter folded back runs out to the miter
// limit, in pen widths; ends and rounded or bevelled corners stay within half a width.
TEST(PenReach, CoversTheMiterOfAnOutlineThatTurnsBack) {
    struct Case {
        Qt::PenJoinStyle join;
        qreal miterLimit;
        bool turnsBack;  // a box of width 0, or one a pixel wide
    };
    const Case cases[] = {
        {Qt::MiterJoin, 2, true}, {Qt::MiterJoin, 1, true}, {Qt::MiterJoin, 4, true},    {Qt::MiterJoin, 2, false},
        {Qt::RoundJoin, 2, true}, {Qt::BevelJoin, 2, true}, {Qt::SvgMiterJoin, 2, true},
    };
    for (const auto& c : cases)
        for (const int width : {3, 20, 60}) {
            QImage image(600, 600, QImage::Format_RGB32);
            image.fill(kWhite);
            QPen pen = gfx::roundPen(Qt::black, width);
            pen.setJoinStyle(c.join);
            pen.setMiterLimit(c.miterLimit);
            QPainter g(&image);
            g.setRenderHint(QPainter::Antialiasing, true);
            g.setPen(pen);
            const QRect box(300, 300, c.turnsBack ? 0 : 40, 1);
            g.drawRect(box);
            g.end();
            const gfx::PenReach reach = gfx::penReach(pen);
            const int m = qCeil(reach.corners) + 1;  // a pixel of smoothing
            const Stray stray = strayInk(image, box.adjusted(-m, -m, m, m));
            EXPECT_EQ(stray.count, 0) << "join " << c.join << " limit " << c.miterLimit << " width " << width
                                      << ": first at " << stray.first.x() << "," << stray.first.y();
        }
}
