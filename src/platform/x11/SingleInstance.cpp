#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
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

std::vector<std::string> SingleInstance::lockPaths(const std::string& displayName) {
    const std::string name = "kivo-whiteboard-" + displayKey(displayName) + ".lock";
    std::vector<std::string> paths;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
        paths.push_back(std::string(runtime) + "/" + name);
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    paths.push_back(folder + "/" + std::to_string(getuid()) + "-" + name);
    return paths;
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
    // The runtime folder first, the temporary folder where the lock cannot be made there (a
    // read-only runtime folder): every copy tries the same places in the same order.
    for (const std::string& path : lockPaths(displayName_)) {
        switch (lock(path)) {
            case Lock::Taken:
                return true;
            case Lock::Held:
                return false;
            case Lock::Unusable:
                break;
        }
    }
    std::fputs(
        "Kivo电子白板: 无法创建单实例锁文件 (XDG_RUNTIME_DIR 与临时文件夹都不可写)，同时启动的两个副本可能都会运行。\n"
        "Kivo whiteboard: no single-instance lock can be taken; only the window check guards against a second copy.\n",
        stderr);
    return true;
}

SingleInstance::Lock SingleInstance::lock(const std::string& path) {
    // Never follows a link planted in a shared folder.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Lock::Unusable;
    }
    // Only a file of our own counts: one that another user left in a shared folder could be
    // locked by that user for good.
    struct stat own {};
    if (fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != geteuid()) {
        close(fd);
        return Lock::Unusable;
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? Lock::Held : Lock::Unusable;
    }
    fd_ = fd;
    return Lock::Taken;
}

}  // namespace kivo::x11
