// Mouse messages of the Win32 stand-in under the headless back end: buttons with their key flags
// and coordinates, the wheel, leave tracking, capture and the call log, and the pointer, touch
// and raw input registrations.
#include "Win32TestWindows.h"

#include <gtest/gtest.h>

namespace {

// Drains the queue and keeps messages numbered from WM_MOUSEMOVE through WM_MOUSELEAVE. The span
// covers buttons, wheels and the leave, and also whatever is numbered in between.
std::vector<MSG> mouseMessages() {
    std::vector<MSG> mouse;
    for (const MSG& message : pumpMessages())
        if (message.message >= WM_MOUSEMOVE && message.message <= WM_MOUSELEAVE) mouse.push_back(message);
    return mouse;
}

// Builds a TRACKMOUSEEVENT with a correct cbSize and a hover time of 0, asking for TME_LEAVE
// unless other flags are given.
TRACKMOUSEEVENT leaveTracking(HWND window, DWORD flags = TME_LEAVE) {
    return TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), flags, window, 0};
}

TEST_F(HeadlessWindows, ButtonsGiveTheirMessageKeyFlagsAndClientPoint) {
    const HWND window = createTestWindow(100, 50, 640, 480);
    const struct {
        int button;
        UINT down;
        WPARAM downFlags;
        UINT up;
        WPARAM upFlags;
    } cases[] = {
        {1, WM_LBUTTONDOWN, 0x0001, WM_LBUTTONUP, 0x0000},
        {2, WM_MBUTTONDOWN, 0x0010, WM_MBUTTONUP, 0x0000},
        {3, WM_RBUTTONDOWN, 0x0002, WM_RBUTTONUP, 0x0000},
        {4, WM_XBUTTONDOWN, 0x00010020, WM_XBUTTONUP, 0x00010000},
        {5, WM_XBUTTONDOWN, 0x00020040, WM_XBUTTONUP, 0x00020000},
    };
    for (const auto& press : cases) {
        SCOPED_TRACE(press.button);
        // Each button is pressed and then released at client point (10,20).
        Win32HeadlessMouseButton(window, press.button, true, 10, 20);
        Win32HeadlessMouseButton(window, press.button, false, 10, 20);
        const std::vector<MSG> messages = mouseMessages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].message, press.down);
        // wParam carries the buttons held after the event. Buttons 4 and 5 also put their XBUTTON
        // number, 1 or 2, in the high word, and that number stays on the up even though no button
        // is held then.
        EXPECT_EQ(messages[0].wParam, press.downFlags);
        // lParam packs the client point with y in the high word: (10,20) gives 0x0014000A. The
        // window's screen position, 100 by 50, does not enter into it.
        EXPECT_EQ(messages[0].lParam, 0x0014000A);
        EXPECT_EQ(messages[1].message, press.up);
        EXPECT_EQ(messages[1].wParam, press.upFlags);
    }
}

TEST_F(HeadlessWindows, MouseFlagsCarryHeldButtonsShiftAndCtrl) {
    const HWND window = createTestWindow(0, 0, 640, 480);
    // Shift and Ctrl are held through key injection, and the right Ctrl counts for MK_CONTROL as
    // well.
    Win32HeadlessKey(window, SDL_SCANCODE_LSHIFT, true);
    Win32HeadlessKey(window, SDL_SCANCODE_RCTRL, true);
    Win32HeadlessMouseButton(window, 1, true, 5, 5);
    Win32HeadlessMouseButton(window, 3, true, 5, 5);
    Win32HeadlessMouseMove(window, 6, 7);
    const std::vector<MSG> messages = mouseMessages();
    ASSERT_EQ(messages.size(), 3u);
    // The right-button down already carries the left button held from the previous press, plus
    // both modifiers.
    EXPECT_EQ(messages[1].wParam, MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL);
    EXPECT_EQ(messages[2].message, WM_MOUSEMOVE);
    // The move's client point (6,7) packs into 0x00070006.
    EXPECT_EQ(messages[2].lParam, 0x00070006);
}

TEST_F(HeadlessWindows, TheWheelGivesNotchesOf120AtTheCursorOnScreen) {
    const HWND window = createTestWindow(100, 50, 640, 480);
    // Client point (10,20) in a window placed at (100,50) is screen point (110,70). Wheel messages
    // report that point: 0x0046006E.
    Win32HeadlessMouseMove(window, 10, 20);
    const struct {
        float notches;
        bool flipped;
        SHORT delta;
    } cases[] = {{1.0f, false, 120}, {-1.0f, false, -120}, {1.0f, true, -120}, {0.25f, false, 30}};
    // One notch is 120 units, and flipping negates the delta, so a quarter notch gives 30.
    for (const auto& wheel : cases) {
        SCOPED_TRACE(wheel.notches);
        Win32HeadlessMouseWheel(window, wheel.notches, wheel.flipped);
        std::vector<MSG> messages = mouseMessages();
        // The first pass also drains the earlier move, so everything but the wheel message is
        // removed.
        std::erase_if(messages, [](const MSG& message) { return message.message != WM_MOUSEWHEEL; });
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(messages[0].wParam), wheel.delta);
        EXPECT_EQ(GET_KEYSTATE_WPARAM(messages[0].wParam), 0);
        EXPECT_EQ(messages[0].lParam, 0x0046006E);
    }
    // A thousandth of a notch is 0.12 of a unit, and no message comes of it.
    Win32HeadlessMouseWheel(window, 0.001f);
    EXPECT_TRUE(mouseMessages().empty());
}

