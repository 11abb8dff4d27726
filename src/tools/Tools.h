#pragma once
// The board's tools, declared once: everything else reads this table.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kivo {

class Tool;
class ToolContext;

using TCursor = std::int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crPencil = 1;  // the program's own "pencil3"
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crSizeAll = -22;

enum class ToolId {
    None,
    Pencil,
    Line,
    Arrow,
    Rectangle,
    Ellipse,
    FilledRectangle,
    FilledEllipse,
    Text,
    Polygon,
    Eraser,
    BoxEraser,
    Magnifier,
    AreaScreenshot,
    Highlighter,
    Laser,
};
// Tables indexed by ToolId are this long: a tool added after the last one moves it.
inline constexpr ToolId kLastTool = ToolId::Laser;
inline constexpr std::size_t kToolIdCount = std::size_t(kLastTool) + 1;

struct ToolInfo {
    ToolId id;
    std::string_view name;  // the tool's name in the board's state, as stored settings know it
    TCursor cursor;
    std::unique_ptr<Tool> (*make)(ToolContext& board);
};

// One row per tool, in ToolId's order; ToolId::None has none.
extern const std::array<ToolInfo, kToolIdCount - 1> kTools;

// The tool's row, or nullptr for ToolId::None.
const ToolInfo* toolInfo(ToolId id);
// The tool of that name, or ToolId::None.
ToolId toolNamed(std::string_view name);
// The tool's name; empty for ToolId::None.
QString toolName(ToolId id);

}  // namespace kivo
