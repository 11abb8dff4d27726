#pragma once
// The claim to be the one running copy on this display: an exclusive lock on a file named
// after the display, held until the process ends (the kernel lets go of it however the
// process ends, so a crash leaves nothing behind).

#include <string>

namespace kivo::x11 {

class SingleInstance {
public:
    // `displayName` as in $DISPLAY; empty means the default display.
    explicit SingleInstance(std::string displayName) : displayName_(std::move(displayName)) {}
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool claim();

    // The lock file for a display: in $XDG_RUNTIME_DIR (else the temporary folder, with the
    // user in the name), one per user and X server, whatever spelling of the display.
    static std::string lockPath(const std::string& displayName);

private:
    std::string displayName_;
    int fd_ = -1;
};

}  // namespace kivo::x11
