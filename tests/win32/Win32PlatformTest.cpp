// The Win32 platform layer against the real Win32 API (under Wine on Linux).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/WindowTitles.h"
#include "platform/win32/DpiCompatEntry.h"
#include "platform/win32/Hotkeys.h"
#include "platform/win32/Sound.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinApi.h"

namespace kivo {
namespace {

using win32::toHwnd;
using win32::toWindowId;

constexpr int kVkF2 = 0x71;
constexpr int kVkF9 = 0x78;
constexpr const char* kMessageKind = "windows_generic_MSG";  // Qt's kind of a window's message
// With this as the first of exactly three arguments, main runs the helper process instead of the
// tests.
constexpr const char* kHoldClassArgument = "--hold-window-of-class";

struct Click {
    UINT message;
    int x;
    int y;
};
// Filled by recordingProc while messages are dispatched. It is global because a window procedure
// has no way to reach a test's locals, so a test that counts clicks clears it first.
std::vector<Click> g_clicks;

LRESULT CALLBACK recordingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
        // The casts to short keep the sign of client coordinates, which are negative left of or
        // above the client area: a low word of 0xFFFF reads as -1.
        g_clicks.push_back({message, short(LOWORD(lParam)), short(HIWORD(lParam))});
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

const char* testWindowClass() {
    // The static runs the registration once per process. A second registration of the same name
    // would fail, and every TestWindow shares this class.
    static const char* name = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = recordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "KivoTestWindow";
        RegisterClassExA(&wc);
        return "KivoTestWindow";
    }();
    return name;
}

// A top-level window of this thread, destroyed with the object.
class TestWindow {
public:
    // The rectangle gives edges, not sizes, so {100, 100, 300, 250} makes a window 200 by 150.
    // Without WS_VISIBLE in the style the window stays hidden, which is enough for tests that only
    // need a handle.
    explicit TestWindow(const std::string& title = "", DWORD exStyle = 0, RECT r = {0, 0, 1, 1}, DWORD style = WS_POPUP)
        : hwnd_(CreateWindowExA(exStyle, testWindowClass(), title.c_str(), style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)) {}
    ~TestWindow() {
        // The handle may already have been destroyed by other means, so it is checked first.
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    }
    // A copy would hold the same handle, and the first of the two to go would destroy the window
    // under the other.
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    WindowId id() const { return toWindowId(hwnd_); }

private:
    HWND hwnd_;
};

// Runs what the message queue holds; hotkey messages are collected instead of dispatched.
std::vector<MSG> pumpMessages() {
    std::vector<MSG> hotkeys;
    MSG m;
    // Takes messages for any window of this thread and returns as soon as the queue is empty,
    // without waiting. The collected messages are copies, so they can be decoded after the pump
    // has ended.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_HOTKEY) {
            hotkeys.push_back(m);
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return hotkeys;
}

// ---- display-scaling compatibility entry ----

const wchar_t* const kLayersKey = win32::kDpiCompatKey;

struct StoredValue {
    bool found = false;
    DWORD type = 0;
    std::wstring data;
    DWORD wideBytes = 0;  // stored length as the wide API reports it
    DWORD ansiBytes = 0;  // stored length as the ANSI API reports it
};

// Reads one value through both registry interfaces, because a string stored without its zero, or
// with the wrong length, can look right through one of them alone. A missing key or value leaves
// `found` false.
StoredValue readValue(const std::wstring& name) {
    StoredValue v;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLayersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
    wchar_t buffer[512] = {};
    DWORD bytes = sizeof buffer;
    v.found =
        RegQueryValueExW(key, name.c_str(), nullptr, &v.type, reinterpret_cast<BYTE*>(buffer), &bytes) == ERROR_SUCCESS;
    v.wideBytes = bytes;
    // The stored length counts the terminating zero, so `data` keeps it as its last character and
    // a test can see whether it was written.
    v.data.assign(buffer, bytes / sizeof(wchar_t));
    RegCloseKey(key);

    // The ANSI view of the same value: text length plus one byte for the zero.
    HKEY ansiKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers", 0,
                      KEY_READ, &ansiKey) == ERROR_SUCCESS) {
        char narrowName[512] = {};
        WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrowName, sizeof narrowName, nullptr, nullptr);
        // With no buffer given, the call reports only the length.
        RegQueryValueExA(ansiKey, narrowName, nullptr, nullptr, nullptr, &v.ansiBytes);
        RegCloseKey(ansiKey);
    }
    return v;
}

