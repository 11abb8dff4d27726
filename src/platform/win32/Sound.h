#pragma once
// Sounds through the system's own player.

#include <string>

namespace kivo::win32 {

class Sound {
public:
    // The end-of-countdown sound; where the file is missing the system's default sound plays.
    static constexpr const char* kCountdownEndFile = "C:\\Windows\\Media\\windows default.wav";

    void playCountdownEnd() { playAsync(kCountdownEndFile); }
    void playAsync(const std::string& name);
};

}  // namespace kivo::win32
