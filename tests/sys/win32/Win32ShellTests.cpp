// The shell calls of the Win32 stand-in: icons, system cursors, the execution state, dropped
// files, the clipboard with its global memory, and the monitor of a rectangle, under the headless
// back end (its log and in-memory clipboard) and under SDL's dummy video driver.
#include "Win32TestWindows.h"

#include "sys/win32/Win32Shell.h"
#include "sys/win32/base/Win32Text.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace {

using Win32Shell = HeadlessWindows;

// Takes every logged call from the headless back end, which empties the log, and keeps only those
// made for window. Calls logged for other windows are discarded with them.
std::vector<std::string> loggedCalls(HWND window) {
    std::vector<std::string> calls;
    for (const Win32HeadlessCall& call : Win32HeadlessTakeCalls())
        if (call.window == window) calls.push_back(call.call);
    return calls;
}

// What a program does to put text on the clipboard, and to read it back.
bool putText(HWND owner, const std::u16string& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    // Empty text empties the clipboard and sets no data, so CF_UNICODETEXT is no longer available
    // afterwards.
    if (!text.empty()) {
        // The size includes the terminating null, so a reader can use the text as a C string.
        const size_t bytes = (text.size() + 1) * sizeof(char16_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
        // On success the clipboard takes the memory. On failure the caller still owns it, so it is
        // freed here.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    }
    return CloseClipboard() != FALSE;
}

std::optional<std::u16string> takeText(HWND owner) {
    // The format is checked before opening, so an empty clipboard is never opened. nullopt also
    // comes back when the data cannot be had.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) return std::nullopt;
    std::optional<std::u16string> text;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        // Copies up to the first null while the memory is locked.
        text = std::u16string(static_cast<const char16_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return text;
}

TEST_F(Win32Shell, IconsAreLoadedByNameAndSetOnTheWindow) {
    const uint32_t pixels[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
    // An icon is registered under a name as 2×2 pixels, one 32-bit value each, and later found by
    // LoadIconW with the module handle.
    ASSERT_TRUE(Win32RegisterIcon(u"SHELL_TEST_ICON", 2, 2, pixels));
    // A second registration under the same name, here with a zero width, is refused.
    EXPECT_FALSE(Win32RegisterIcon(u"SHELL_TEST_ICON", 0, 2, pixels));
    // An unregistered name gives null and ERROR_RESOURCE_NAME_NOT_FOUND.
    EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), u"NO_SUCH_ICON"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), u"SHELL_TEST_ICON");
    ASSERT_NE(icon, nullptr);

    const auto procedure = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return DefWindowProcW(window, message, wParam, lParam);
    };
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = u"ShellTestClass";
    // When registration succeeds, the log shows the style CS_HREDRAW | CS_VREDRAW (1 | 2 = 0x3)
    // and the black brush.
    if (RegisterClassExW(&windowClass) != 0) {
        EXPECT_EQ(loggedCalls(nullptr),
                  std::vector<std::string>{"RegisterClassExW ShellTestClass style 0x3 background black"});
    }
    HWND window =
        CreateWindowExW(0, u"ShellTestClass", u"", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE), ULONG_PTR(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND),
              reinterpret_cast<ULONG_PTR>(GetStockObject(BLACK_BRUSH)));
    // Discards the calls made while creating the window.
    Win32HeadlessTakeCalls();

    // WM_SETICON returns the icon it replaced for that size. That is none at first for small and
    // for big, then the big icon when big is cleared with 0.
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(loggedCalls(window),
              (std::vector<std::string>{"SetIcon small SHELL_TEST_ICON 2x2",
                                        "SetIcon big SHELL_TEST_ICON 2x2", "SetIcon big none"}));
}