class DpiCompatEntryTest : public ::testing::Test {
protected:
    // The key belongs to the current user's real registry, and whatever it held is removed before
    // and after each test. The first removal lets a test start without the key; the second leaves
    // none of the test's paths behind.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kLayersKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kLayersKey); }
};

TEST_F(DpiCompatEntryTest, CreatesTheMissingKeyAndStoresTheStringWithItsZero) {
    HKEY probe = nullptr;
    // Proves the key is absent, so the success below means the platform made it rather than found
    // it.
    ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kLayersKey, 0, KEY_READ, &probe), ERROR_SUCCESS);

    Win32Platform platform;
    ASSERT_TRUE(platform.writeDpiCompatEntry("C:\\Program Files\\Kivo\\kivo-whiteboard.exe"));

    const StoredValue v = readValue(L"C:\\Program Files\\Kivo\\kivo-whiteboard.exe");
    ASSERT_TRUE(v.found);
    EXPECT_EQ(v.type, DWORD(REG_SZ));
    const std::wstring expected = L"~ PERPROCESSSYSTEMDPIFORCEOFF HIGHDPIAWARE";
    EXPECT_EQ(v.data, expected + L'\0');
    // The text has 42 characters, so with its zero it takes 43 * 2 = 86 bytes here and 43 bytes in
    // the ANSI view.
    EXPECT_EQ(v.wideBytes, (expected.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(v.ansiBytes, expected.size() + 1);
}

TEST_F(DpiCompatEntryTest, EachPathGetsItsOwnValueAndRewritingKeepsOne) {
    Win32Platform platform;
    // The second path is UTF-8 with Chinese folder names: the value must name it exactly.
    const std::string second = "D:\\\xE5\xB7\xA5\xE5\x85\xB7\\kivo.exe";  // D:\工具\kivo.exe
    ASSERT_TRUE(platform.writeDpiCompatEntry("C:\\a\\kivo.exe"));
    ASSERT_TRUE(platform.writeDpiCompatEntry(second));
    // The repeated write must replace the value, which the count at the end shows: two values, not
    // three.
    ASSERT_TRUE(platform.writeDpiCompatEntry(second));

    EXPECT_TRUE(readValue(L"C:\\a\\kivo.exe").found);
    EXPECT_TRUE(readValue(L"D:\\\u5DE5\u5177\\kivo.exe").found);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kLayersKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    EXPECT_EQ(values, 2u);
}

TEST_F(DpiCompatEntryTest, APathThatNamesNoFileIsReportedAsAFailure) {
    Win32Platform platform;
    EXPECT_FALSE(platform.writeDpiCompatEntry(""));
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8, so the path cannot be turned into a
    // wide name.
    EXPECT_FALSE(platform.writeDpiCompatEntry("C:\\\xFF\xFE.exe"));  // not UTF-8
}

// ---- single-instance probe ----

// The other copy: a process of this executable that gives a window the class and holds it
// until told to quit.
int holdWindowOfClass(const std::string& className, const std::string& eventPrefix) {
    // The events are opened, not created: the parent must have made both before starting this
    // process. Each is opened with just the right it needs, one to be set and the other to be
    // waited for.
    const HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (eventPrefix + "-ready").c_str());
    const HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, (eventPrefix + "-quit").c_str());
    if (ready == nullptr || quit == nullptr) return 2;
    TestWindow window;
    Win32Platform platform;
    platform.setWindowClass(window.id(), className);
    // Signalled only once the window carries the class name, because the parent looks for it as
    // soon as it wakes.
    SetEvent(ready);
    // The limit of 60 seconds lets this process end by itself if the parent goes away without
    // signalling. Returning then destroys the window.
    WaitForSingleObject(quit, 60000);
    return 0;
}

