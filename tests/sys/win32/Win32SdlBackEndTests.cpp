// The SDL back end of the Win32 stand-in under SDL's dummy video driver: windows made and destroyed
// (without the Vulkan flag), the shared keyboard, text and mouse vectors from events pushed with
// SDL_PushEvent, fingers as touch pointers, raw and pointer-mode mouse input, window events, the
// ignored SDL_QUIT, DPI and a post from another thread waking a GetMessageW that waits in
// SDL_WaitEvent.
#include "Win32TestWindows.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Fixture that starts the SDL back end for each test and gives it one focused 640×480 test window
// at 100,100. The recorded messages are emptied so each test sees only what its own events cause.
class SdlWindows : public ::testing::Test {
protected:
    // The driver is chosen before any SetUp starts SDL's video. The dummy driver needs no display,
    // so every test of the suite runs without one.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        ASSERT_TRUE(Win32StartSdlBackEnd()) << SDL_GetError();
        // Drops anything recorded before the window exists.
        clearRecorded();
        window = createTestWindow(100, 100, 640, 480);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(Win32GetSdlWindow(window), nullptr);
        // Focus is set and its messages are pumped before the second clear, so the activation and
        // focus messages from setup never reach a test's recordedMessages or recordedNumbers.
        SetFocus(window);
        pumpMessages();
        clearRecorded();
    }

    void TearDown() override {
        // The back end is stopped, then the reaction is cleared. This keeps a lambda that captures
        // a finished test's locals, such as the one in the mouse test, from being called by a
        // later test.
        Win32StopBackEnd();
        setProcedureReaction({});
        clearRecorded();
    }

    // The SDL id of the fixture's window, which each pushed event carries.
    Uint32 windowId() const { return SDL_GetWindowID(Win32GetSdlWindow(window)); }

    // Builds a keyboard event and queues it with SDL_PushEvent, which returns 1 once the event is
    // queued. A failed ASSERT here ends only this helper, not the calling test.
    void pushKey(SDL_Scancode scancode, SDL_Keycode key, bool down, bool repeat, Uint16 modifiers) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = windowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // Queues a window event of the given kind. first and second fill data1 and data2, which carry
    // the position for a move and stay zero for kinds that take none.
    void pushWindowEvent(Uint8 kind, int first = 0, int second = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId();
        event.window.event = kind;
        event.window.data1 = first;
        event.window.data2 = second;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    HWND window = nullptr;
};

