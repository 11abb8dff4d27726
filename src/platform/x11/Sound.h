#pragma once
// Sound files and the desktop's event sound, through libcanberra.

#include <string>

struct ca_context;

namespace kivo::x11 {

class Sound {
public:
    // `enabled` is false without a display: then nothing is ever played.
    explicit Sound(bool enabled) : enabled_(enabled) {}
    ~Sound();

    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    void playSoundAsync(const std::string& path);

private:
    bool enabled_ = false;
    ca_context* context_ = nullptr;  // made on the first sound
};

}  // namespace kivo::x11