TEST(WindowLookupTest, ASecondCopyFindsTheFirstByClassWhateverItsTitle) {
    Win32Platform secondCopy;
    ASSERT_FALSE(secondCopy.topLevelWindowOfClassExists("TForm_mupa"));

    // The process id keeps the event names of two test runs at the same time apart.
    const std::string prefix = "KivoTest-" + std::to_string(GetCurrentProcessId());
    // Both events are manual-reset and start unset, so once set they stay set: a signal given
    // before the other side begins to wait is not lost.
    const HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (prefix + "-ready").c_str());
    const HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, (prefix + "-quit").c_str());
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The path is quoted because it may hold spaces. The three arguments after it make argc 4, as
    // main expects.
    std::string command = std::string("\"") + self + "\" " + kHoldClassArgument + " TForm_mupa " + prefix;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION first{};
    ASSERT_TRUE(
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &first));
    // Waiting for the process as well ends the wait early if the helper dies before it is ready.
    // The result is then WAIT_OBJECT_0 + 1, and the check below fails without using up the minute.
    const HANDLE waitFor[] = {ready, first.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, waitFor, FALSE, 60000);

    // Not fatal, so the steps below still tell the helper to quit and close the handles.
    EXPECT_EQ(woke, WAIT_OBJECT_0) << "the first copy did not come up";
    EXPECT_TRUE(secondCopy.topLevelWindowOfClassExists("TForm_mupa"));
    EXPECT_FALSE(secondCopy.topLevelWindowOfClassExists("TForm_flash"));

    SetEvent(quit);
    WaitForSingleObject(first.hProcess, 60000);
    // Starts as 1 so that an exit code that could not be read does not pass for success.
    DWORD exitCode = 1;
    GetExitCodeProcess(first.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(secondCopy.topLevelWindowOfClassExists("TForm_mupa"));
    CloseHandle(first.hProcess);
    CloseHandle(first.hThread);
    CloseHandle(ready);
    CloseHandle(quit);
}

TEST(WindowLookupTest, TheClassNameGoesWithTheWindowAndCanChange) {
    Win32Platform platform;
    {
        TestWindow toolbar("Kivo");
        platform.setWindowClass(toolbar.id(), "TForm_mupa");
        EXPECT_TRUE(platform.topLevelWindowOfClassExists("TForm_mupa"));
        // A window answers to one class name at a time: the new name replaces the old one. The
        // closing brace then destroys the window, and the name must go with it.
        platform.setWindowClass(toolbar.id(), "TForm_flash");
        EXPECT_FALSE(platform.topLevelWindowOfClassExists("TForm_mupa"));
        EXPECT_TRUE(platform.topLevelWindowOfClassExists("TForm_flash"));
    }
    EXPECT_FALSE(platform.topLevelWindowOfClassExists("TForm_flash"));
}

TEST(WindowLookupTest, TheShownWindowOfAClassIsTheVisibleOwnerOfItsMarker) {
    Win32Platform platform;
    TestWindow board("Kivo board");
    platform.setWindowClass(board.id(), "TForm_flash");
    // The window exists but has not been shown. topLevelWindowOfClassExists counts such a window,
    // as the test above relies on, while shownWindowOfClass gives 0 for it.
    EXPECT_EQ(platform.shownWindowOfClass("TForm_flash"), 0u) << "hidden";
    ShowWindow(board.hwnd(), SW_SHOWNOACTIVATE);
    EXPECT_EQ(platform.shownWindowOfClass("TForm_flash"), board.id());
    EXPECT_EQ(platform.shownWindowOfClass("TForm_mupa"), 0u);
    ShowWindow(board.hwnd(), SW_HIDE);
    EXPECT_EQ(platform.shownWindowOfClass("TForm_flash"), 0u);
}

// ---- single instance ----

TEST(SingleInstanceTest, OneClaimAtATimeAndALoserKeepsNothing) {
    // Held by pointer so that the claim can be ended in the middle of the test.
    auto first = std::make_unique<Win32Platform>();
    ASSERT_TRUE(first->claimSingleInstance());
    EXPECT_TRUE(first->claimSingleInstance()) << "claimed again by its holder";
    {
        Win32Platform second;
        EXPECT_FALSE(second.claimSingleInstance());
        // Asked again because a failed attempt must not leave something behind that makes the next
        // one succeed.
        EXPECT_FALSE(second.claimSingleInstance());
    }
    first.reset();
    Win32Platform third;
    EXPECT_TRUE(third.claimSingleInstance()) << "the holder has ended and the loser kept nothing";
}

// ---- titles for the PowerPoint search ----

