#include "SingleInstance.h"

namespace kivo::win32 {

namespace {
constexpr wchar_t kMutexName[] = L"Local\\KivoWhiteboard.SingleInstance";
}  // namespace

SingleInstance::~SingleInstance() {
    if (mutex_ != nullptr) {
        CloseHandle(mutex_);
    }
}

bool SingleInstance::claim() {
    if (mutex_ != nullptr) {
        return true;
    }
    // Creating the mutex is the test and the claim in one step: the copy that creates it
    // owns the name for as long as its handle is open.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        // Made by a copy running with other rights; any other failure leaves the guarding to
        // the window probe.
        return error != ERROR_ACCESS_DENIED;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        // Not kept: a copy that only shows the notice must not block the next start.
        CloseHandle(mutex);
        return false;
    }
    mutex_ = mutex;
    return true;
}

}  // namespace kivo::win32
