#pragma once
// The desktop's event sounds, through libcanberra.

struct ca_context;

namespace kivo::x11 {

class Sound {
public:
    // `enabled` is false without a display: then nothing is ever played.
    explicit Sound(bool enabled) : enabled_(enabled) {}
    ~Sound();

    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // The desktop theme's "complete" sound, else its bell.
    void playCountdownEnd();

private:
    bool enabled_ = false;
    ca_context* context_ = nullptr;  // made on the first sound
};

}  // namespace kivo::x11
