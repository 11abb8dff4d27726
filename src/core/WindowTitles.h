#pragma once
#include <string>
#include <vector>

namespace kivo {

// The first title, topmost first, that names a PowerPoint window: "POWERPOINT" in any letter
// case within its first 255 characters. -1 when there is none.
int findPowerPointWindow(const std::vector<std::string>& titlesTopmostFirst);

}  // namespace kivo
