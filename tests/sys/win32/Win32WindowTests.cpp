// Windows of the Win32 stand-in under the headless back end: creation and its refusals, the
// messages of showing, activation and focus between windows, destruction, geometry and window
// state, and the window changes a back end reports.
#include "Win32TestWindows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both creation messages carry the caller's parameter in CREATESTRUCTW::lpCreateParams. All three
// messages arrive before CreateWindowExW returns. The outer rectangle has no frame: its bottom is
// 20 + 480 = 500.
TEST_F(HeadlessWindows, CreationSendsNcCreateAndCreateWithTheParameterBeforeReturning) {
    int parameter = 0;
    std::vector<LPVOID> seen;
    setProcedureReaction([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_NCCREATE || message == WM_CREATE)
            seen.push_back(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        return std::nullopt;
    });
    const HWND window = createTestWindow(10, 20, 640, 480, &parameter);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(recordedNumbers(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_GETMINMAXINFO}));
    EXPECT_EQ(seen, (std::vector<LPVOID>{&parameter, &parameter}));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 500);
}

TEST_F(HeadlessWindows, ARefusedCreationDestroysTheWindowAndAnswersNull) {
    struct Case {
        UINT refusingMessage;
        LRESULT answer;
        std::vector<UINT> expected;
    };
    // A FALSE answer to WM_NCCREATE skips WM_CREATE and WM_DESTROY, ending with WM_NCDESTROY
    // alone. A -1 answer to WM_CREATE gives both WM_DESTROY and WM_NCDESTROY.
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& refusal : cases) {
        SCOPED_TRACE(Win32MessageName(refusal.refusingMessage));
        // The record is cleared for each case, so front() below is the window this case tried to
        // create.
        clearRecorded();
        setProcedureReaction([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == refusal.refusingMessage) return refusal.answer;
            return std::nullopt;
        });
        EXPECT_EQ(createTestWindow(0, 0, 100, 100), nullptr);
        EXPECT_EQ(recordedNumbers(), refusal.expected);
        const HWND created = recordedMessages().front().window;
        EXPECT_FALSE(IsWindow(created));
    }
}

