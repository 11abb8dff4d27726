#include "Sound.h"

#include <cstdarg>  // alsa/error.h needs va_list

#include <alsa/error.h>
#include <canberra.h>

namespace kivo::x11 {

namespace {
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

Sound::~Sound() {
    if (context_ != nullptr) {
        ca_context_destroy(context_);
    }
}

void Sound::playCountdownEnd() {
    if (!enabled_) {
        return;
    }
    if (context_ == nullptr) {
        // libcanberra's ALSA backend would otherwise print a screenful to stderr for
        // each sound on a machine without a sound card.
        snd_lib_error_set_handler(ignoreAlsaError);
        if (ca_context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            return;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Kivo Whiteboard", CA_PROP_APPLICATION_ID,
                                "kivo-whiteboard", nullptr);
    }
    // Results are ignored: no sound device is normal, and a sound is never worth a message.
    if (ca_context_play(context_, 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION, "Action finished",
                        nullptr) != CA_SUCCESS) {
        ca_context_play(context_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Action finished", nullptr);
    }
}

}  // namespace kivo::x11
