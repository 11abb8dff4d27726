#pragma once
// The 27 buttons of the toolbar in their order on it, declared once.
#include <array>

namespace kivo {

class TForm_mupa;

struct ToolbarButton {
    int number;         // the N of ToolButtonN; the names carry meaning
    const char* hint;   // the tooltip
    const char* glyph;  // resource name under :/glyphs/
    bool enabledAtStart;
};

inline constexpr std::array<ToolbarButton, 27> kToolbarButtons{{
    {1, "铅笔", "pencil", true},
    {2, "直线", "line", true},
    {3, "箭头", "arrow", true},
    {4, "矩形", "rectangle", true},
    {5, "椭圆", "ellipse", true},
    {6, "实心矩形", "filled-rectangle", true},
    {7, "实心椭圆", "filled-ellipse", true},
    {8, "文字", "text", true},
    {9, "选择字体", "font", true},
    {10, "多边形", "polygon", true},
    {11, "参考网格", "grid", true},
    {12, "关于", "about", true},
    {13, "清屏", "clear", true},
    {14, "橡皮擦", "eraser", true},
    {15, "橡皮框擦", "box-eraser", true},
    {16, "白板", "board", true},
    {17, "返回系统", "desktop", true},
    {18, "放大镜", "magnifier", true},
    {19, "全屏截图", "fullscreen-shot", true},
    {20, "区域截图", "region-shot", true},
    {23, "截图小工具", "capture-tool", true},
    {22, "撤消", "undo", false},
    {27, "打开白板文件", "open", true},
    {21, "保存白板文件", "save", true},
    {25, "新建一页", "new-page", true},
    {26, "上一页", "previous-page", true},
    {24, "下一页", "next-page", true},
}};

}  // namespace kivo