TEST(WindowLookupTest, TitlesRunDownTheZOrderAndTheSearchStopsAtTheFirstPowerPoint) {
    TestWindow lower("Microsoft POWERPOINT - [lower.pptx]");
    TestWindow upper("deck.pptx - powerPoint");
    TestWindow other("Notepad");
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // Each call puts its window on top of the ones before, so from the top the order is other,
    // upper, lower. The search must pass over Notepad and stop at `upper`, although `lower`
    // matches too. Both titles spell the name in unusual case, so the match cannot depend on case.
    SetWindowPos(lower.hwnd(), HWND_TOP, 0, 0, 0, 0, flags);
    SetWindowPos(upper.hwnd(), HWND_TOP, 0, 0, 0, 0, flags);
    SetWindowPos(other.hwnd(), HWND_TOP, 0, 0, 0, 0, flags);

    Win32Platform platform;
    const std::vector<std::string> titles = platform.topLevelWindowTitles();
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Notepad");
    const int found = findPowerPointWindow(titles);
    ASSERT_GE(found, 0);
    EXPECT_EQ(titles[std::size_t(found)], "deck.pptx - powerPoint");
}

TEST(WindowLookupTest, TitlesAreCutAt255Characters) {
    const std::string longTitle = std::string(300, 'x');
    TestWindow window(longTitle);
    // Brought to the top so that its title is the first in the list.
    SetWindowPos(window.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Win32Platform platform;
    const std::vector<std::string> titles = platform.topLevelWindowTitles();
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], std::string(255, 'x'));
}

// ---- hotkeys ----

ATOM globalAtom(const char* name) { return GlobalFindAtomA(name); }

// Whether some window already holds the key without modifiers.
bool keyTaken(int virtualKey) {
    // Windows gives a key combination to one holder at a time, so trying to register it tells
    // whether it is free. A successful try is undone at once, or the probe itself would hold the
    // key.
    TestWindow probe;
    if (RegisterHotKey(probe.hwnd(), 0x3FFF, 0, UINT(virtualKey))) {
        UnregisterHotKey(probe.hwnd(), 0x3FFF);
        return false;
    }
    return true;
}

void pressKey(WORD virtualKey) {
    INPUT keys[2] = {};
    // Press and release go in as one call, so no other input comes between them. They enter the
    // system's input, not a particular window, which is what lets a hotkey catch them.
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = virtualKey;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

TEST(HotkeysTest, AtomsGiveTheIdentifiersAndPressesReachTheWindow) {
    TestWindow board;
    Win32Platform platform;
    ASSERT_TRUE(platform.registerHotkey(board.id(), "abchotKey", GlobalKey::F2));
    ASSERT_TRUE(platform.registerHotkey(board.id(), "abc2hotKey", GlobalKey::F9));

    const ATOM f2Atom = globalAtom("abchotKey");
    const ATOM f9Atom = globalAtom("abc2hotKey");
    for (ATOM atom : {f2Atom, f9Atom}) {
        // Global atoms made from strings lie in this range. Hotkey identifiers of a program must
        // stay below 0xC000, so the atom itself cannot serve as one.
        EXPECT_GE(atom, 0xC000);
        EXPECT_LE(atom, 0xFFFF);
    }
    EXPECT_TRUE(keyTaken(kVkF2));
    EXPECT_TRUE(keyTaken(kVkF9));

    // Empties the queue first, so the count below covers only the two presses that follow.
    pumpMessages();
    // F9 goes first although F2 was registered first, so the order seen below can only come from
    // the presses.
    pressKey(kVkF9);
    pressKey(kVkF2);
    const std::vector<MSG> presses = pumpMessages();
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].hwnd, board.hwnd());
    // The identifier is the atom less 0xC000: atom 0xC012 would give 0x12.
    EXPECT_EQ(presses[0].wParam, WPARAM(f9Atom - 0xC000));
    EXPECT_EQ(platform.hotkeyPressed(kMessageKind, &presses[0]), GlobalKey::F9);
    EXPECT_EQ(presses[1].wParam, WPARAM(f2Atom - 0xC000));
    EXPECT_EQ(platform.hotkeyPressed(kMessageKind, &presses[1]), GlobalKey::F2);

    platform.releaseHotkey(board.id(), "abchotKey");
    // A lookup result of 0 means that no such atom is left. Releasing one hotkey has to give up
    // both its atom and its key, and leave the other one in force.
    EXPECT_EQ(globalAtom("abchotKey"), 0);
    EXPECT_FALSE(keyTaken(kVkF2));
    EXPECT_TRUE(keyTaken(kVkF9));
    platform.releaseHotkey(board.id(), "abc2hotKey");
    EXPECT_EQ(globalAtom("abc2hotKey"), 0);
    EXPECT_FALSE(keyTaken(kVkF9));
}