TEST_F(Win32Shell, SystemCursorsAndTheExecutionStateReachTheBackEnd) {
    const WORD ids[] = {OCR_NORMAL, OCR_HAND,     OCR_IBEAM,    OCR_SIZEALL, OCR_SIZEWE,
                        OCR_SIZENS, OCR_SIZENESW, OCR_SIZENWSE, OCR_NO};
    // System cursor handles equal their OCR ids.
    for (WORD id : ids)
        EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(id)), reinterpret_cast<HCURSOR>(ULONG_PTR(id)));
    // An id outside the list gives null, and so does any cursor asked of the module rather than
    // the system.
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32600)), nullptr);
    EXPECT_EQ(LoadCursorW(GetModuleHandleW(nullptr), IDC_ARROW), nullptr);

    HCURSOR beam = LoadCursorW(nullptr, MAKEINTRESOURCEW(OCR_IBEAM));
    // SetCursor returns the previous cursor, the arrow at first. The log names the new cursor by
    // id (32513 for the I-beam), or "hidden" for null.
    EXPECT_EQ(SetCursor(beam), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(SetCursor(nullptr), beam);
    // SetThreadExecutionState returns the previous state. Requiring the display and the system
    // disables the screen saver, and ES_CONTINUOUS alone enables it again.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED),
              ES_CONTINUOUS);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS),
              ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    EXPECT_EQ(loggedCalls(nullptr),
              (std::vector<std::string>{"SetCursor 32513", "SetCursor hidden", "ScreenSaver disabled",
                                        "ScreenSaver enabled"}));
}

TEST_F(Win32Shell, OneDropIsOneMessageWithEveryPathWholeForAWindowThatAcceptsFiles) {
    HWND window = createTestWindow(0, 0, 320, 240);
    // Before DragAcceptFiles, a drop gives no WM_DROPFILES.
    Win32HeadlessDropFiles(window, {"/tmp/ignored"});
    pumpMessages();
    EXPECT_TRUE(recordedOf(WM_DROPFILES).empty());

    DragAcceptFiles(window, TRUE);
    // 1 + 399 = 400 characters, longer than MAX_PATH, so the path must still come through whole.
    const std::string longPath = "/" + std::string(399, 'p');
    Win32HeadlessDropFiles(window, {longPath, "/b", "/c"});
    pumpMessages();
    const std::vector<RecordedMessage> drops = recordedOf(WM_DROPFILES);
    ASSERT_EQ(drops.size(), 1u);
    HDROP drop = reinterpret_cast<HDROP>(drops[0].wParam);
    // Index 0xFFFFFFFF returns the file count. A null buffer returns the path length without the
    // null.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 3u);
    EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), 400u);
    std::string path(401, '\0');
    // A 401-byte buffer holds the 400 characters and the null.
    EXPECT_EQ(DragQueryFileA(drop, 0, path.data(), UINT(path.size())), 400u);
    EXPECT_EQ(path.c_str(), longPath);
    char shortBuffer[3];
    // A 3-byte buffer holds "/b" and its null, and the length 2 is returned. Index 3 is past the
    // last file and gives 0.
    EXPECT_EQ(DragQueryFileA(drop, 1, shortBuffer, sizeof shortBuffer), 2u);
    EXPECT_STREQ(shortBuffer, "/b");
    EXPECT_EQ(DragQueryFileA(drop, 3, shortBuffer, sizeof shortBuffer), 0u);
    DragFinish(drop);
    // After DragFinish the handle counts no files.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(Win32Shell, TheClipboardKeepsUnicodeTextBetweenOpenings) {
    HWND window = createTestWindow(0, 0, 320, 240);
    // Nothing is read from an empty clipboard. GetClipboardData without OpenClipboard fails with
    // ERROR_CLIPBOARD_NOT_OPEN.
    EXPECT_FALSE(takeText(window).has_value());
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

    ASSERT_TRUE(putText(window, u"Grüße €"));
    EXPECT_EQ(takeText(window), std::optional<std::u16string>(u"Grüße €"));
    // Opened twice: the second opening is refused until the first closes.
    ASSERT_TRUE(OpenClipboard(window));
    EXPECT_FALSE(OpenClipboard(window));
    EXPECT_TRUE(CloseClipboard());
    // Closing a clipboard that is not open fails.
    EXPECT_FALSE(CloseClipboard());

    // Putting empty text leaves no text format on the clipboard.
    ASSERT_TRUE(putText(window, u""));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(takeText(window).has_value());
}

