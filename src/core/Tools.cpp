/*
 * Linear searches of kTools by button number or identifier; a hit is a pointer into that table.
 */
#include "core/Tools.h"

namespace kivo {

const ToolInfo* toolForButton(int button) {
    for (const auto& t : kTools)
        if (t.button == button) return &t;
    return nullptr;
}

const ToolInfo* toolById(std::string_view id) {
    for (const auto& t : kTools)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace kivo