TEST_F(HeadlessWindows, CreationFailsForAnUnknownClassOrWithoutABackEnd) {
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // With the back end stopped, creation fails with ERROR_NOT_READY. It is started again so the
    // rest of the fixture runs with a back end as SetUp left it.
    Win32StopBackEnd();
    EXPECT_EQ(createTestWindow(0, 0, 10, 10), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
}

TEST_F(HeadlessWindows, ClassNamesAreUniqueWithoutRegardToCase) {
    // This registers the recording class first. The same name in upper case must then clash with
    // ERROR_CLASS_ALREADY_EXISTS.
    testWindowClass();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"WIN32TESTWINDOW";
    EXPECT_EQ(RegisterClassExW(&windowClass), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // A zero cbSize is refused with ERROR_INVALID_PARAMETER before the name is looked at.
    windowClass.cbSize = 0;
    EXPECT_EQ(RegisterClassExW(&windowClass), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
}

TEST_F(HeadlessWindows, ShowingACentredWindowActivatesSizesMovesAndPaintsInOrder) {
    // CW_USEDEFAULT centres the window. A 640 × 480 window on the 1920 × 1080 area seen when
    // maximising lands at ((1920 − 640) / 2, (1080 − 480) / 2) = (640, 300). That is the WM_MOVE
    // lParam 0x012C0280.
    const HWND window = createTestWindow(CW_USEDEFAULT, CW_USEDEFAULT, 640, 480);
    ASSERT_NE(window, nullptr);
    clearRecorded();
    // ShowWindow answers whether the window was visible before: FALSE here, TRUE for the second
    // call at the end.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));
    EXPECT_TRUE(UpdateWindow(window));
    const std::vector<RecordedMessage>& messages = recordedMessages();
    const std::vector<RecordedMessage> expected = {
        {window, WM_ACTIVATEAPP, 1, 0},   {window, WM_ACTIVATE, WA_ACTIVE, 0},
        {window, WM_SETFOCUS, 0, 0},      {window, WM_SIZE, SIZE_RESTORED, 0x01E00280},
        {window, WM_MOVE, 0, 0x012C0280}, {window, WM_PAINT, 0, 0},
    };
    ASSERT_EQ(messages.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(Win32MessageName(expected[index].message));
        EXPECT_EQ(messages[index].window, expected[index].window);
        EXPECT_EQ(messages[index].message, expected[index].message);
        // The wParams of WM_ACTIVATEAPP and WM_SETFOCUS are skipped in the loop. WM_ACTIVATEAPP's
        // is checked on its own below.
        if (expected[index].message != WM_ACTIVATEAPP && expected[index].message != WM_SETFOCUS) {
            EXPECT_EQ(messages[index].wParam, expected[index].wParam);
            EXPECT_EQ(messages[index].lParam, expected[index].lParam);
        }
    }
    EXPECT_EQ(messages[0].wParam, 1u);
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    // UpdateWindow's paint was validated by DefWindowProcW: nothing is left to take.
    EXPECT_TRUE(pumpMessages().empty());
    // Showing reaches the back end as exactly one recorded call.
    const std::vector<Win32HeadlessCall> calls = Win32HeadlessTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call, "ShowWindow 1");
    EXPECT_TRUE(ShowWindow(window, SW_SHOWNORMAL));
}

TEST_F(HeadlessWindows, ActivationMovesBetweenWindowsAndTheApplicationDeactivatesOnce) {
    const HWND first = createTestWindow(0, 0, 100, 100);
    const HWND second = createTestWindow(200, 0, 100, 100);
    ShowWindow(first, SW_SHOWNORMAL);
    clearRecorded();
    // Switching windows sends no WM_ACTIVATEAPP. The first window is told WA_INACTIVE and loses
    // focus before the second gains it, and the second is sized and moved as it shows.
    ShowWindow(second, SW_SHOWNORMAL);
    const std::vector<UINT> switching = {WM_ACTIVATE, WM_ACTIVATE, WM_KILLFOCUS,
                                         WM_SETFOCUS, WM_SIZE,     WM_MOVE};
    EXPECT_EQ(recordedNumbers(), switching);
    EXPECT_EQ(recordedMessages()[0].window, first);
    EXPECT_EQ(recordedMessages()[0].wParam, WA_INACTIVE);
    EXPECT_EQ(recordedMessages()[2].window, first);

    // Focus leaving one window for another in the same pump keeps the application active.
    clearRecorded();
    Win32HeadlessWindowEvent(second, Win32HeadlessEvent::FocusLost);
    Win32HeadlessWindowEvent(first, Win32HeadlessEvent::FocusGained);
    pumpMessages();
    EXPECT_TRUE(recordedOf(WM_ACTIVATEAPP).empty());
    EXPECT_EQ(GetActiveWindow(), first);

    // SDL's echo of the focus it already reported changes nothing.
    clearRecorded();
    Win32HeadlessWindowEvent(first, Win32HeadlessEvent::FocusGained);
    pumpMessages();
    EXPECT_TRUE(recordedMessages().empty());

    clearRecorded();
    Win32HeadlessWindowEvent(first, Win32HeadlessEvent::FocusLost);
    pumpMessages();
    // Losing focus with no other window gaining it deactivates the application. Two WM_ACTIVATEAPP
    // messages are recorded, the first with wParam 0.
    EXPECT_EQ(recordedNumbers(),
              (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_ACTIVATEAPP, WM_ACTIVATEAPP}));
    EXPECT_EQ(recordedOf(WM_ACTIVATEAPP)[0].wParam, 0u);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(HeadlessWindows, SetFocusActivatesAndAnswersThePreviousFocus) {
    const HWND first = createTestWindow(0, 0, 100, 100);
    const HWND second = createTestWindow(200, 0, 100, 100);
    // SetFocus answers the previous focus, null here, and activates the window it focuses.
    EXPECT_EQ(SetFocus(first), nullptr);
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(SetFocus(second), first);
    EXPECT_EQ(GetFocus(), second);
    // Clearing the focus leaves the active window as it was.
    EXPECT_EQ(SetFocus(nullptr), second);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetActiveWindow(), second);
}

TEST_F(HeadlessWindows, DestroyingTheActiveWindowDeactivatesThenDestroysAndInvalidatesTheHandle) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    ShowWindow(window, SW_SHOWNORMAL);
    clearRecorded();
    EXPECT_TRUE(DestroyWindow(window));
    // The window is deactivated and loses focus, the application is deactivated, and only then is
    // the window destroyed.
    EXPECT_EQ(recordedNumbers(),
              (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_ACTIVATEAPP, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // A dead handle reads 0 with ERROR_INVALID_WINDOW_HANDLE, so the 0 here is a failure, not
    // stored data.
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // A new window never takes a destroyed one's handle.
    EXPECT_NE(createTestWindow(0, 0, 100, 100), window);
}

TEST_F(HeadlessWindows, SetWindowPosSendsOnlyWhatChangedAndKeepsTheMinimumSize) {
    // Every size goes through WM_GETMINMAXINFO, and this minimum of 320 × 240 clamps the "below
    // the minimum" case: 100 × 100 becomes 320 × 240, a rectangle of (10, 20, 330, 260).
    setProcedureReaction([](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_GETMINMAXINFO) return std::nullopt;
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{320, 240};
        return 0;
    });
    const HWND window = createTestWindow(100, 100, 640, 480);
    struct Case {
        const char* name;
        int x, y, cx, cy;
        UINT flags;
        std::vector<UINT> expected;
        RECT rect;
    };
    // The window starts at (100, 100), 640 × 480. Each case starts where the last one left it, so
    // the cases must run in this order.
    const Case cases[] = {
        {"move only",
         10,
         20,
         0,
         0,
         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_GETMINMAXINFO, WM_MOVE},
         {10, 20, 650, 500}},
        {"size only",
         0,
         0,
         800,
         600,
         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_GETMINMAXINFO, WM_SIZE},
         {10, 20, 810, 620}},
        {"nothing new",
         10,
         20,
         800,
         600,
         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED,
         {WM_GETMINMAXINFO},
         {10, 20, 810, 620}},
        {"below the minimum",
         10,
         20,
         100,
         100,
         SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_GETMINMAXINFO, WM_SIZE},
         {10, 20, 330, 260}},
        {"both",
         0,
         0,
         400,
         300,
         SWP_NOZORDER | SWP_NOACTIVATE,
         {WM_GETMINMAXINFO, WM_SIZE, WM_MOVE},
         {0, 0, 400, 300}},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        clearRecorded();
        EXPECT_TRUE(SetWindowPos(window, HWND_TOP, change.x, change.y, change.cx, change.cy, change.flags));
        EXPECT_EQ(recordedNumbers(), change.expected);
        RECT rect{};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, change.rect.left);
        EXPECT_EQ(rect.top, change.rect.top);
        EXPECT_EQ(rect.right, change.rect.right);
        EXPECT_EQ(rect.bottom, change.rect.bottom);
    }
    // Every SetWindowPos reaches the back end, even the one that changed nothing. The first call's
    // flags print as 0x15, which is SWP_NOSIZE 0x1, SWP_NOZORDER 0x4 and SWP_NOACTIVATE 0x10.
    const std::vector<Win32HeadlessCall> calls = Win32HeadlessTakeCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].call, "SetWindowPos 10 20 0 0 0x15");
    // SWP_NOACTIVATE was passed each time, and the window was never shown, so nothing became
    // active.
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(HeadlessWindows, RectanglesArePixelsOfTheClientAreaWithoutAFrame) {
    const HWND window = createTestWindow(100, 50, 640, 480);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    POINT point{10, 20};
    ASSERT_TRUE(ClientToScreen(window, &point));
    EXPECT_EQ(point.x, 110);
    EXPECT_EQ(point.y, 70);
    ASSERT_TRUE(ScreenToClient(window, &point));
    EXPECT_EQ(point.x, 10);
    RECT adjusted{1, 2, 3, 4};
    // With no frame, each adjustment leaves the rectangle as given, whatever the style, menu or
    // DPI.
    EXPECT_TRUE(AdjustWindowRectExForDpi(&adjusted, WS_OVERLAPPEDWINDOW, TRUE, WS_EX_APPWINDOW, 144));
    EXPECT_TRUE(AdjustWindowRect(&adjusted, WS_OVERLAPPEDWINDOW, FALSE));
    EXPECT_TRUE(AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0));
    EXPECT_EQ(adjusted.left, 1);
    EXPECT_EQ(adjusted.bottom, 4);
    EXPECT_FALSE(GetClientRect(nullptr, &client));
}

