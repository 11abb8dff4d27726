#pragma once
// The thirteen tools, declared once: everything else reads this table.
#include <QString>
#include <array>
#include <cstdint>
#include <string_view>

namespace kivo {

using TCursor = std::int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crPencil = 1;  // the program's own "pencil3"
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crSizeAll = -22;

struct ToolInfo {
    std::string_view id;  // what CurrentTool holds
    int button;           // number of its toolbar button; also its DrawState code
    TCursor cursor;
};

inline constexpr std::array<ToolInfo, 13> kTools{{
    {"qianbi", 1, crPencil},
    {"zhixian", 2, crPencil},
    {"jiantou", 3, crPencil},
    {"juxing", 4, crPencil},
    {"tuoyuan", 5, crPencil},
    {"shixinjuxing", 6, crPencil},
    {"shixintuoyuan", 7, crPencil},
    {"wenzi", 8, crIBeam},
    {"duobianxing", 10, crDefault},
    {"xiangpica", 14, crDefault},
    {"xiangpikuangca", 15, crDefault},
    {"fangdajing", 18, crSizeAll},
    {"quyujietu", 20, crDrag},
}};

inline constexpr std::string_view kPencil = "qianbi";
inline constexpr std::string_view kText = "wenzi";
inline constexpr std::string_view kPolygon = "duobianxing";
inline constexpr std::string_view kEraser = "xiangpica";
inline constexpr std::string_view kMagnifier = "fangdajing";
inline constexpr std::string_view kAreaScreenshot = "quyujietu";

inline bool isTool(const QString& current, std::string_view id) {
    return current == QLatin1String(id.data(), qsizetype(id.size()));
}
inline QString toolName(std::string_view id) { return QString::fromLatin1(id.data(), qsizetype(id.size())); }

// The tool chosen by a button, or nullptr.
const ToolInfo* toolForButton(int button);
// The tool with that identifier, or nullptr.
const ToolInfo* toolById(std::string_view id);

}  // namespace kivo