TEST_F(SdlWindows, WindowsAreHiddenSdlWindowsWithoutVulkanUntilShownAndGoneWhenDestroyed) {
    SDL_Window* sdlWindow = Win32GetSdlWindow(window);
    const Uint32 flags = SDL_GetWindowFlags(sdlWindow);
    // The back end's windows are made without SDL_WINDOW_VULKAN.
    EXPECT_EQ(flags & SDL_WINDOW_VULKAN, 0u);
    // createTestWindow passes WS_OVERLAPPEDWINDOW without WS_VISIBLE, so the SDL window starts
    // hidden and is shown only by the ShowWindow below.
    EXPECT_NE(flags & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Test");
    // A UTF-8 title set through SetWindowTextA reaches SDL unchanged and reads back byte for byte.
    SetWindowTextA(window, "Caf\xC3\xA9");
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Caf\xC3\xA9");
    ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_EQ(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_HIDDEN, 0u);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdlWindow, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // The id is kept beforehand because windowId reads it through the window that is about to be
    // destroyed.
    const Uint32 id = windowId();
    EXPECT_TRUE(DestroyWindow(window));
    // Destroying the HWND also destroys its SDL window, so neither the mapping nor SDL's id lookup
    // finds it afterwards.
    EXPECT_EQ(Win32GetSdlWindow(window), nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

TEST_F(SdlWindows, TheMinimumSizeFromGetMinMaxInfoReachesSdl) {
    // The reaction answers only WM_GETMINMAXINFO, raising the minimum track size to 320×240. Every
    // other message falls through to DefWindowProcW.
    setProcedureReaction([](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_GETMINMAXINFO) return std::nullopt;
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{320, 240};
        return 0;
    });
    // Resizing asks the procedure for its limits, and the test expects the minimum it gave to be
    // handed to SDL along with the new 800×600 size.
    SetWindowPos(window, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    int width = 0;
    int height = 0;
    SDL_GetWindowMinimumSize(Win32GetSdlWindow(window), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    SDL_GetWindowSize(Win32GetSdlWindow(window), &width, &height);
    EXPECT_EQ(width, 800);
    // SDL's echo of the new size sends nothing more.
    pumpMessages();
    EXPECT_EQ(recordedOf(WM_SIZE).size(), 1u);
}

TEST_F(SdlWindows, KeyEventsGiveTheSharedKeyVectors) {
    // Each vector is one keyboard event pushed and pumped on its own. Its single key message is
    // checked against the message, virtual key and lParam that the headless tests share.
    for (const KeyVector& vector : keyVectors) {
        SCOPED_TRACE(vector.name);
        // The keycode comes from the scancode through SDL's current mapping, the way SDL itself
        // would fill it.
        const SDL_Keycode key = SDL_GetKeyFromScancode(vector.scancode);
        // With KMOD_LALT held, the vectors expect the WM_SYS variants and bit 29 set in lParam.
        pushKey(vector.scancode, key, vector.down, vector.repeat, vector.altHeld ? KMOD_LALT : KMOD_NONE);
        // WM_CHAR messages are left out, so only the key message itself is compared.
        std::vector<MSG> keys;
        for (const MSG& message : pumpMessages())
            if (message.message != WM_CHAR) keys.push_back(message);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].hwnd, window);
        EXPECT_EQ(keys[0].message, vector.message);
        EXPECT_EQ(keys[0].wParam, vector.wParam);
        EXPECT_EQ(keys[0].lParam, vector.lParam);
    }
}

TEST_F(SdlWindows, LettersFollowTheLayoutsKeyForTheScancode) {
    // The position of Q on a US keyboard types A on a French one.
    pushKey(SDL_SCANCODE_Q, SDLK_a, true, false, KMOD_NONE);
    // The digit row takes its virtual key from the scancode rather than the keycode: a press whose
    // layout gives an ampersand still yields '1'.
    pushKey(SDL_SCANCODE_1, SDLK_AMPERSAND, true, false, KMOD_NONE);
    const std::vector<MSG> keys = pumpMessages();
    ASSERT_EQ(keys.size(), 2u);
    // Letters take the layout's key, so the press at Q's position gives virtual key 'A'. Its
    // lParam still keeps the physical scan code 0x10 with a repeat count of 1.
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(keys[0].lParam, 0x00100001);
    EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>('1'));
}

TEST_F(SdlWindows, TextInputGivesOneCharacterPerUtf16Unit) {
    // One text event is split into UTF-16 units, one WM_CHAR each. The two-byte UTF-8 sequence
    // gives 0x00E9. The four-byte sequence lies outside the basic plane and gives the surrogate
    // pair 0xD83D, 0xDE00.
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId();
    std::strcpy(event.text.text, "\xC3\xA9\xF0\x9F\x98\x80");
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    std::vector<WPARAM> units;
    for (const MSG& message : pumpMessages()) {
        EXPECT_EQ(message.message, WM_CHAR);
        units.push_back(message.wParam);
    }
    EXPECT_EQ(units, (std::vector<WPARAM>{0x00E9, 0xD83D, 0xDE00}));
}

TEST_F(SdlWindows, MouseButtonsAndTheWheelGiveTheirMessages) {
    // A left press at client 10,20. Its lParam packs y in the high word and x in the low, giving
    // 0x0014000A, and its wParam carries MK_LBUTTON (0x0001).
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = windowId();
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    press.button.x = 10;
    press.button.y = 20;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    // One notch up: a wheel y of 1 becomes a delta of 120. The left button is still down, so the
    // key-state word is MK_LBUTTON.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = windowId();
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    // WM_MOUSEWHEEL carries screen coordinates. The window's origin 100,100 plus 10,20 gives x 110
    // (0x6E) and y 120 (0x78), hence 0x0078006E.
    wheel.wheel.mouseX = 10;
    wheel.wheel.mouseY = 20;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    // The same event pushed again with the flipped direction has its sign reversed, giving -120.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    // A copy of the press, marked with SDL_TOUCH_MOUSEID and moved to the right button, so its
    // WM_RBUTTONDOWN is the only message whose extra info the reaction collects.
    SDL_Event touch = press;
    touch.button.which = SDL_TOUCH_MOUSEID;
    touch.button.button = SDL_BUTTON_RIGHT;
    ASSERT_EQ(SDL_PushEvent(&touch), 1);
    std::vector<LPARAM> extraInfo;
    // GetMessageExtraInfo is read inside the procedure while the right press is dispatched. Its
    // bits above the low byte must equal MI_WP_SIGNATURE, the mark of a mouse message that comes
    // from touch or pen.
    setProcedureReaction([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_RBUTTONDOWN) extraInfo.push_back(GetMessageExtraInfo());
        return std::nullopt;
    });

    const std::vector<MSG> messages = pumpMessages();
    // Four messages: the left press, the two wheels and the touch press.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(messages[0].wParam, 0x0001u);
    EXPECT_EQ(messages[0].lParam, 0x0014000A);
    EXPECT_EQ(messages[1].message, WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(messages[1].wParam), 120);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(messages[1].wParam), MK_LBUTTON);
    EXPECT_EQ(messages[1].lParam, 0x0078006E);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(messages[2].wParam), -120);
    ASSERT_EQ(extraInfo.size(), 1u);
    EXPECT_EQ(extraInfo[0] & 0xFFFFFF00, MI_WP_SIGNATURE);
}

