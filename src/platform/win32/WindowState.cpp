#include "WindowState.h"

namespace kivo::win32 {

namespace {

void bringToFront(HWND window) {
    BringWindowToTop(window);
    SetForegroundWindow(window);
}

}  // namespace

void WindowState::keepOffTaskbar(WindowId window) {
    const HWND w = toHwnd(window);
    if (w == nullptr || !IsWindow(w)) {
        return;
    }
    // The tool-window style keeps it off the taskbar and out of Alt+Tab. The toolkit's
    // own extended bits (layering, topmost) stay; only the app-window bit would undo it.
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_EXSTYLE);
    SetWindowLongPtrW(w, GWL_EXSTYLE, (style & ~LONG_PTR(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW);
}

void WindowState::keepAbove(WindowId window, WindowId owner) {
    const HWND w = toHwnd(window);
    const HWND o = toHwnd(owner);
    if (w == nullptr || o == nullptr || !IsWindow(w) || !IsWindow(o)) {
        return;
    }
    // Another program's window is no owner of ours (the two would share their input): the
    // topmost band is above it, a full-screen one included.
    DWORD ownerProcess = 0;
    GetWindowThreadProcessId(o, &ownerProcess);
    if (ownerProcess != GetCurrentProcessId()) {
        keepOnTop(window);
        return;
    }
    // An owned window always stays above its owner.
    SetWindowLongPtrW(w, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(o));
}

WindowId WindowState::foregroundWindow() { return toWindowId(GetForegroundWindow()); }

void WindowState::keepOnTop(WindowId window) {
    const HWND w = toHwnd(window);
    if (w == nullptr || !IsWindow(w)) {
        return;
    }
    // The topmost band is above every window that is not topmost, a full-screen one included.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void WindowState::setAboveOthers(WindowId window, bool above) {
    const HWND w = toHwnd(window);
    if (w == nullptr || !IsWindow(w)) {
        return;
    }
    SetWindowPos(w, above ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool WindowState::forceForeground(WindowId window) {
    const HWND w = toHwnd(window);
    if (w == nullptr || !IsWindow(w)) {
        return false;
    }
    if (IsIconic(w)) {
        ShowWindow(w, SW_RESTORE);
    }
    if (GetForegroundWindow() == w) {
        return true;
    }

    // Windows only lets the foreground thread hand the foreground on: borrow its input.
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD windowThread = GetWindowThreadProcessId(w, nullptr);
    bool done = false;
    if (foregroundThread != 0 && AttachThreadInput(windowThread, foregroundThread, TRUE)) {
        bringToFront(w);
        AttachThreadInput(windowThread, foregroundThread, FALSE);
        done = GetForegroundWindow() == w;
    }
    if (!done) {
        // The lock timeout is system-wide: zero only for the switch, then the value read
        // goes back. Without a value read there is nothing to restore, so it stays alone.
        DWORD timeout = 0;
        if (SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0)) {
            SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_SENDCHANGE);
            bringToFront(w);
            SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(std::uintptr_t(timeout)),
                                  SPIF_SENDCHANGE);
        } else {
            bringToFront(w);
        }
    }
    return GetForegroundWindow() == w;
}

}  // namespace kivo::win32
