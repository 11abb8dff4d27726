#pragma once
// The per-user display-scaling compatibility entry for an executable. Windows alone
// has one, so this service has no X11 twin.

#include <string>

namespace kivo::win32 {

// The key under HKEY_CURRENT_USER and the value's data.
inline constexpr const wchar_t* kDpiCompatKey =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
inline constexpr const wchar_t* kDpiCompatData = L"~ PERPROCESSSYSTEMDPIFORCEOFF HIGHDPIAWARE";

// `executablePath` is UTF-8. False when the key could not be opened or created or the
// value not written.
bool writeDpiCompatEntry(const std::string& executablePath);

}  // namespace kivo::win32