TEST_F(SdlWindows, WindowEventsBecomeMessagesAndQuitIsIgnored) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_QUIT yields no message and nothing reaches the procedure.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_TRUE(pumpMessages().empty());
    EXPECT_TRUE(recordedMessages().empty());

    // The first move names the position the window already has, 100,100, so only the second gives
    // a WM_MOVE. Its lParam packs 30,40 as 0x0028001E.
    pushWindowEvent(SDL_WINDOWEVENT_MOVED, 100, 100);
    pushWindowEvent(SDL_WINDOWEVENT_MOVED, 30, 40);
    // Minimize and restore give one WM_SIZE each, the first with SIZE_MINIMIZED. Losing focus
    // gives WM_ACTIVATE, WM_KILLFOCUS and WM_ACTIVATEAPP, in that order.
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // WM_CLOSE reaches DefWindowProcW through the recording procedure, and the window is
    // destroyed. That gives WM_DESTROY and WM_NCDESTROY and makes IsWindow fail below.
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    pumpMessages();
    // The close is queued, so it comes before the paint the restore left; it destroys the window.
    EXPECT_EQ(recordedNumbers(), (std::vector<UINT>{WM_MOVE, WM_SIZE, WM_SIZE, WM_ACTIVATE, WM_KILLFOCUS,
                                                    WM_ACTIVATEAPP, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(recordedOf(WM_MOVE)[0].lParam, 0x0028001E);
    EXPECT_EQ(recordedOf(WM_SIZE)[0].wParam, SIZE_MINIMIZED);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(SdlWindows, TheDpiMayComeFromTheEnvironment) {
    // Without the variable the DPI is 96.
    EXPECT_EQ(GetDpiForWindow(window), 96u);
    // The variable is read on each call, so setting it changes the answer at once. The exposure
    // event then reports the change as WM_DPICHANGED.
    setenv("GLOAMRUN_WIN32_DPI", "144", 1);
    EXPECT_EQ(GetDpiForWindow(window), 144u);
    pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    pumpMessages();
    ASSERT_EQ(recordedOf(WM_DPICHANGED).size(), 1u);
    // WM_DPICHANGED packs the new DPI in both words: 144 is 0x90, giving 0x00900090.
    EXPECT_EQ(recordedOf(WM_DPICHANGED)[0].wParam, 0x00900090u);
    // A value that is not a number falls back to 96.
    setenv("GLOAMRUN_WIN32_DPI", "none", 1);
    EXPECT_EQ(GetDpiForWindow(window), 96u);
    // Removed so later tests start again from 96.
    unsetenv("GLOAMRUN_WIN32_DPI");
}

TEST_F(SdlWindows, DisplaysComeFromSdl) {
    SDL_Rect bounds{};
    // Display 0's bounds under the dummy driver are the reference for the screen metrics and the
    // monitor checked below.
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), bounds.w);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The only display is reported as primary.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);

    SDL_DisplayMode current{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &current), 0);
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    // ENUM_CURRENT_SETTINGS with no device name reads the current mode. It must match SDL's
    // current mode of display 0 in size, and display 0's bounds in position.
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, DWORD(current.w));
    EXPECT_EQ(mode.dmPelsHeight, DWORD(current.h));
    EXPECT_EQ(mode.dmPosition.x, bounds.x);
}

