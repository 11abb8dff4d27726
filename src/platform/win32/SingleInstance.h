#pragma once
// The claim to be the one running copy in this logon session: a named mutex, held until the
// process ends (Windows closes the handle however the process ends).

#include "WinApi.h"

namespace kivo::win32 {

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool claim();

private:
    HANDLE mutex_ = nullptr;
};

}  // namespace kivo::win32