TEST(HotkeysTest, AKeySentToTheRunningCopysWindowArrivesThereAsAPress) {
    Win32Platform running;
    Win32Platform started;
    EXPECT_FALSE(started.sendKeyToWindowOfClass("TForm_mupa", GlobalKey::F2)) << "no copy runs yet";
    TestWindow toolbar("Kivo");
    // The receiver registers no hotkey here, only the class name, so decoding a sent key must not
    // depend on registration.
    running.setWindowClass(toolbar.id(), "TForm_mupa");
    pumpMessages();
    ASSERT_TRUE(started.sendKeyToWindowOfClass("TForm_mupa", GlobalKey::F9));
    ASSERT_TRUE(started.sendKeyToWindowOfClass("TForm_mupa", GlobalKey::F2));
    std::vector<GlobalKey> heard;
    MSG m;
    // Offers each message to hotkeyPressed instead of using pumpMessages, so the platform itself
    // decides what counts as a press.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (const auto key = running.hotkeyPressed(kMessageKind, &m)) {
            heard.push_back(*key);
        } else {
            DispatchMessageA(&m);
        }
    }
    EXPECT_EQ(heard, (std::vector<GlobalKey>{GlobalKey::F9, GlobalKey::F2}));
}

TEST(HotkeysTest, AKeyHeldElsewhereLeavesTheOtherWorkingAndNoAtomBehind) {
    TestWindow otherProgram;
    // Takes F2 through the API directly, as another program would, so that the platform's own
    // attempt below must fail.
    ASSERT_TRUE(RegisterHotKey(otherProgram.hwnd(), 7, 0, kVkF2));

    TestWindow board;
    {
        Win32Platform platform;
        EXPECT_FALSE(platform.registerHotkey(board.id(), "abchotKey", GlobalKey::F2));
        EXPECT_TRUE(platform.registerHotkey(board.id(), "abc2hotKey", GlobalKey::F9));
        // The failed registration must take its atom back, or a name would stay in the system's
        // table with no key to go with it.
        EXPECT_EQ(globalAtom("abchotKey"), 0);
        EXPECT_NE(globalAtom("abc2hotKey"), 0);
    }
    // What is still registered goes with the platform object.
    EXPECT_EQ(globalAtom("abc2hotKey"), 0);
    // The board's window is still alive here, so the key was given up by the platform object and
    // not by the window's end.
    EXPECT_FALSE(keyTaken(kVkF9));
    // Frees F2 again for whatever runs next.
    UnregisterHotKey(otherProgram.hwnd(), 7);
}

TEST(HotkeysTest, OnlyHotkeyMessagesOfOurKeysAreDecoded) {
    struct Case {
        const char* kind;
        UINT message;
        LPARAM lParam;
        std::optional<GlobalKey> key;
    };
    // In a hotkey message the low word of lParam holds the modifiers and the high word the key, so
    // F2 alone is 0x00710000. The second row shows that modifiers do not matter. The rows that
    // give no key each change one part of the first row: the message, the key or the kind.
    const Case cases[] = {
        {kMessageKind, WM_HOTKEY, MAKELPARAM(0, kVkF2), GlobalKey::F2},
        {kMessageKind, WM_HOTKEY, MAKELPARAM(MOD_SHIFT, kVkF9), GlobalKey::F9},
        {kMessageKind, WM_KEYDOWN, MAKELPARAM(0, kVkF2), std::nullopt},
        {kMessageKind, WM_HOTKEY + 1, MAKELPARAM(0, kVkF2), std::nullopt},
        {kMessageKind, WM_HOTKEY, MAKELPARAM(0, VK_F3), std::nullopt},
        {"windows_dispatcher_MSG", WM_HOTKEY, MAKELPARAM(0, kVkF2), std::nullopt},
        {"xcb_generic_event_t", WM_HOTKEY, MAKELPARAM(0, kVkF2), std::nullopt},
    };
    Win32Platform platform;
    for (const Case& c : cases) {
        // wParam stays 0 in these cases, so the key has to be read from lParam and not from the
        // identifier.
        MSG m{};
        m.message = c.message;
        m.lParam = c.lParam;
        EXPECT_EQ(platform.hotkeyPressed(c.kind, &m), c.key) << c.kind << " message " << c.message;
    }
    EXPECT_EQ(platform.hotkeyPressed(kMessageKind, nullptr), std::nullopt);
    // The two ends of the atom range map to 0 and 0x3FFF, so identifiers stay within what a
    // program may use.
    EXPECT_EQ(win32::Hotkeys::identifierFor(0xC000), 0);
    EXPECT_EQ(win32::Hotkeys::identifierFor(0xFFFF), 0x3FFF);
}