TEST_F(SdlWindows, APostFromAnotherThreadWakesAWaitingGetMessage) {
    std::thread poster([this] {
        // Give the main thread time to reach SDL_WaitEvent; the post wakes it either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageW(window, 0x0401, 42, 0);
    });
    MSG message{};
    // With an empty queue this blocks. A posted message other than WM_QUIT makes GetMessageW
    // return 1.
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    // The thread is joined before the checks, so the poster has finished whatever the outcome.
    poster.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(message.message, 0x0401u);
    EXPECT_EQ(message.wParam, 42u);
}

TEST_F(SdlWindows, FingersBecomeTouchPointersAndSdlMakesNoMouseOfThem) {
    // With this hint at "0", SDL makes no mouse events from finger events, so the three finger
    // events below give exactly three messages.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_TOUCH_MOUSE_EVENTS), "0");
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    // The messages carry pointer id 2 for this finger, not the finger id 9 set here.
    finger.tfinger.touchId = 3;
    finger.tfinger.fingerId = 9;
    finger.tfinger.windowID = windowId();
    // Finger coordinates are fractions of the window: 0.25 × 640 = 160 and 0.5 × 480 = 240,
    // measured from the window's top left.
    finger.tfinger.x = 0.25f;
    finger.tfinger.y = 0.5f;
    ASSERT_EQ(SDL_PushEvent(&finger), 1);
    finger.type = SDL_FINGERMOTION;
    // Moving to x 0.5 gives 320 in the update.
    finger.tfinger.x = 0.5f;
    ASSERT_EQ(SDL_PushEvent(&finger), 1);
    finger.type = SDL_FINGERUP;
    // The up carries window id 0 and still reaches the same window with the same pointer id.
    finger.tfinger.windowID = 0;
    ASSERT_EQ(SDL_PushEvent(&finger), 1);

    const std::vector<MSG> messages = pumpMessages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].message, WM_POINTERDOWN);
    EXPECT_EQ(messages[1].message, WM_POINTERUPDATE);
    EXPECT_EQ(messages[2].message, WM_POINTERUP);
    // The down and the up share pointer id 2, which GetPointerType then reports as touch.
    EXPECT_EQ(GET_POINTERID_WPARAM(messages[0].wParam), 2u);
    EXPECT_EQ(GET_POINTERID_WPARAM(messages[2].wParam), 2u);
    EXPECT_TRUE(IS_POINTER_INCONTACT_WPARAM(messages[0].wParam));
    RECT client{};
    // The test expects pointer coordinates in screen space, offset from the window rectangle's top
    // left.
    GetWindowRect(window, &client);
    EXPECT_EQ(GET_X_LPARAM(messages[0].lParam), client.left + 160);
    EXPECT_EQ(GET_Y_LPARAM(messages[0].lParam), client.top + 240);
    EXPECT_EQ(GET_X_LPARAM(messages[1].lParam), client.left + 320);
    POINTER_INPUT_TYPE type = PT_POINTER;
    ASSERT_TRUE(GetPointerType(2, &type));
    EXPECT_EQ(type, PT_TOUCH);
}

