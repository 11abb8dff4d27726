/*
 * Converts a UTF-8 executable path to UTF-16 and stores the fixed compatibility text in a per-user
 * registry value named after that path, giving false at the first step that fails.
 */
#include "DpiCompatEntry.h"

#include <cwchar>

#include "WinApi.h"

namespace kivo::win32 {

namespace {

// Wide text, so that a path outside the ANSI code page names the right executable.
bool toWide(const std::string& utf8, std::wstring& wide) {
    if (utf8.empty()) {
        return false;
    }
    // This first call only measures. With an explicit byte count the length leaves out a
    // terminating zero, so the second call must write exactly that many units.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide.assign(std::size_t(length), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), wide.data(), length) ==
           length;
}

}  // namespace

bool writeDpiCompatEntry(const std::string& executablePath) {
    std::wstring name;
    if (!toWide(executablePath, name)) {
        return false;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDpiCompatKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // With its terminating zero.
    const DWORD bytes = DWORD((std::wcslen(kDpiCompatData) + 1) * sizeof(wchar_t));
    // A value already there under this name is overwritten, so repeated calls leave one entry.
    const bool ok = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kDpiCompatData),
                                   bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

}  // namespace kivo::win32