// ---- synthetic input, window state ----

TEST(SyntheticInputTest, TheClickLandsAtThePointOnTheWindowThere) {
    // Topmost, so that no other window lies over the point to be clicked. A popup without a frame
    // has its client area start at its corner, so the screen point (150, 170) is (50, 70) inside
    // the window.
    TestWindow target("target", WS_EX_TOPMOST, {100, 100, 300, 250}, WS_POPUP | WS_VISIBLE);
    pumpMessages();
    g_clicks.clear();

    Win32Platform platform;
    platform.clickAt({150, 170}, 0);
    pumpMessages();

    // Must hold before the entries are read by index.
    ASSERT_EQ(g_clicks.size(), 2u);
    EXPECT_EQ(g_clicks[0].message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(g_clicks[1].message, UINT(WM_LBUTTONUP));
    for (const Click& c : g_clicks) {
        EXPECT_EQ(c.x, 50);
        EXPECT_EQ(c.y, 70);
    }
    EXPECT_EQ(platform.cursorPosition(), (ScreenPoint{150, 170}));
}

TEST(WindowStateTest, KeepOffTaskbarTurnsAnAppWindowIntoAToolWindowKeepingOtherBits) {
    TestWindow window("", WS_EX_APPWINDOW | WS_EX_CLIENTEDGE);
    Win32Platform platform;
    platform.keepOffTaskbar(window.id());
    const LONG_PTR style = GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(style & WS_EX_APPWINDOW);
    // This bit has no part in the change, so losing it would mean the style was overwritten rather
    // than adjusted.
    EXPECT_TRUE(style & WS_EX_CLIENTEDGE);
}

TEST(WindowStateTest, ForceForegroundRestoresAMinimizedWindowAndTheLockTimeout) {
    DWORD original = 0;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &original, 0));
    // An unlikely value, so finding it again at the end shows that forceForeground put back what
    // was there and not some default.
    const DWORD chosen = 54321;
    // This setting takes the number itself in the pointer argument, not the address of one.
    ASSERT_TRUE(
        SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(std::uintptr_t(chosen)), 0));

    TestWindow other("other", 0, {0, 0, 50, 50}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    TestWindow window("board", 0, {0, 0, 50, 50}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The other window is given the foreground and the board is minimized, so forceForeground has
    // both to restore the window and to take the foreground from another.
    SetForegroundWindow(other.hwnd());
    ShowWindow(window.hwnd(), SW_MINIMIZE);
    pumpMessages();
    ASSERT_TRUE(IsIconic(window.hwnd()));

    Win32Platform platform;
    EXPECT_EQ(platform.foregroundWindow(), other.id());
    EXPECT_TRUE(platform.forceForeground(window.id()));
    EXPECT_FALSE(IsIconic(window.hwnd()));
    EXPECT_EQ(GetForegroundWindow(), window.hwnd());
    EXPECT_EQ(platform.foregroundWindow(), window.id());
    EXPECT_TRUE(platform.forceForeground(window.id()));  // already there
    EXPECT_TRUE(platform.forceForeground(other.id()));   // and back, as when the board goes
    EXPECT_EQ(platform.foregroundWindow(), other.id());

    DWORD after = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &after, 0);
    EXPECT_EQ(after, chosen);
    // The timeout belongs to the whole session, so the value read at the start goes back.
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(std::uintptr_t(original)), 0);
    EXPECT_FALSE(platform.forceForeground(0));
}

// ---- desktop grab, sound ----

