#pragma once
// The claim to be the one running copy on this display: an exclusive lock on a file named
// after the display, held until the process ends (the kernel lets go of it however the
// process ends, so a crash leaves nothing behind).

#include <string>
#include <vector>

namespace kivo::x11 {

class SingleInstance {
public:
    // `displayName` as in $DISPLAY; empty means the default display.
    explicit SingleInstance(std::string displayName) : displayName_(std::move(displayName)) {}
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another copy holds the lock. Where no lock can be taken anywhere, says
    // so on stderr and grants the claim: the window probe alone guards then.
    bool claim();

    // Where the lock file for a display may be, in order: $XDG_RUNTIME_DIR, then the temporary
    // folder (with the user in the name). One per user and X server, whatever spelling of the
    // display.
    static std::vector<std::string> lockPaths(const std::string& displayName);

private:
    enum class Lock { Taken, Held, Unusable };
    Lock lock(const std::string& path);

    std::string displayName_;
    int fd_ = -1;
};

}  // namespace kivo::x11
