#pragma once
// The 30 buttons of the toolbar in their order on it, declared once.
#include <array>
#include <cstddef>

#include "toolbar/TForm_mupa.h"
#include "tools/Tools.h"

namespace kivo {

struct ToolbarButton {
    int number;         // the N of ToolButtonN; the names carry meaning
    const char* hint;   // the tooltip
    const char* glyph;  // resource name under :/glyphs/
    bool enabledAtStart;
    void (TForm_mupa::*onClick)();
    ToolId tool = ToolId::None;  // the tool the button stands for, shown pressed while chosen
};

inline constexpr std::array<ToolbarButton, 30> kToolbarButtons{{
    {1, "铅笔", "pencil", true, &TForm_mupa::ToolButton1Click, ToolId::Pencil},
    {2, "直线", "line", true, &TForm_mupa::ToolButton2Click, ToolId::Line},
    {3, "箭头", "arrow", true, &TForm_mupa::ToolButton3Click, ToolId::Arrow},
    {4, "矩形", "rectangle", true, &TForm_mupa::ToolButton4Click, ToolId::Rectangle},
    {5, "椭圆", "ellipse", true, &TForm_mupa::ToolButton5Click, ToolId::Ellipse},
    {6, "实心矩形", "filled-rectangle", true, &TForm_mupa::ToolButton6Click, ToolId::FilledRectangle},
    {7, "实心椭圆", "filled-ellipse", true, &TForm_mupa::ToolButton7Click, ToolId::FilledEllipse},
    {8, "文字", "text", true, &TForm_mupa::ToolButton8Click, ToolId::Text},
    {9, "选择字体", "font", true, &TForm_mupa::ToolButton9Click},
    {10, "多边形", "polygon", true, &TForm_mupa::ToolButton10Click, ToolId::Polygon},
    {11, "参考网格", "grid", true, &TForm_mupa::ToolButton11Click},
    {12, "关于", "about", true, &TForm_mupa::ToolButton12Click},
    {13, "清屏", "clear", true, &TForm_mupa::ToolButton13Click},
    {14, "橡皮擦", "eraser", true, &TForm_mupa::ToolButton14Click, ToolId::Eraser},
    {15, "橡皮框擦", "box-eraser", true, &TForm_mupa::ToolButton15Click, ToolId::BoxEraser},
    {16, "白板", "board", true, &TForm_mupa::ToolButton16Click},
    {17, "返回系统", "desktop", true, &TForm_mupa::ToolButton17Click},
    {18, "放大镜", "magnifier", true, &TForm_mupa::ToolButton18Click, ToolId::Magnifier},
    {19, "全屏截图", "fullscreen-shot", true, &TForm_mupa::ToolButton19Click},
    {20, "区域截图", "region-shot", true, &TForm_mupa::ToolButton20Click, ToolId::AreaScreenshot},
    {23, "截图小工具", "capture-tool", true, &TForm_mupa::ToolButton23Click},
    {22, "撤消", "undo", false, &TForm_mupa::ToolButton22Click},
    {27, "打开白板文件", "open", true, &TForm_mupa::ToolButton27Click},
    {21, "保存白板文件", "save", true, &TForm_mupa::ToolButton21Click},
    {25, "新建一页", "new-page", true, &TForm_mupa::ToolButton25Click},
    {26, "上一页", "previous-page", true, &TForm_mupa::ToolButton26Click},
    {24, "下一页", "next-page", true, &TForm_mupa::ToolButton24Click},
    // Below the width and colour boxes.
    {28, "荧光笔", "highlighter", true, &TForm_mupa::ToolButton28Click, ToolId::Highlighter},
    {29, "激光笔", "laser", true, &TForm_mupa::ToolButton29Click, ToolId::Laser},
    {30, "实时", "live", true, &TForm_mupa::ToolButton30Click},
}};

// The buttons above the width and colour boxes fill this many rows of three; the rest go below.
inline constexpr int kRowsAboveBoxes = 9;

namespace buttons_detail {
// Each of ToolButton1 to ToolButton30 has exactly one row, and a tool at most one button:
// buttonOfTool and toolOfButton take the first match.
constexpr bool oneRowPerButtonAndTool() {
    for (std::size_t i = 0; i < kToolbarButtons.size(); ++i) {
        const ToolbarButton& b = kToolbarButtons[i];
        if (b.number < 1 || b.number > int(kToolbarButtons.size())) return false;
        for (std::size_t j = i + 1; j < kToolbarButtons.size(); ++j) {
            if (kToolbarButtons[j].number == b.number) return false;
            if (b.tool != ToolId::None && kToolbarButtons[j].tool == b.tool) return false;
        }
    }
    return true;
}
}  // namespace buttons_detail
static_assert(buttons_detail::oneRowPerButtonAndTool(), "one row per button number, one button per tool");

// The buttons that wait while a board file is written or read.
inline constexpr int kFileCommandButtons[] = {21, 24, 25, 26, 27};
inline constexpr int kUndoButton = 22;
// Shows pressed while the board is live, whichever tool is chosen.
inline constexpr int kLiveButton = 30;

// The button of a tool, or 0; the tool of a button, or ToolId::None.
inline int buttonOfTool(ToolId tool) {
    for (const auto& b : kToolbarButtons)
        if (tool != ToolId::None && b.tool == tool) return b.number;
    return 0;
}
inline ToolId toolOfButton(int number) {
    for (const auto& b : kToolbarButtons)
        if (b.number == number) return b.tool;
    return ToolId::None;
}

}  // namespace kivo