// A window filled with one colour by its class background.
class ColouredWindow {
public:
    // The class background does the painting, so no paint handler is needed. The class name is the
    // same for every object, so only one can exist at a time.
    ColouredWindow(COLORREF colour, RECT r) : brush_(CreateSolidBrush(colour)) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = brush_;
        wc.lpszClassName = "KivoTestColouredWindow";
        RegisterClassExA(&wc);
        hwnd_ = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        // The grab reads the screen, so the colour must be there before the constructor returns:
        // the paint is forced, waiting messages are handled, and drawing still held in a batch is
        // pushed out.
        UpdateWindow(hwnd_);
        pumpMessages();
        GdiFlush();
    }
    ~ColouredWindow() {
        // The window goes before its class, because a class with an open window cannot be
        // unregistered. Unregistering lets the next object register the name again with its own
        // colour.
        DestroyWindow(hwnd_);
        UnregisterClassA("KivoTestColouredWindow", GetModuleHandleA(nullptr));
        DeleteObject(brush_);
    }
    ColouredWindow(const ColouredWindow&) = delete;
    ColouredWindow& operator=(const ColouredWindow&) = delete;

private:
    HBRUSH brush_;
    HWND hwnd_ = nullptr;
};

std::uint32_t pixelAt(const std::vector<std::uint8_t>& pixels, int stride, int x, int y) {
    std::uint32_t pixel;
    // Copying the bytes avoids reading through a pointer of the wrong type or alignment. On a
    // little-endian machine the bytes 34 C8 12 FF become 0xFF12C834, that is alpha, red, green,
    // blue.
    std::memcpy(&pixel, pixels.data() + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4, 4);
    return pixel;
}

TEST(DesktopGrabTest, CopiesWhatTheScreenShowsAsOpaquePixelsInTheCallersRows) {
    ColouredWindow window(RGB(0x12, 0xC8, 0x34), {200, 150, 300, 250});
    Win32Platform platform;
    const ScreenSize size = platform.desktopSize();
    // The desktop has to reach beyond the window, or the probes below would fall outside the
    // buffer.
    ASSERT_GT(size.width, 300);
    ASSERT_GT(size.height, 250);

    const int stride = size.width * 4 + 8;  // rows longer than the pixels need
    // Zeros make the later checks telling: an alpha left unwritten would show as 0, and padding
    // written to would not.
    std::vector<std::uint8_t> pixels(std::size_t(stride) * std::size_t(size.height), 0);
    ASSERT_TRUE(platform.grabDesktop({pixels.data(), size.width, size.height, stride}));

    EXPECT_EQ(pixelAt(pixels, stride, 250, 200), 0xFF12C834u);
    // One pixel inside the window's corner, while the next probe is two pixels outside it, so a
    // picture shifted by a few pixels would be noticed.
    EXPECT_EQ(pixelAt(pixels, stride, 201, 151), 0xFF12C834u);
    EXPECT_NE(pixelAt(pixels, stride, 198, 148), 0xFF12C834u);
    for (int y : {0, size.height - 1}) {
        for (int x = 0; x < size.width; ++x) {
            ASSERT_EQ(pixelAt(pixels, stride, x, y) >> 24, 0xFFu) << x << "," << y;
        }
        // The row padding is the caller's: left alone.
        EXPECT_EQ(pixels[std::size_t(y) * stride + std::size_t(size.width) * 4], 0);
    }
}

TEST(DesktopGrabTest, AHalfSizedTargetGetsTheWholeDesktopStretched) {
    ColouredWindow window(RGB(0x12, 0xC8, 0x34), {200, 150, 400, 350});
    Win32Platform platform;
    // Halving puts the window, 200 to 400 across and 150 to 350 down, at 100 to 200 and 75 to 175.
    // Its middle (300, 250) becomes (150, 125), while the probe at (90, 65) stands for (180, 130),
    // outside it.
    const ScreenSize size = platform.desktopSize();
    const int width = size.width / 2;
    const int height = size.height / 2;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4, 0);
    ASSERT_TRUE(platform.grabDesktop({pixels.data(), width, height, width * 4}));
    // The window's middle, halved.
    EXPECT_EQ(pixelAt(pixels, width * 4, 150, 125), 0xFF12C834u);
    EXPECT_NE(pixelAt(pixels, width * 4, 90, 65), 0xFF12C834u);
}

