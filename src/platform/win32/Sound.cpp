#include "Sound.h"

#include "WinApi.h"

#include <mmsystem.h>

namespace kivo::win32 {

void Sound::playAsync(const std::string& name) {
    // The asynchronous flag alone: the name is tried as a sound alias, then as a file,
    // and a missing one gives the system's default sound.
    PlaySoundA(name.c_str(), nullptr, SND_ASYNC);
}

}  // namespace kivo::win32