TEST_F(HeadlessWindows, TrackingArmsOneLeaveForTheNextMoveOutside) {
    const HWND window = createTestWindow(0, 0, 640, 480);
    Win32HeadlessMouseMove(window, 10, 10);
    // Drains the move, so only what tracking causes is counted.
    mouseMessages();
    TRACKMOUSEEVENT tracking = leaveTracking(window);
    ASSERT_TRUE(TrackMouseEvent(&tracking));
    // Arming while the cursor is inside sends nothing yet.
    EXPECT_TRUE(mouseMessages().empty());
    Win32HeadlessMouseMove(window, 700, 10);
    Win32HeadlessMouseMove(window, 800, 10);
    // Moves outside the 640-wide client give no WM_MOUSEMOVE here. The first move fires the one
    // armed leave and disarms tracking, so the second move adds nothing.
    std::vector<MSG> messages = mouseMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);

    // Tracking while the cursor is already outside reports at once; a cancel disarms.
    ASSERT_TRUE(TrackMouseEvent(&tracking));
    messages = mouseMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);
    Win32HeadlessMouseMove(window, 10, 10);
    mouseMessages();
    ASSERT_TRUE(TrackMouseEvent(&tracking));
    TRACKMOUSEEVENT cancel = leaveTracking(window, TME_LEAVE | TME_CANCEL);
    ASSERT_TRUE(TrackMouseEvent(&cancel));
    // The cancel disarmed tracking, so even the back end reporting the mouse gone yields no leave.
    Win32HeadlessWindowEvent(window, Win32HeadlessEvent::MouseLeft);
    EXPECT_TRUE(mouseMessages().empty());

    TRACKMOUSEEVENT wrongSize = tracking;
    wrongSize.cbSize = 0;
    // A cbSize of 0 is refused.
    EXPECT_FALSE(TrackMouseEvent(&wrongSize));
    const std::vector<Win32HeadlessCall> calls = Win32HeadlessTakeCalls();
    // The log holds the four accepted calls with their flags in hex, the cancel showing as
    // 0x80000002. The refused call is not logged.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].call, "TrackMouseEvent 0x2");
    EXPECT_EQ(calls[3].call, "TrackMouseEvent 0x80000002");
}

TEST_F(HeadlessWindows, CaptureKeepsTheMouseAndItsReleaseReportsTheArmedLeave) {
    const HWND window = createTestWindow(100, 100, 640, 480);
    Win32HeadlessMouseMove(window, 10, 10);
    mouseMessages();
    TRACKMOUSEEVENT tracking = leaveTracking(window);
    TrackMouseEvent(&tracking);
    // SetCapture returns the previous capture, which is none.
    EXPECT_EQ(SetCapture(window), nullptr);
    // Client (-5,-7) lies outside the window, yet with the capture held it still gives a
    // WM_MOUSEMOVE, with negative coordinates, and the armed leave does not fire.
    Win32HeadlessMouseMove(window, -5, -7);
    std::vector<MSG> messages = mouseMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_X_LPARAM(messages[0].lParam), -5);
    EXPECT_EQ(GET_Y_LPARAM(messages[0].lParam), -7);
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    // Screen point = window origin (100,100) plus client (-5,-7), giving (95,93).
    EXPECT_EQ(cursor.x, 95);
    EXPECT_EQ(cursor.y, 93);

    // Releasing the capture with the cursor outside fires the leave that was armed before the
    // capture.
    EXPECT_TRUE(ReleaseCapture());
    messages = mouseMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_MOUSELEAVE);
    const std::vector<Win32HeadlessCall> calls = Win32HeadlessTakeCalls();
    // The log shows the tracking call, then both capture calls; SetCapture also records its
    // window.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].call, "SetCapture");
    EXPECT_EQ(calls[1].window, window);
    EXPECT_EQ(calls[2].call, "ReleaseCapture");
}

TEST_F(HeadlessWindows, PointerTouchAndRawInputRegistrationsAreKept) {
    const HWND window = createTestWindow(0, 0, 100, 100);
    EXPECT_TRUE(EnableMouseInPointer(TRUE));
    EXPECT_TRUE(IsMouseInPointerEnabled());
    EXPECT_TRUE(EnableMouseInPointer(FALSE));
    // Set to 99, so a value of 2 can only have come from IsTouchWindow.
    ULONG flags = 99;
    EXPECT_FALSE(IsTouchWindow(window, &flags));
    EXPECT_TRUE(RegisterTouchWindow(window, 0x2));
    EXPECT_TRUE(IsTouchWindow(window, &flags));
    EXPECT_EQ(flags, 0x2u);

    const RAWINPUTDEVICE mouse{1, 2, 0, window};
    const RAWINPUTDEVICE mouseAgain{1, 2, 0x100, window};
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof mouse));
    // Registering the same usage page and usage again replaces the first entry: one device
    // remains, holding the newer flags 0x100.
    ASSERT_TRUE(RegisterRawInputDevices(&mouseAgain, 1, sizeof mouseAgain));
    // A cbSize of 4 does not match the structure, so the call is refused.
    EXPECT_FALSE(RegisterRawInputDevices(&mouse, 1, 4));
    UINT count = 0;
    // With a null buffer the call returns (UINT)-1 and writes the number of registered devices
    // into count.
    EXPECT_EQ(GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE)), static_cast<UINT>(-1));
    ASSERT_EQ(count, 1u);
    RAWINPUTDEVICE stored{};
    EXPECT_EQ(GetRegisteredRawInputDevices(&stored, &count, sizeof stored), 1u);
    EXPECT_EQ(stored.dwFlags, 0x100u);
    // Flag 0x1, RIDEV_REMOVE, with no target removes the registration, leaving no devices.
    const RAWINPUTDEVICE removal{1, 2, 0x1, nullptr};
    ASSERT_TRUE(RegisterRawInputDevices(&removal, 1, sizeof removal));
    EXPECT_EQ(GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE)), 0u);
}

} // namespace