TEST(DesktopGrabTest, AnAreaOfTheDesktopLandsOneToOneAndOneOffTheMonitorsIsRefused) {
    ColouredWindow window(RGB(0x12, 0xC8, 0x34), {200, 150, 300, 250});
    Win32Platform platform;
    const ScreenSize size = platform.desktopSize();
    std::vector<std::uint8_t> pixels(60 * 60 * 4, 0);
    // The area begins 20 pixels left of and above the window, so target pixels below 20 show what
    // lies outside. The probe (59, 59) is (239, 189) on the desktop, still inside, and (10, 10) is
    // (190, 140), outside.
    ASSERT_TRUE(platform.grabDesktopArea({pixels.data(), 60, 60, 60 * 4}, {180, 130, 60, 60}));
    EXPECT_EQ(pixelAt(pixels, 60 * 4, 25, 25), 0xFF12C834u);  // (205, 155) on the desktop
    EXPECT_EQ(pixelAt(pixels, 60 * 4, 59, 59), 0xFF12C834u);
    EXPECT_NE(pixelAt(pixels, 60 * 4, 10, 10), 0xFF12C834u);
    // Half of this area lies past the right edge, and being partly on the desktop is not enough.
    // The next call is refused for having no width.
    EXPECT_FALSE(platform.grabDesktopArea({pixels.data(), 60, 60, 60 * 4}, {size.width - 30, 0, 60, 60}));
    EXPECT_FALSE(platform.grabDesktopArea({pixels.data(), 60, 60, 60 * 4}, {0, 0, 0, 60}));
}

TEST(DesktopGrabTest, LentPixelsTakeTheGrabInPlaceAndOutliveThePlatform) {
    ColouredWindow window(RGB(0x12, 0xC8, 0x34), {200, 150, 300, 250});
    // Declared outside the block so that it outlives the platform that lent the pixels.
    LentPixels lent;
    {
        Win32Platform platform;
        const ScreenSize size = platform.desktopSize();
        lent = platform.lendDesktopPixels(size);
        ASSERT_NE(lent.target.bits, nullptr);
        EXPECT_EQ(lent.target.width, size.width);
        EXPECT_EQ(lent.target.height, size.height);
        // Lent rows have no padding, so a row is exactly as long as its pixels.
        EXPECT_EQ(lent.target.bytesPerLine, size.width * 4);
        ASSERT_TRUE(platform.grabDesktop(lent.target));
        EXPECT_FALSE(platform.lendDesktopPixels({0, 10}).target.bits);
    }
    // The picture may live on after the platform: its pixels stay, and go back safely.
    std::uint32_t pixel;
    std::memcpy(&pixel, lent.target.bits + 200 * lent.target.bytesPerLine + 250 * 4, 4);
    EXPECT_EQ(pixel, 0xFF12C834u);
    // An empty function would throw when called, so this is checked first.
    ASSERT_TRUE(lent.giveBack);
    lent.giveBack();
    lent.giveBack();  // twice does no harm
}

TEST(DesktopGrabTest, RefusesATargetItCannotFill) {
    Win32Platform platform;
    std::vector<std::uint8_t> pixels(64 * 64 * 4);
    EXPECT_FALSE(platform.grabDesktop({nullptr, 64, 64, 64 * 4}));
    // A row of 64 pixels needs 256 bytes and this stride gives 252, so rows would overlap.
    EXPECT_FALSE(platform.grabDesktop({pixels.data(), 64, 64, 63 * 4}));
    EXPECT_FALSE(platform.grabDesktop({pixels.data(), 0, 64, 64 * 4}));
    EXPECT_EQ(platform.repaintSettleMilliseconds(), 0);
}

TEST(SoundTest, AMissingFileReturnsAtOnce) {
    // Synchronous playing of the default sound would block here; the test's time-out catches it.
    win32::Sound sound;
    sound.playAsync("C:\\Windows\\Media\\no such sound.wav");
    sound.playAsync("");
    Win32Platform platform;
    platform.playCountdownEndSound();  // its fixed file, or the default sound where it is missing
    // There is no result to compare: getting here without blocking is what the test asks for.
    SUCCEED();
}

}  // namespace
}  // namespace kivo

int main(int argc, char** argv) {
    // Looked at before GoogleTest starts, so the helper process runs no tests. What
    // holdWindowOfClass returns becomes the exit code that the waiting test reads.
    if (argc == 4 && std::strcmp(argv[1], kivo::kHoldClassArgument) == 0) {
        return kivo::holdWindowOfClass(argv[2], argv[3]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
