/*
 * Ties each ToolId to a name, a cursor and a function that builds its tool, and looks rows up by
 * id or by name. The factories are template instances, so that the constant table can hold them as
 * plain function pointers. The table's order is checked while compiling; the lookups search by
 * value and answer an unknown id or name with a null row, ToolId::None or an empty string.
 */
#include "tools/Tools.h"

#include "tools/AreaScreenshotTool.h"
#include "tools/BoxEraserTool.h"
#include "tools/EraserTool.h"
#include "tools/HighlighterTool.h"
#include "tools/LaserTool.h"
#include "tools/MagnifierTool.h"
#include "tools/PencilTool.h"
#include "tools/PolygonTool.h"
#include "tools/TextTool.h"
#include "tools/TwoPointTool.h"

namespace kivo {

namespace {
template <typename T>
std::unique_ptr<Tool> make(ToolContext& board) {
    return std::make_unique<T>(board);
}
// The shape is a template argument because a plain function pointer cannot carry it along: each
// shape gets a factory of its own.
template <TwoPointShape shape>
std::unique_ptr<Tool> makeShape(ToolContext& board) {
    return std::make_unique<TwoPointTool>(board, shape);
}
}  // namespace

constexpr std::array<ToolInfo, kToolIdCount - 1> kTools{{
    {ToolId::Pencil, "qianbi", crPencil, make<PencilTool>},
    {ToolId::Line, "zhixian", crPencil, makeShape<TwoPointShape::Line>},
    {ToolId::Arrow, "jiantou", crPencil, makeShape<TwoPointShape::Arrow>},
    {ToolId::Rectangle, "juxing", crPencil, makeShape<TwoPointShape::Rectangle>},
    {ToolId::Ellipse, "tuoyuan", crPencil, makeShape<TwoPointShape::Ellipse>},
    {ToolId::FilledRectangle, "shixinjuxing", crPencil, makeShape<TwoPointShape::FilledRectangle>},
    {ToolId::FilledEllipse, "shixintuoyuan", crPencil, makeShape<TwoPointShape::FilledEllipse>},
    {ToolId::Text, "wenzi", crIBeam, make<TextTool>},
    {ToolId::Polygon, "duobianxing", crDefault, make<PolygonTool>},
    {ToolId::Eraser, "xiangpica", crDefault, make<EraserTool>},
    {ToolId::BoxEraser, "xiangpikuangca", crDefault, make<BoxEraserTool>},
    {ToolId::Magnifier, "fangdajing", crSizeAll, make<MagnifierTool>},
    {ToolId::AreaScreenshot, "quyujietu", crDrag, make<AreaScreenshotTool>},
    {ToolId::Highlighter, "yingguangbi", crPencil, make<HighlighterTool>},
    {ToolId::Laser, "jiguangbi", crDefault, make<LaserTool>},
}};

namespace {
// ToolId::None takes 0, so row 0 must be ToolId(1), Pencil, and row 14 ToolId(15), Laser. With a
// row too few, the array's last element is filled with None and a null `make`, and the check
// fails.
constexpr bool rowsInToolOrder() {
    for (std::size_t i = 0; i < kTools.size(); ++i)
        if (kTools[i].id != ToolId(i + 1) || !kTools[i].make) return false;
    return true;
}
}  // namespace
// A tool left out of the table, or out of its place, would make the board's tools_ miss it.
static_assert(rowsInToolOrder(), "kTools holds row i for ToolId(i + 1), each with its class");

const ToolInfo* toolInfo(ToolId id) {
    for (const auto& t : kTools)
        if (t.id == id) return &t;
    return nullptr;
}

ToolId toolNamed(std::string_view name) {
    for (const auto& t : kTools)
        if (t.name == name) return t.id;
    return ToolId::None;
}

QString toolName(ToolId id) {
    const ToolInfo* t = toolInfo(id);
    return t ? QString::fromLatin1(t->name.data(), qsizetype(t->name.size())) : QString();
}

}  // namespace kivo