TEST_F(Win32Shell, GlobalMemoryRefusesUnknownHandles) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(memory, nullptr);
    // GlobalSize reports the requested 8 bytes.
    EXPECT_EQ(GlobalSize(memory), 8u);
    EXPECT_NE(GlobalLock(memory), nullptr);
    // GlobalUnlock returns FALSE once the lock count reaches zero, so the unlock after one lock
    // and a further unlock both give FALSE.
    EXPECT_FALSE(GlobalUnlock(memory));
    EXPECT_FALSE(GlobalUnlock(memory));
    // GlobalFree returns null on success and gives the handle back when it fails, as it does for a
    // handle already freed. Locking the freed handle gives null.
    EXPECT_EQ(GlobalFree(memory), nullptr);
    EXPECT_EQ(GlobalFree(memory), memory);
    EXPECT_EQ(GlobalLock(memory), nullptr);
}

TEST_F(Win32Shell, MonitorFromRectFindsTheMostOverlappedDisplay) {
    // Two monitors, handles 1 and 2 in this order: 1920 wide at the origin, and 2560 wide to its
    // right.
    Win32HeadlessSetMonitors(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, {{1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}}});
    // The rectangle overlaps the first monitor by 120×400 (x 1800 to 1920) and the second by
    // 480×400 (x 1920 to 2400), so the second wins.
    const RECT mostlySecond{1800, 100, 2400, 500};
    EXPECT_EQ(MonitorFromRect(&mostlySecond, MONITOR_DEFAULTTONULL), reinterpret_cast<HMONITOR>(2));
    const RECT nowhere{5000, 5000, 6280, 5720};
    // With no overlap, MONITOR_DEFAULTTONULL gives null and MONITOR_DEFAULTTOPRIMARY gives the
    // first monitor.
    EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTOPRIMARY), reinterpret_cast<HMONITOR>(1));
    // A null rectangle gives null even with a default.
    EXPECT_EQ(MonitorFromRect(nullptr, MONITOR_DEFAULTTOPRIMARY), nullptr);
}

TEST(Win32ShellSdl, TheClipboardAndDropsGoThroughSdl) {
    // No fixture here, so the test starts and stops the SDL back end itself under the dummy
    // driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(Win32StartSdlBackEnd()) << SDL_GetError();
    HWND window = createTestWindow(0, 0, 320, 240);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(putText(window, u"Grüße €"));
    // The UTF-16 text reaches SDL's clipboard as UTF-8. SDL's copy is released with SDL_free.
    char* sdlText = SDL_GetClipboardText();
    EXPECT_STREQ(sdlText, "Grüße €");
    SDL_free(sdlText);
    EXPECT_EQ(takeText(window), std::optional<std::u16string>(u"Grüße €"));
    ASSERT_TRUE(putText(window, u""));
    EXPECT_FALSE(takeText(window).has_value());

    DragAcceptFiles(window, TRUE);
    clearRecorded();
    SDL_Event event{};
    event.drop.windowID = SDL_GetWindowID(Win32GetSdlWindow(window));
    // The drop begins, names two files through SDL_strdup copies, and completes. Together these
    // give one WM_DROPFILES holding both paths.
    event.type = SDL_DROPBEGIN;
    SDL_PushEvent(&event);
    for (const char* path : {"/first", "/second"}) {
        event.type = SDL_DROPFILE;
        event.drop.file = SDL_strdup(path);
        SDL_PushEvent(&event);
    }
    event.type = SDL_DROPCOMPLETE;
    event.drop.file = nullptr;
    SDL_PushEvent(&event);
    pumpMessages();
    const std::vector<RecordedMessage> drops = recordedOf(WM_DROPFILES);
    ASSERT_EQ(drops.size(), 1u);
    HDROP drop = reinterpret_cast<HDROP>(drops[0].wParam);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    char path[16];
    // "/second" is 7 characters, returned without its null.
    EXPECT_EQ(DragQueryFileA(drop, 1, path, sizeof path), 7u);
    EXPECT_STREQ(path, "/second");
    DragFinish(drop);

    // Cursors and the screen saver: SDL takes them without a display.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(OCR_HAND)));
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    // Requiring the display disables SDL's screen saver, and ES_CONTINUOUS alone enables it again.
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    SetCursor(nullptr);
    Win32StopBackEnd();
    // Cleared here because no fixture TearDown does it.
    clearRecorded();
}

} // namespace