TEST_F(HeadlessWindows, WindowLongsHoldUserDataAndStyles) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    // SetWindowLongPtrW answers the previous value, 0, and sets ERROR_SUCCESS so that a real 0 can
    // be told from a failure.
    EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 1234);
    // These are the styles createTestWindow's windows read back.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), WS_EX_APPWINDOW);
    EXPECT_EQ(GetWindowLongPtrW(window, -100), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_TRUE(SetWindowTextA(window, "caf\xC3\xA9"));
    EXPECT_TRUE(SetWindowTextW(window, u"x"));
    EXPECT_EQ(DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, nullptr, 4), S_OK);
    EXPECT_TRUE(EnableNonClientDpiScaling(window));
}

TEST_F(HeadlessWindows, MinimisingMaximisingAndRestoringAreSizeMessagesAndPlacements) {
    const HWND window = createTestWindow(100, 100, 640, 480);
    ShowWindow(window, SW_SHOWNORMAL);
    clearRecorded();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;

    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Minimized);
    pumpMessages();
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));

    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Restored);
    // The repeated Restored event adds nothing: only one restoring WM_SIZE is recorded, with the
    // normal 640 × 480 size, 0x01E00280.
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Restored);
    pumpMessages();
    GetWindowPlacement(window, &placement);
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    const std::vector<RecordedMessage> sizes = recordedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
    EXPECT_EQ(sizes[1].lParam, 0x01E00280);

    // Maximising fills the work area; restoring returns to the normal rectangle.
    clearRecorded();
    ShowWindow(window, SW_SHOWMAXIMIZED);
    EXPECT_EQ(recordedOf(WM_SIZE).at(0).wParam, SIZE_MAXIMIZED);
    // Maximised, the window fills 1920 × 1080 (0x04380780), while the placement keeps the normal
    // rectangle that SW_RESTORE returns to.
    EXPECT_EQ(recordedOf(WM_SIZE).at(0).lParam, 0x04380780);
    GetWindowPlacement(window, &placement);
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(placement.rcNormalPosition.left, 100);
    ShowWindow(window, SW_RESTORE);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.right, 740);
}

