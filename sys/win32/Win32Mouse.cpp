// Mouse input as legacy or pointer messages and raw packets, capture, leave tracking and the
// cursor, and the pointer, touch and raw input registrations. The core follows the cursor from the
// input it translates, so both back ends decide "inside" and "left" alike.
#include "sys/win32/Win32Input.h"

#include "sys/win32/Win32Core.h"
#include "sys/win32/Win32Messages.h"
#include "sys/win32/Win32Pointer.h"
#include "sys/win32/Win32RawInput.h"
#include "sys/win32/base/Win32Errors.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Win32StandIn;

namespace {

// Each row describes one SDL button: the MK_ flag kept in input().buttons, the legacy down and up
// messages, the XBUTTON word for the high word of wParam (0 for the three main buttons), and the
// raw-input button flags.
struct MouseButton {
    WPARAM flag;
    UINT downMessage;
    UINT upMessage;
    WORD extraButton;
    USHORT rawDown;
    USHORT rawUp;
};

// SDL's buttons 1 to 5.
constexpr MouseButton mouseButtons[] = {
    {MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, RI_MOUSE_LEFT_BUTTON_DOWN, RI_MOUSE_LEFT_BUTTON_UP},
    {MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, 0, RI_MOUSE_MIDDLE_BUTTON_DOWN, RI_MOUSE_MIDDLE_BUTTON_UP},
    {MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, 0, RI_MOUSE_RIGHT_BUTTON_DOWN, RI_MOUSE_RIGHT_BUTTON_UP},
    {MK_XBUTTON1, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON1, RI_MOUSE_BUTTON_4_DOWN, RI_MOUSE_BUTTON_4_UP},
    {MK_XBUTTON2, WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON2, RI_MOUSE_BUTTON_5_DOWN, RI_MOUSE_BUTTON_5_UP},
};

// Gives the held buttons as MK_ bits, plus MK_SHIFT and MK_CONTROL when GetKeyState reports that
// key down with a negative value.
WPARAM keyFlags() {
    WPARAM flags = input().buttons;
    if (GetKeyState(VK_SHIFT) < 0) flags |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) flags |= MK_CONTROL;
    return flags;
}

// Posts a mouse message to the window with the screen point in its client pixels.
void postMouse(HWND target, UINT message, WPARAM wParam, POINT screen, LPARAM extraInfo) {
    // Client pixels come from subtracting the window's screen origin; for example, screen (150,
    // 220) over a window at (100, 200) posts (50, 20). A window that is already gone gets nothing.
    const auto window = findWindow(target);
    if (!window) return;
    postTo(target, message, wParam, makeLParam(screen.x - window->x, screen.y - window->y), extraInfo);
}

// Leave fires once: the flag is cleared before posting, so nothing more is posted until
// TrackMouseEvent arms the window again.
void postLeave(HWND handle) {
    const auto window = findWindow(handle);
    if (!window || !window->leaveArmed) return;
    window->leaveArmed = false;
    postTo(handle, WM_MOUSELEAVE, 0, 0, 0);
}

// The window the cursor is over changed: the one it left hears of it, unless it holds the capture;
// in pointer mode the mouse's pointer also leaves the one and enters the other.
void setCursorWindow(HWND over) {
    InputState& state = input();
    if (state.cursorWindow == over) return;
    const HWND left = state.cursorWindow;
    state.cursorWindow = over;
    const POINT cursor = trackedCursor();
    // A window holding the capture still receives the cursor's messages, so it is not told it was
    // left here; releaseCaptureOf posts that leave later.
    if (left != nullptr && left != state.capture) {
        if (state.mouseInPointer)
            postMousePointer(left, WM_POINTERLEAVE, pointerButtonFlags(state.buttons), cursor);
        postLeave(left);
    }
    if (over != nullptr && state.mouseInPointer)
        postMousePointer(over, WM_POINTERENTER, pointerButtonFlags(state.buttons), cursor);
}

// Wheels in pointer mode, else legacy; notches of 120 clamped to a signed 16-bit delta.
void translateWheel(HWND handle, long delta, bool horizontal, int x, int y) {
    const auto window = findWindow(handle);
    if (!window) return;
    InputState& state = input();
    const POINT cursor{window->x + x, window->y + y};
    setTrackedCursor(cursor);
    // For example, amount 300 becomes 36000 in translateMouseWheel and is clamped here to 32767.
    delta = std::clamp(delta, -32768L, 32767L);
    // A delta that rounds to zero posts nothing, though the cursor was still tracked.
    if (delta == 0) return;
    // The raw packet goes first and carries the delta whichever window gets the messages.
    translateRawMouse(horizontal ? RI_MOUSE_HWHEEL : RI_MOUSE_WHEEL, static_cast<SHORT>(delta), 0, 0);
    // The capture takes the wheel; the legacy lParam stays in screen coordinates, unlike moves and
    // buttons, which postMouse converts to client pixels.
    const HWND target = state.capture != nullptr ? state.capture : handle;
    const WORD high = static_cast<WORD>(delta);
    if (state.mouseInPointer) {
        postMousePointer(target, horizontal ? WM_POINTERHWHEEL : WM_POINTERWHEEL, high, cursor);
        return;
    }
    // A negative delta keeps its two's-complement bits in the high word: -120 becomes 0xFF88,
    // which GET_WHEEL_DELTA_WPARAM reads back as -120.
    const WPARAM wParam = keyFlags() | (static_cast<WPARAM>(high) << 16);
    postTo(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, wParam, makeLParam(cursor.x, cursor.y), 0);
}

} // namespace

