#pragma once
// The Windows headers as every Win32 service includes them, and the handle conversion
// the platform seam needs.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>

#include "../Platform.h"

namespace kivo::win32 {

inline HWND toHwnd(WindowId window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }

inline WindowId toWindowId(HWND window) { return static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(window)); }

}  // namespace kivo::win32
