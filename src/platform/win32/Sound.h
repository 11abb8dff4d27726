#pragma once
// Sounds through the system's own player.

#include <string>

namespace kivo::win32 {

class Sound {
public:
    void playSoundAsync(const std::string& path);
};

}  // namespace kivo::win32