namespace Win32StandIn {

void translateMouseMove(HWND handle, int x, int y, int dx, int dy, LPARAM extraInfo) {
    const auto window = findWindow(handle);
    if (!window) return;
    InputState& state = input();
    const POINT cursor{window->x + x, window->y + y};
    setTrackedCursor(cursor);
    // Input that carries extra info makes no raw packet and no pointer message, only the legacy
    // message with that info attached.
    if ((dx != 0 || dy != 0) && extraInfo == 0) translateRawMouse(0, 0, dx, dy);
    // Inside means 0 <= x < width and 0 <= y < height, so a width of 800 accepts x from 0 to 799;
    // outside, the cursor window becomes null, which posts the leave.
    const bool inside = x >= 0 && y >= 0 && x < window->width && y < window->height;
    setCursorWindow(inside ? handle : nullptr);
    // Outside the window with no capture, nothing follows the leave.
    const HWND target = state.capture != nullptr ? state.capture : inside ? handle : nullptr;
    if (target == nullptr) return;
    if (state.mouseInPointer && extraInfo == 0)
        postMousePointer(target, WM_POINTERUPDATE, pointerButtonFlags(state.buttons), cursor);
    else
        postMouse(target, WM_MOUSEMOVE, keyFlags(), cursor, extraInfo);
}

// button is SDL's 1 to 5 and indexes mouseButtons; any other value is ignored.
void translateMouseButton(HWND handle, int button, bool down, int x, int y, LPARAM extraInfo) {
    const auto window = findWindow(handle);
    if (!window || button < 1 || button > 5) return;
    const MouseButton& entry = mouseButtons[button - 1];
    InputState& state = input();
    const POINT cursor{window->x + x, window->y + y};
    setTrackedCursor(cursor);
    // The held set before the change decides, in pointer mode, between first down, last up and a
    // chord update.
    const WPARAM before = state.buttons;
    if (down)
        state.buttons |= entry.flag;
    else
        state.buttons &= ~entry.flag;
    if (extraInfo == 0) translateRawMouse(down ? entry.rawDown : entry.rawUp, 0, 0, 0);
    const HWND target = state.capture != nullptr ? state.capture : handle;
    if (state.mouseInPointer && extraInfo == 0) {
        // Only the first button down and the last up make their own messages; the others in
        // between are updates of the pointer's buttons, as Windows reports a chord.
        const UINT message = before == 0 && state.buttons != 0   ? WM_POINTERDOWN
                             : before != 0 && state.buttons == 0 ? WM_POINTERUP
                                                                 : WM_POINTERUPDATE;
        postMousePointer(target, message, pointerButtonFlags(state.buttons), cursor);
        return;
    }
    // keyFlags is read after the change, so a down message already includes its own button and an
    // up message has dropped it; for X buttons the high word names XBUTTON1 or XBUTTON2.
    const WPARAM wParam = keyFlags() | (static_cast<WPARAM>(entry.extraButton) << 16);
    postMouse(target, down ? entry.downMessage : entry.upMessage, wParam, cursor, extraInfo);
}

void translateMouseWheel(HWND handle, float amount, bool flipped, int x, int y) {
    // The amount is scaled by WHEEL_DELTA and rounded: 1.0 is one notch of 120 and 0.5 gives 60;
    // flipped negates the result.
    const long delta = std::lround(amount * WHEEL_DELTA);
    translateWheel(handle, flipped ? -delta : delta, false, x, y);
}

// Uses the same scaling as the vertical wheel but is never flipped.
void translateMouseHorizontalWheel(HWND handle, float amount, int x, int y) {
    translateWheel(handle, std::lround(amount * WHEEL_DELTA), true, x, y);
}

// An unknown window is ignored, so the cursor window never names a missing handle.
void translateMouseEnter(HWND handle) {
    if (findWindow(handle)) setCursorWindow(handle);
}

// Only the window currently recorded clears it; a late leave from another window changes nothing.
void translateMouseLeave(HWND handle) {
    if (input().cursorWindow == handle) setCursorWindow(nullptr);
}

// Does nothing for a window that does not hold the capture; once released, a window the cursor is
// no longer over gets the leave that setCursorWindow held back.
void releaseCaptureOf(HWND handle) {
    InputState& state = input();
    if (state.capture != handle) return;
    state.capture = nullptr;
    backEnd()->setCapture(handle, false);
    if (state.cursorWindow != handle) postLeave(handle);
}

} // namespace Win32StandIn