TEST_F(HeadlessWindows, ReportedMovesAndResizesAreSentOnceAndLeaveAPaint) {
    const HWND window = createTestWindow(0, 0, 640, 480);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    clearRecorded();
    // These reports match the window's current place and size, so nothing is queued or sent.
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Moved, 0, 0);
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Resized, 640, 480);
    EXPECT_TRUE(pumpMessages().empty());
    EXPECT_TRUE(recordedMessages().empty());

    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Moved, 30, 40);
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Resized, 800, 600);
    pumpMessages();
    // Only a real change sends WM_MOVE with (30, 40), 0x0028001E, and WM_SIZE with 800 × 600,
    // 0x02580320. It also leaves the window to be painted.
    EXPECT_EQ(recordedNumbers(), (std::vector<UINT>{WM_MOVE, WM_SIZE, WM_PAINT}));
    EXPECT_EQ(recordedMessages()[0].lParam, 0x0028001E);
    EXPECT_EQ(recordedMessages()[1].lParam, 0x02580320);
}

TEST_F(HeadlessWindows, ACloseRequestIsQueuedAndDefWindowProcDestroys) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    clearRecorded();
    // The close request is queued rather than sent. The pump delivers WM_CLOSE, and
    // DefWindowProcW's answer to it destroys the window.
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::Close);
    pumpMessages();
    EXPECT_EQ(recordedNumbers(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(HeadlessWindows, AChangeOfDpiIsReportedOnce) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    EXPECT_EQ(GetDpiForWindow(window), 96u);
    EXPECT_EQ(GetDpiForSystem(), 96u);
    clearRecorded();
    RECT suggested{};
    setProcedureReaction([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_DPICHANGED) suggested = *reinterpret_cast<RECT*>(lParam);
        return std::nullopt;
    });
    Win32HeadlessSetWindowDpi(window, 144);
    // Setting the same DPI again is not a change, so only one WM_DPICHANGED is sent. Its wParam
    // holds 144 in both words, 0x00900090.
    Win32HeadlessSetWindowDpi(window, 144);
    pumpMessages();
    const std::vector<RecordedMessage> changes = recordedOf(WM_DPICHANGED);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].wParam, 0x00900090u);
    // The suggested rectangle handed in lParam keeps the 100-pixel width of the window at (0, 0).
    EXPECT_EQ(suggested.right, 100);
    EXPECT_EQ(GetDpiForWindow(window), 144u);
    EXPECT_EQ(GetDpiForWindow(nullptr), 0u);
}

TEST_F(HeadlessWindows, TheTitleReadsBackAsSetAndIsCutToTheBuffer) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    EXPECT_EQ(GetWindowTextLengthW(window), 4); // "Test"
    // UTF-8 "café" is five bytes but four UTF-16 units, so the length stays 4.
    ASSERT_TRUE(SetWindowTextA(window, "caf\xC3\xA9"));
    char16_t title[8] = {};
    EXPECT_EQ(GetWindowTextW(window, title, 8), 4);
    EXPECT_EQ(std::u16string(title), u"caf\u00E9");
    EXPECT_EQ(GetWindowTextLengthW(window), 4);

    char16_t shortTitle[3] = {u'?', u'?', u'?'};
    // A buffer of 3 takes two characters and the terminator, and the answer counts only the
    // characters copied.
    EXPECT_EQ(GetWindowTextW(window, shortTitle, 3), 2);
    EXPECT_EQ(std::u16string(shortTitle), u"ca");
    EXPECT_EQ(GetWindowTextW(window, shortTitle, 0), 0);

    // A null window copies nothing and sets ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(GetWindowTextW(nullptr, title, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetWindowTextLengthW(nullptr), 0);
}

} // namespace
