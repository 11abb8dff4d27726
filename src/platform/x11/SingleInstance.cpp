#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>

namespace kivo::x11 {

namespace {

// Host and display number: the screen does not matter, and "unix:0" is ":0".
std::string displayKey(const std::string& displayName) {
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(displayName.empty() ? nullptr : displayName.c_str(), &host, &display, nullptr) == 0) {
        return "default";
    }
    std::string h = host != nullptr ? host : "";
    std::free(host);
    if (h == "unix") {
        h.clear();
    }
    for (char& c : h) {
        if (c == '/' || c == ':') {
            c = '_';
        }
    }
    return h + "_" + std::to_string(display);
}

}  // namespace

std::string SingleInstance::lockPath(const std::string& displayName) {
    const std::string name = "kivo-whiteboard-" + displayKey(displayName) + ".lock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
        return std::string(runtime) + "/" + name;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    return folder + "/" + std::to_string(getuid()) + "-" + name;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool SingleInstance::claim() {
    if (fd_ >= 0) {
        return true;
    }
    // Never follows a link planted in a shared folder; a file that cannot be opened at all
    // leaves the guarding to the window probe.
    const int fd = open(lockPath(displayName_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return true;
    }
    // Only a file of our own counts: one that another user left in a shared folder could be
    // locked by that user for good.
    struct stat own {};
    if (fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != geteuid()) {
        close(fd);
        return true;
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return !held;
    }
    fd_ = fd;
    return true;
}

}  // namespace kivo::x11
