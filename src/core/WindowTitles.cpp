/*
 * Searches a shortened, upper-cased copy of each title and returns at the first match; only ASCII
 * letters are folded.
 */
#include "core/WindowTitles.h"

namespace kivo {

int findPowerPointWindow(const std::vector<std::string>& titles) {
    for (size_t i = 0; i < titles.size(); ++i) {
        std::string title = titles[i].substr(0, 255);
        for (char& c : title)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (title.find("POWERPOINT") != std::string::npos) return int(i);
    }
    return -1;
}

}  // namespace kivo