TEST_F(SdlWindows, RelativeMotionButtonsAndWheelsBecomeRawPacketsInPointerMode) {
    // Usage page 1, usage 2 is the generic desktop mouse. Registering it for the window makes the
    // events below also arrive as WM_INPUT packets.
    const RAWINPUTDEVICE mouse{1, 2, 0, window};
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof mouse));
    // Pointer mode turns the ordinary mouse messages into WM_POINTER ones, which are collected in
    // others.
    ASSERT_TRUE(EnableMouseInPointer(TRUE));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = windowId();
    motion.motion.x = 10;
    motion.motion.y = 20;
    // The first raw packet carries the relative motion 3,-2, not the absolute position.
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = windowId();
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.x = 10;
    press.button.y = 20;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = windowId();
    // A horizontal wheel x of 1 gives RI_MOUSE_HWHEEL with a delta of 120, and WM_POINTERHWHEEL.
    wheel.wheel.x = 1;
    wheel.wheel.preciseX = 1.0f;
    wheel.wheel.mouseX = 10;
    wheel.wheel.mouseY = 20;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);

    std::vector<RAWMOUSE> packets;
    std::vector<UINT> others;
    for (const MSG& message : pumpMessages()) {
        if (message.message != WM_INPUT) {
            others.push_back(message.message);
            continue;
        }
        RAWINPUT packet{};
        UINT size = 0;
        // The lParam of WM_INPUT is the raw input handle.
        const auto handle = reinterpret_cast<HRAWINPUT>(message.lParam);
        // The first call, with no buffer, returns 0 and writes the packet size. The second fills
        // the packet and returns the number of bytes copied.
        ASSERT_EQ(GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
        ASSERT_EQ(GetRawInputData(handle, RID_INPUT, &packet, &size, sizeof(RAWINPUTHEADER)), size);
        packets.push_back(packet.data.mouse);
    }
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].lLastX, 3);
    EXPECT_EQ(packets[0].lLastY, -2);
    EXPECT_EQ(packets[1].usButtonFlags, RI_MOUSE_RIGHT_BUTTON_DOWN);
    EXPECT_EQ(packets[2].usButtonFlags, RI_MOUSE_HWHEEL);
    // usButtonData is unsigned, so the delta is read back as a signed SHORT.
    EXPECT_EQ(static_cast<SHORT>(packets[2].usButtonData), 120);
    // The first motion over the window gives WM_POINTERENTER before its WM_POINTERUPDATE.
    EXPECT_EQ(others,
              (std::vector<UINT>{WM_POINTERENTER, WM_POINTERUPDATE, WM_POINTERDOWN, WM_POINTERHWHEEL}));
}

TEST(Win32SdlBackEnd, OnlyOneBackEndRunsAtATime) {
    // This test has no fixture, so it chooses the dummy driver itself.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    // Starting either back end fails while the other runs, so each must be stopped before the
    // other starts.
    EXPECT_FALSE(Win32StartSdlBackEnd());
    Win32StopBackEnd();
    ASSERT_TRUE(Win32StartSdlBackEnd()) << SDL_GetError();
    EXPECT_FALSE(Win32StartHeadlessBackEnd());
    Win32StopBackEnd();
}

} // namespace