// cbSize must match exactly. The back end hears every request; only TME_LEAVE touches the armed
// flag, where TME_CANCEL disarms it and arming while the cursor is elsewhere posts WM_MOUSELEAVE
// at once.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
    if (lpEventTrack == nullptr || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const HWND handle = lpEventTrack->hwndTrack;
    const auto window = findWindow(handle);
    if (!window) {
        failInvalidWindow();
        return FALSE;
    }
    backEnd()->trackMouse(handle, lpEventTrack->dwFlags);
    if ((lpEventTrack->dwFlags & TME_LEAVE) == 0) return TRUE;
    if ((lpEventTrack->dwFlags & TME_CANCEL) != 0) {
        window->leaveArmed = false;
        return TRUE;
    }
    window->leaveArmed = true;
    if (input().cursorWindow != handle) postLeave(handle);
    return TRUE;
}

// Replaces any earlier capture and answers its holder, or null; that holder is not sent a leave
// here.
HWND SetCapture(HWND hWnd) {
    if (!findWindow(hWnd)) {
        failInvalidWindow();
        return nullptr;
    }
    InputState& state = input();
    const HWND previous = state.capture;
    state.capture = hWnd;
    backEnd()->setCapture(hWnd, true);
    return previous;
}

BOOL ReleaseCapture() {
    const HWND captured = input().capture;
    // With nothing captured, a running back end is still told to release, and the answer is TRUE
    // either way.
    if (captured != nullptr)
        releaseCaptureOf(captured);
    else if (BackEnd* current = backEnd())
        current->setCapture(nullptr, false);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
    if (lpPoint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BackEnd* current = backEnd();
    // Uses the back end's position when it can give one, else the cursor tracked from translated
    // input.
    if (current == nullptr || !current->cursorPosition(*lpPoint)) *lpPoint = trackedCursor();
    return TRUE;
}

// Any nonzero value enables the mode, which switches translation between pointer and legacy
// messages from the next input on.
BOOL EnableMouseInPointer(BOOL fEnable) {
    input().mouseInPointer = fEnable != FALSE;
    return TRUE;
}

BOOL IsMouseInPointerEnabled() {
    return input().mouseInPointer ? TRUE : FALSE;
}

BOOL RegisterTouchWindow(HWND hwnd, ULONG ulFlags) {
    const auto window = findWindow(hwnd);
    if (!window) {
        failInvalidWindow();
        return FALSE;
    }
    window->touch = true;
    // Kept for IsTouchWindow; registering again overwrites the flags.
    window->touchFlags = ulFlags;
    return TRUE;
}

BOOL IsTouchWindow(HWND hwnd, ULONG* pulFlags) {
    const auto window = findWindow(hwnd);
    // For an unknown or unregistered window the answer is FALSE and pulFlags is left untouched.
    if (!window || !window->touch) return FALSE;
    if (pulFlags != nullptr) *pulFlags = window->touchFlags;
    return TRUE;
}

BOOL RegisterRawInputDevices(PCRAWINPUTDEVICE pRawInputDevices, UINT uiNumDevices, UINT cbSize) {
    if (pRawInputDevices == nullptr || uiNumDevices == 0 || cbSize != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<RAWINPUTDEVICE>& rawInputDevices = input().rawInputDevices;
    for (UINT index = 0; index < uiNumDevices; ++index) {
        const RAWINPUTDEVICE& device = pRawInputDevices[index];
        // Each entry replaces any registration with the same usage page and usage, so a later
        // duplicate in the array wins and a re-registered pair moves to the end; RIDEV_REMOVE only
        // deletes it.
        std::erase_if(rawInputDevices, [&](const RAWINPUTDEVICE& known) {
            return known.usUsagePage == device.usUsagePage && known.usUsage == device.usUsage;
        });
        if ((device.dwFlags & RIDEV_REMOVE) == 0) rawInputDevices.push_back(device);
    }
    return TRUE;
}

UINT GetRegisteredRawInputDevices(RAWINPUTDEVICE* pRawInputDevices, UINT* puiNumDevices, UINT cbSize) {
    if (puiNumDevices == nullptr || cbSize != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(-1);
    }
    const std::vector<RAWINPUTDEVICE>& rawInputDevices = input().rawInputDevices;
    const UINT count = static_cast<UINT>(rawInputDevices.size());
    // A null buffer or a short count gets the needed count; for example, with 3 registered and
    // *puiNumDevices 2, it is set to 3 and -1 is answered.
    if (pRawInputDevices == nullptr || *puiNumDevices < count) {
        *puiNumDevices = count;
        // With none registered, a size query succeeds with 0 and no error.
        if (count == 0) return 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<UINT>(-1);
    }
    std::copy(rawInputDevices.begin(), rawInputDevices.end(), pRawInputDevices);
    return count;
}
